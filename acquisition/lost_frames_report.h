#pragma once
// The frames an image source could not keep for a recording: said on the status line as they
// go, and in the log with their count once the recording is over (a message box in the middle
// of a recording would only cost it more frames). Frames a source lets go while only viewing
// are not said: the live display passes over frames then anyway. GUI thread only.
#include "acquisition/frame_delivery.h"

#include <cstdint>

class lost_frames_report {
public:
    // `lost`: the source's count of the frames it could not keep, since it was built, and
    // `withheld` of them those it held back waiting for their poses when it gave them up;
    // `delivery`: what the source hands over now.
    void update(std::uint64_t lost, std::uint64_t withheld, frame_delivery delivery);
    // The source stops: what the recording lost is logged now.
    void finish();

    // Frames lost in the recording still going on, or in the last one not yet logged.
    std::uint64_t recording_lost() const { return recording_lost_; }

private:
    std::uint64_t seen_ = 0;
    std::uint64_t seen_withheld_ = 0;
    std::uint64_t recording_lost_ = 0;
    std::uint64_t recording_withheld_ = 0;
};
