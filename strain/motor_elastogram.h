// Strain between consecutive motor-swept RF volumes, written as colour-scale pictures into the
// display images of the last volume's frames, so that reslices and every view show strain.
#pragma once

#include "reslice/reslice_services.h"
#include "strain/motor_volume_geometry.h"
#include "strain/strain_rate_timer.h"
#include "strain/strain_settings.h"

#include <memory>
#include <vector>

namespace elastography {

// The progress window's items: each message advances the value by its items; once the user
// cancels, every later item reports the cancel too and its work is skipped.
class motor_progress {
public:
    // Opens "Calculating 3D strain data" through the reslice services, when they give one.
    motor_progress(const wxString& first_message, long maximum);
    // False once cancelled.
    bool item(int items, const wxString& message);
    long value() const { return value_; }
    void close() { window_.reset(); }

private:
    std::unique_ptr<build_progress> window_;
    long value_ = 0;
    bool cancelled_ = false;
};

// Strain and quality of the last volume: scanned rows x vectors x frames (rows fastest).
struct motor_strain_volumes {
    std::vector<float> strain, quality;
    float mean_gradient = 0;  // of the last gradient stage
    wxString note;            // for the status line: the post-filter bounded, the shares masked
};

// Tracks every pair of the geometry's volumes, combines the pairs, filters or regularises the
// result and resamples it to every scanned row, vector and frame. The geometry needs count >= 2.
motor_strain_volumes compute_motor_strain(const motor_volume_geometry& g, const strain_settings& s,
                                          motor_progress& progress, strain_rate_timer& timer);

// The displacement the fine tracking finds between the geometry's last two volumes, before any
// gradient, on the tracking grid (rows fastest): axial in sub-sampled samples, lateral in
// vectors and elevational in frames where tracked (else empty), and the weights.
struct motor_pair_tracking {
    std::vector<float> axial, weight, lateral, elevational;
};
motor_pair_tracking track_last_motor_pair(const motor_volume_geometry& g, const strain_settings& s,
                                          motor_progress& progress, strain_rate_timer& timer);

// Brings the strain pictures of the last motor volume up to date under a progress window.
// False only when the component shown is not tracked (lateral or elevational tracking off);
// true otherwise, also when there is nothing to do or the pictures are current.
bool generate_3d_elastogram();

// Frames in the buffer at the end of the last completed call; -1 before one.
long motor_completed_frames();
// Forgets the last call (tests).
void reset_motor_completed_frames();

}  // namespace elastography
