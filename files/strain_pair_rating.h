#pragma once
// How the export of paired scans rates a frame: the strain estimator's elastographic
// signal-to-noise ratio (SNRe) of the frame's RF samples, larger being better. The strain
// library serves it and installs it at start-up; until it does, paired scans are not exported.
#include <cstdint>
#include <optional>

// The current probe definition as the estimator sees it.
struct rf_probe_geometry {
    double radius = 0.0;        // cm; 0 for a linear probe
    double vector_scale = 0.0;  // cm between vectors
    double sample_rate = 0.0;   // MHz, of the probe's rate block for RES_RF_FREQ
};

// What one frame's estimate is asked with, besides its samples.
struct elastogram_request {
    int samples = 0;           // RES_RF_SAMPLES per vector
    int vectors = 0;           // RES_RF_VECTORS
    int depth = 0;             // rows of the strain picture
    int display_top = 0;       // RES_VID_YPOS
    float samples_per_row = 0; // the depth scale
    int sample_offset = 0;     // RES_RF_SAMPLE_OFFSET
};

class strain_pair_rating {
public:
    virtual ~strain_pair_rating() = default;
    // The current probe; none without a probe definition.
    virtual std::optional<rf_probe_geometry> current_probe() = 0;
    // The SNRe of one frame of samples × vectors RF values against the comparison frame the
    // estimator chooses itself.
    virtual float frame_snre(const std::int16_t* rf, const elastogram_request& request) = 0;
};

// Installs the estimator's rating (null removes it); the caller keeps ownership.
void install_strain_pair_rating(strain_pair_rating* rating);
strain_pair_rating* installed_strain_pair_rating();
