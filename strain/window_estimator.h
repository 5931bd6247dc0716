// Measures one window of the strain window grid: the axial displacement between a reference
// and a current frame by iterated phase estimation, optionally the lateral displacement, the
// point the measurement belongs to, and its quality. Between two motor volumes the window also
// spans frames and may track the elevational displacement; a frame is a volume of one frame.
// Arrays are n_sub x vectors x frames, sample index fastest; complex values are (re, im) pairs.
#pragma once

#include <vector>

// The analytic signal of one frame after demodulation, with its envelope and phase.
struct frame_signal {
    const float* complex = nullptr;
    const float* envelope = nullptr;
    const float* phase = nullptr;
};

// Estimator choice: 0 EPZS, 1 EPZS + AMC, 2 WPS, 3 WPS + AMC, 4 EWPS + AMC, 5 EWPS + AMC + PV.
struct estimator_settings {
    int algorithm = 5;
    int envelope_weighting = 1;  // 0 none, 1 additive, 2 multiplicative
    int phase_weighting = 1;     // 0 none, 1 linear, 2 quadratic, 3 cubic, 4 sinc
    bool lateral = true;         // lateral tracking
    bool lateral_smooth = false; // lateral start from the coarse estimate, reference interpolated
    bool elevational = false;    // elevational tracking between volumes
};

struct window_geometry {
    int n_sub = 0;               // sub-sampled samples per vector
    int vectors = 0;
    int half_window = 0;         // L, sub-sampled samples
    int lateral_half_window = 0; // W, vectors
    int lat = 1;                 // vectors between window columns
    int skip = 1;                // display rows between window rows
    int sub = 1;                 // sub-sampling factor
    float omega = 0;             // phase advance per sub-sampled sample
    float samples_per_row = 1;   // RF samples per display row
    int sample_offset = 0;       // RF sample of display row `top`
    int top = 0;
    int frames = 1;              // frames of a volume
    int elevational_half_window = 0;  // frames
    int el_step = 1;             // frames between window planes
};

struct window_request {
    int row = 0;
    int column = 0;
    int centre_sample = 0;  // c_r, sub-sampled
    float axial_start = 0;  // sub-sampled samples
    float lateral_start = 0;  // vectors
    // The measured neighbours the lateral start comes from agree on it: a slide, not noise.
    bool lateral_agreed = false;
    bool initial = false;   // start not taken from a measured neighbour
    bool fresh = false;     // first measurement of this window
    int plane = 0;          // between volumes: the window's plane of frames
    float elevational_start = 0;  // frames
    bool match_wanted = false;    // give the correlation at the displacement found
};

struct window_result {
    float displacement = 0;  // sub-sampled samples
    float quality = 0;       // 0 .. 1
    float row = 0;           // display row of the measurement's location
    float vector = 0;        // vector position of the location
    float lateral = 0;       // vectors; the lateral start unless searched
    bool lateral_moved = true;  // a fresh window's lateral result left its start
    float frame = 0;         // frame position of the location
    float elevational = 0;   // frames; the elevational start unless searched
    bool elevational_moved = true;
    // When asked: the window's normalised complex correlation with the reference at the
    // displacement found. Unlike the quality, which weighs the phases' spread, it falls when
    // the echoes' envelopes lie a whole carrier period apart.
    float match = 0;
};

class window_estimator {
public:
    window_estimator(const window_geometry& geometry, const estimator_settings& settings,
                     frame_signal current, frame_signal reference);

    window_result measure(const window_request& request);

private:
    struct sums {
        double w = 0, d = 0, d1 = 0, n = 0, j = 0, k = 0, d00 = 0, d11 = 0, d01 = 0, nn = 0, nd0 = 0, nd1 = 0;
    };
    struct correlation {
        double r0_re = 0, r0_im = 0, r1_re = 0, r1_im = 0, e_current = 0, e_reference = 0;
    };
    struct reference_sample {
        float re, im, envelope, phase;
    };

    bool interpolated_reference() const;
    bool set_axial_range(int K);
    bool set_lateral_range(int c);
    bool set_elevational_range(int plane);
    bool upper_frame_needed() const;
    std::size_t at(int n, int j, int k) const;
    reference_sample reference_at(int n, int j, int k) const;
    reference_sample lateral_blend(int n, int j, int frame) const;
    reference_sample analytic_blend(int n, int j, int frame) const;
    // Envelope correlation of the window with the reference moved by (K, vectors, frames).
    double envelope_match(int K, int vector_offset, int frame_offset) const;
    float parabola_peak(const double (&rho)[4], int first) const;
    float next_epzs(float k_old, int K, float f, bool K_changed);
    float next_wps(float k_old, int K, float f);
    float next_ewps(float k_old, int K, float f, bool K_changed, bool initial);
    void store_fresh_differences(float k_old, int K);
    sums ewps_sums(int K) const;
    float ewps_phase_weight(float d0) const;
    // The lateral (or elevational) offset of best envelope match among four candidates around
    // the window's start, at the axial shift nearest k and the other axis's offset nearest its
    // start.
    float offset_search(float k, bool elevational) const;
    void locate(window_result& result, const window_request& request, float k, int K, float f) const;
    // Sums of c conj(p) at shifts K and K + 1, and the energies at fraction f.
    correlation correlate(int K, float f) const;
    double correlation_quality(int K, float f) const;
    // Variance of the window's phase differences explained by their straight rise with depth.
    double phase_trend_variance(float f, double mean_phase) const;

    window_geometry g_;
    estimator_settings s_;
    frame_signal cur_;
    frame_signal ref_;
    // Per window: ranges and the lateral start split into integer part and fraction.
    int centre_ = 0;
    bool lateral_agreed_ = false;
    int a0_ = 0, a1_ = -1, j_lo_ = 0, j_hi_ = -1, M_ = 0;
    float g_frac_ = 0;
    int k_lo_ = 0, k_hi_ = 0, Me_ = 0;
    float ge_frac_ = 0;
    // EPZS correlation sums at the current integer shift.
    double r0_re_ = 0, r0_im_ = 0, r1_re_ = 0, r1_im_ = 0, r_re_ = 0, r_im_ = 0;
    // EWPS stored phase differences (pairs per window sample) and what they are relative to.
    std::vector<float> kernel_;
    float hZ_ = 0;
    sums last_;
    double variance_ = 0;
    // The part of variance_ that the phase's straight rise along the window explains: the
    // window's own strain, which is signal, not decorrelation.
    double strain_variance_ = 0;
};
