// Synthetic RF frames with a known deformation: point scatterers (many per resolution cell)
// seen through a Gaussian pulse and beam, rendered as the demodulated analytic signal that
// the strain tracking reads, with its envelope and phase.
#pragma once

#include "strain/window_estimator.h"

#include <functional>
#include <vector>

struct synthetic_rf {
    int vectors = 24;
    int n_sub = 200;          // sub-sampled samples per vector
    double omega = 0;         // carrier phase per sub-sampled sample
    double pulse_sigma = 1.2; // sub-sampled samples
    double beam_sigma = 0.8;  // vectors
    double density = 3.0;     // scatterers per sample and vector
    unsigned seed = 7;
};

struct scatterer {
    double depth;    // sub-sampled samples
    double lateral;  // vectors
    double amplitude;
};

// Where a scatterer of the reference frame lies in the deformed frame.
using deformation = std::function<scatterer(const scatterer&)>;

struct rendered_frame {
    std::vector<float> complex, envelope, phase;
    frame_signal signal() const { return {complex.data(), envelope.data(), phase.data()}; }
};

// Window geometry over a synthetic frame: display rows are sub-sampled samples, half windows
// of 7 samples by 1 vector.
window_geometry window_geometry_of(const synthetic_rf& rf, int skip);

std::vector<scatterer> make_scatterers(const synthetic_rf& rf);
rendered_frame render_frame(const synthetic_rf& rf, const std::vector<scatterer>& scatterers, int algorithm);
rendered_frame render_deformed(const synthetic_rf& rf, const std::vector<scatterer>& scatterers,
                               const deformation& move, int algorithm);
