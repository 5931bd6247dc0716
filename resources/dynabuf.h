#pragma once
// The frame buffer: the one store of the frames of the current data set. For frame i it holds
// the frame image, the probe pose (when positions are recorded) and the time stamp.
//
// `images` and `timestamps` hold one entry per frame; `positions` one per frame or none. The
// buffer does not count frames itself: whoever fills or empties it sets RES_BUF_FRAMES.
// GUI thread only.
#include "resources/image_handle.h"
#include "resources/pose_handle.h"

#include <cstdint>
#include <vector>

class dynabuf {
public:
    // Capacity reserved in each array, so a recording of this many frames never reallocates.
    static constexpr std::size_t reserved_frames = 500;

    dynabuf();

    // Copies of frame `index`'s entries. An index outside the array concerned is reported at
    // debug level and gives a null handle or a time stamp of 0.
    image_handle imagecp(std::int32_t index) const;
    pose_handle positioncp(std::int32_t index) const;
    std::uint64_t timestamp(std::int32_t index) const;

    // The buffer takes its own reference; the caller keeps its own.
    void push_image(const image_handle& image);
    void push_position(const pose_handle& pose);
    void push_timestamp(std::uint64_t stamp);

    // Removes frames, each array judged by its own size:
    //   (0, 0)           empties every array (capacity stays);
    //   first < 0        does nothing;
    //   (first > 0, 0)   keeps the first `first` frames;
    //   (first, last)    removes frames first .. last - 1; nothing when last <= first or
    //                    when the range reaches beyond the array's end.
    void erase_frames(std::int32_t first, std::int32_t last);

    std::vector<image_handle> images;
    std::vector<pose_handle> positions;
    std::vector<std::uint64_t> timestamps;
};

// The one frame buffer, made at start-up and deleted at exit.
extern dynabuf* frame_buffer;
