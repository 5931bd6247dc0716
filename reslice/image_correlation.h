#pragma once
// The image-based correction of recorded poses and probe pressure: a stepped job fed sweep by
// sweep, its per-frame records, the sweep-end fit, the writing of the result into the data
// set, and the queries through which reslicing and panoramas show the data with the corrected
// poses and images while a correction awaits acceptance (RES_CORRELATION).
#include "reslice/reslice_services.h"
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

class image_correlation {
public:
    // Reads the probe calibration and the frame scales from the resources. With `show_progress`
    // the job opens a progress window and asks before keeping an unreliable sweep; without it,
    // a sweep moving the data by more than 2 mm makes the job invalid silently.
    image_correlation(bool show_progress, bool correct_pressure);
    ~image_correlation();
    image_correlation(const image_correlation&) = delete;
    image_correlation& operator=(const image_correlation&) = delete;

    // Feeds the next frame of the current sweep; false when the job is invalid, the frame is not
    // in the frame buffer (the job unchanged) or the user cancelled.
    bool correct_frame(std::int32_t frame);
    // Closes the current sweep: refers the row shifts to one frame (pressure mode), fits the
    // sweep back to its recorded path and gives the largest data movements in cm. False, with
    // the job invalid, for a sweep of fewer than two frames, a result that is not finite or
    // one declined or over the limits. Both outputs may be one variable.
    bool finish_correction(double* position_movement, double* pressure_movement);
    // The sweep-end fit: a first-frame pose and two in-plane polynomials along the sweep that
    // bring the corrected frames back to the recorded path as a whole.
    void adjust_positions(double* position_movement, double* pressure_movement);
    // Writes the finished records into the data set: poses (and straightened images), contour
    // rows, landmarks near a frame plane, no surfaces, and the corrected flags.
    void apply_corrections();
    // Why the job became invalid; empty while it is valid.
    const wxString& failure() const { return failure_; }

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
    std::unique_ptr<build_progress> progress;
    bool correct_pressure = false;

private:
    // The job produces nothing more; `reason` is kept for the caller and logged.
    void invalidate(const wxString& reason);
    bool records_are_finite(const std::vector<correction_record>& records) const;
    void ask_about_movement(double position_movement, double pressure_movement);

    bool asks_user_ = false;
    wxString failure_;
};

// The "Correction unreliable" question for a sweep's largest movements (cm), or empty when they
// are within 5 mm (positions) and 20 mm (pressure; positions only: both within 5 mm). A
// movement that is not a number is never within.
wxString unreliable_correction_question(bool correct_pressure, double position_movement, double pressure_movement);
// Whether a correction made while recording moves the data by more than 2 mm (or by NaN).
bool beyond_automatic_limit(double position_movement, double pressure_movement);
