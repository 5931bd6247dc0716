// The RF oscilloscope's arithmetic: which samples of which vectors of a frame are traced, at
// what scale, the traces' points (raw, analytic or baseband, real, imaginary, magnitude or
// phase), the dotted ticks and the line of text; and whether there is RF data to show at all.
// The drawing itself is the centre view's (strain/gui/rf_scope_drawing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct probe_definition;

namespace rf_utility {

// The oscilloscope's resources and what it reads of the probe, taken once per drawing.
struct rf_scope_settings {
    long display_type = 0;
    long start_vector = 0, vectors = 0, angle = 0;
    long start_sample = 0, samples = 0;
    long gain = 100;
    bool draw_axes = true;
    long frame_samples = 1000, frame_vectors = 127, focii = 1;
    long filter = 1;
    bool steered = false;
    std::string probe_name;
    double sample_rate = 0, centre_freq = 0, baseband_freq = 0;  // MHz
    int filter_length = 0;
    bool has_rate_block = false;
};
rf_scope_settings current_rf_scope_settings();

// The window, scales and bands of one drawing of W x H pixels.
struct rf_scope_layout {
    long first_sample = 0, last_sample = 0, count = 0;
    long step = 1, first_vector = 0, traces = 0;
    double full_scale = 65536, gain_factor = 1;
    double x_step = 0, y_scale = 0;
    double width = 0, height = 0;
    bool phase = false;
    // The centre of trace i's band; half a band's height above and below it.
    double centre(long i) const { return 16 + height / (2.0 * traces) + static_cast<double>(i) * height / traces; }
    double half_band() const { return height / (2.0 * traces); }
};

// False when nothing at all is drawn (no RF dimensions, an area under 1 x 1).
bool plan_rf_scope(const rf_scope_settings& s, int width, int height, rf_scope_layout& layout);

struct scope_point {
    double x, y;
};
using scope_trace = std::vector<scope_point>;

enum class scope_traces_result { drawn, none, raw_of_pairs };
// The traces of the frame's samples (`rf` with `rf_size` values). No traces when the frame is
// not an RF frame of the current dimensions, the window holds one sample, the gain is not
// positive or the type is unknown; raw_of_pairs when raw RF is asked of stored pairs.
scope_traces_result rf_scope_traces(const std::int16_t* rf, long rf_size, const rf_scope_settings& s,
                                    const rf_scope_layout& layout, std::vector<scope_trace>& traces);

struct scope_ticks {
    std::vector<double> horizontal;  // y of each dotted line
    std::vector<double> vertical;    // x of each dotted line
    std::string text;
};
// Nothing (empty text) when the gain is not positive or the axes are off; no time ticks
// without a positive sample rate.
scope_ticks rf_scope_ticks(const rf_scope_settings& s, const rf_scope_layout& layout);

inline constexpr const char* raw_of_pairs_message = "Raw RF can not be displayed: stored data is in IQ format";

// Whether the oscilloscope has anything to show: a probe definition with a usable sampling-rate
// block, and a live RF source or recorded RF frames.
bool rf_scope_viable(const probe_definition& probe, long rate_index, bool live_rf_source, bool recorded_rf_frames);

}  // namespace rf_utility
