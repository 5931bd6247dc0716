#pragma once
// The position correction that follows a recording sweep by sweep: the recorder hands it each
// new frame, finishes and applies it when a sweep closes or the recording stops, and drops it
// unapplied at Clear. The correction engine installs its factory; without one the recorder
// records uncorrected.
#include <cstdint>
#include <functional>
#include <memory>

class recording_correction {
public:
    virtual ~recording_correction() = default;
    // Frame `frame`, the newest recorded frame, joins the job's sweep.
    virtual void correct_frame(std::int32_t frame) = 0;
    // Optimises the sweep's positions and applies the accepted corrections.
    virtual void finish_and_apply() = 0;
};

using recording_correction_factory = std::function<std::unique_ptr<recording_correction>()>;

// The factory the recorder uses; by default it makes no job.
recording_correction_factory& installed_recording_correction_factory();
