#pragma once
// The image-based correction of recorded poses and probe pressure: the job's data, its
// per-frame records and the queries through which reslicing and panoramas show the data with
// the corrected poses and images while a correction awaits acceptance (RES_CORRELATION).
// The correction itself fills the records; here they are held, released and read.
#include "resources/image_handle.h"
#include "resources/mtx.h"
#include "resources/pose_handle.h"

#include <cstdint>
#include <memory>
#include <vector>

// One frame of the job.
struct correction_record {
    std::int32_t frame = 0;            // frame-buffer index
    image_handle image;                // the frame's image, held while the record lives
    mtx recorded_transform{};          // image (cm) to world with the recorded pose
    mtx corrected_transform{};         // the same after correction
    pose_t corrected_pose{};           // sensor pose giving corrected_transform after the calibration
    std::unique_ptr<float[]> row_shifts;  // one per image row, pressure mode only
    float depth_shift = 0.0f;          // pixels, pressure mode
    float depth_map_start = 0.0f;
    float depth_map_step = 1.0f;
};

// A progress window of the job; the window's owner supplies it and the job destroys it.
class correction_progress {
public:
    virtual ~correction_progress() = default;
};

class image_correlation {
public:
    // Reads the probe calibration and the frame scales from the resources.
    explicit image_correlation(bool correct_pressure);
    ~image_correlation();
    image_correlation(const image_correlation&) = delete;
    image_correlation& operator=(const image_correlation&) = delete;

    // The frame's corrected pose when the job is valid and holds a finished record of it, else
    // the frame buffer's own pose; a new counted pose either way (null when the buffer has none).
    pose_handle corrected_pose(std::int32_t frame) const;
    // Fills `out` (RES_BUF_WIDTH x RES_BUF_HEIGHT bytes) with the frame's pressure-corrected image.
    void corrected_image(std::int32_t frame, std::uint8_t* out) const;
    // Position of the frame's record in finished_records; -1 when invalid or absent.
    int finished_index(std::int32_t frame) const;

    // Corrects the newest work record's placement from how its image content moved against the
    // record before it, compared with the motion its recorded pose predicts.
    void correlate();
    // Sub-sample position of the largest of n values; 0 (failure) when the first or any value is
    // 0 or the largest lies at either end.
    static float find_peak(const float* values, int n);

    // Pressure mode. The previous frame redrawn in the newest frame's plane (null when out of
    // memory); sets the newest record's depth map and takes its depth shift out of its pose.
    std::unique_ptr<std::uint8_t[]> resample_previous();
    // The newest record's row shifts from how its rows match the redrawn previous frame's.
    void estimate_deformation(const std::uint8_t* resampled);
    // Target row i takes the source's shift at row start + i * step (clamped to the frame), plus
    // this pair's deformation, or has it subtracted.
    void transfer_row_shifts(const float* source, float* target, float start, float step, bool subtract) const;
    // Refers the sweep's row shifts to its most compressed frame and moves the poses to match.
    void normalise_pressure();
    // Moves the record's corrected pose back along its image depth axis by `rows` pixels.
    void move_along_depth(correction_record& record, double rows) const;

    bool valid = true;
    std::vector<correction_record> work_records;
    std::vector<correction_record> finished_records;
    std::vector<float> deformation;    // one per image row, pressure mode only
    double cal_x = 0, cal_y = 0, cal_z = 0;
    double cal_azimuth = 0, cal_elevation = 0, cal_roll = 0;
    double y_scale = 0, x_scale = 0;
    mtx calibration{};
    mtx inverse_calibration{};
    mtx accumulated_correction = mtx_identity();
    mtx accumulated_lateral_correction = mtx_identity();
    int current = -1;
    int previous = -1;
    std::unique_ptr<correction_progress> progress;
    bool correct_pressure = false;
};
