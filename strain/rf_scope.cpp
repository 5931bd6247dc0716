/*
 * Prepares the plot of RF vectors as stacked traces, with their axis ticks and caption, in pixel
 * coordinates. Settings are gathered first, plan_rf_scope then limits them to the frame and
 * derives window, trace count and scales, and the trace and tick functions work from that same
 * settings and layout pair. Raw samples go straight to points, while the other display types pass
 * through the complex filter and, for types 5 to 7, a frequency shift.
 */
#include "strain/rf_scope.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "strain/rf_complex_filter.h"

#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rf_utility {

namespace {

// The upper bound is raised to zero because std::clamp needs its bounds in order.
long clamp_index(long value, long last)
{
    return std::clamp(value, 0L, std::max(0L, last));
}

bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool phase_type(long type)
{
    // These two types plot an angle, so they are scaled by 2 pi instead of by full scale and gain.
    return type == 4 || type == 7;
}

// Guards the divisions by the rate against zero, negative, infinite and NaN values.
bool usable_rate(double rate)
{
    return std::isfinite(rate) && rate > 0;
}

// Saturates instead of wrapping, so 40000 becomes 32767; the fraction is cut off and a NaN becomes
// 0.
std::int16_t to_int16(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// The complex samples of one trace's vector: filtered, or the stored pairs copied.
bool complex_samples(const std::int16_t* vector, const rf_scope_settings& s, const rf_scope_layout& l,
                     std::vector<std::int16_t>& pairs)
{
    // The block is looked up afresh from the current rate index while the filter length comes from
    // the settings, so both must belong to the same rate.
    const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()));
    if (!block || !block->valid)
        return false;
    const bool stored = s.filter_length == 0;
    // A window of 101 samples gives 100 stored values, that is 50 pairs, but 202 output values
    // when filtered, since each sample then yields its own pair.
    const long count = stored ? 2 * (l.count / 2) : l.count;
    pairs.assign(static_cast<std::size_t>(stored ? count : 2 * count), 0);
    if (count == 0)
        return true;
    // The vector pointer already stands at the trace's first value, so the filter is given a frame
    // of one vector and vector index 0.
    const rf_frame_layout one_vector{static_cast<int>(s.frame_samples), 1, static_cast<int>(s.frame_samples)};
    return complex_filter_rf(vector, pairs.data(), stored ? 2 : 1, 0, static_cast<int>(l.first_sample), 1,
                             static_cast<int>(count), block, static_cast<int>(s.filter), one_vector);
}

// The shift to baseband of types 5 to 7, radians a sample; 0 when none is made.
double baseband_step(const rf_scope_settings& s)
{
    if (s.display_type < 5 || !usable_rate(s.sample_rate))
        return 0;
    // A centre frequency of 5 at a sample rate of 40 gives pi/4, one full turn every 8 samples.
    if (s.filter_length != 0)
        return 2 * M_PI * s.centre_freq / s.sample_rate;
    return s.centre_freq == s.baseband_freq ? 0 : 2 * M_PI * (s.baseband_freq - s.centre_freq) / s.sample_rate;
}

double drawn_value(long type, double a, double b)
{
    switch (type) {
    case 1: case 5: return a;
    case 2: case 6: return b;
    case 3: return std::sqrt(a * a + b * b);
    // Types 4 and 7: an angle from -pi to pi, with a as the first argument. Type 0 never gets
    // here, as its samples are plotted directly.
    default: return std::atan2(a, b);
    }
}

}  // namespace

rf_scope_settings current_rf_scope_settings()
{
    rf_scope_settings s;
    s.display_type = res->rfscope_display_type->read();
    s.start_vector = res->rfscope_start_v->read();
    s.vectors = res->rfscope_v->read();
    s.angle = res->rfscope_a->read();
    s.start_sample = res->rfscope_start_s->read();
    s.samples = res->rfscope_s->read();
    s.gain = res->rfscope_gain->read();
    s.draw_axes = res->rfscope_draw_axes->read();
    s.frame_samples = res->rf_samples->read();
    s.frame_vectors = res->rf_vectors->read();
    s.focii = res->rf_focii->read();
    const long filter = res->rf_filter->read();
    s.filter = filter == rf_probe.filters ? 1 : filter;  // the compounding choice: filter 1
    s.steered = rf_probe.has_steering_angles();
    s.probe_name = rf_probe.name.ToStdString();
    s.centre_freq = rf_probe.centre_freq;
    s.baseband_freq = rf_probe.baseband_freq;
    // Without a block the rate and filter length keep their defaults, and has_rate_block tells the
    // two cases apart.
    if (const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()))) {
        s.has_rate_block = true;
        s.sample_rate = block->sample_rate;
        s.filter_length = block->filter_length;
    }
    return s;
}

// Returns false with the layout untouched when the frame or the window is empty. Otherwise at
// least one trace is planned, so the divisions by the trace count are sound.
bool plan_rf_scope(const rf_scope_settings& s, int width, int height, rf_scope_layout& l)
{
    const long S = s.frame_samples, V = s.frame_vectors;
    if (S < 1 || V < 1 || width < 1 || height < 1)
        return false;
    l = rf_scope_layout{};
    l.width = width;
    l.height = height;
    l.first_sample = clamp_index(s.start_sample, S - 1);
    // With 1000 samples, a start of 900 and 500 requested, the window ends at 999 and holds 100. A
    // request below 1 can make the count zero or negative; x_step is then 0 and no trace is drawn.
    l.last_sample = clamp_index(l.first_sample + std::clamp(s.samples, -S, S) - 1, S - 1);
    l.count = l.last_sample - l.first_sample + 1;
    // Settings are limited to the frame first, so that no product overflows.
    l.step = s.steered ? std::clamp(s.focii, 1L, V) : 1;
    const long start = std::clamp(s.start_vector, -V, V), angle = std::clamp(s.angle, -V, V);
    // For a steered probe the angle counts from 1: start 3, angle 2 and a step of 5 give vector
    // 16.
    const long first = s.steered ? start * l.step + angle - 1 : start;
    l.first_vector = clamp_index(first, V - 1);
    const long last = clamp_index(l.first_vector + (std::clamp(s.vectors, -V, V) - 1) * l.step, V - 1);
    // Counts the traces that really fit: from vector 16 in steps of 5, four requested in a frame
    // of 30 end at 29, and 13 / 5 + 1 leaves three, at 16, 21 and 26.
    l.traces = std::max(0L, last - l.first_vector) / l.step + 1;
    if (starts_with(s.probe_name, "Sonix") || starts_with(s.probe_name, "Ultrasonix"))
        l.full_scale = 65536;
    else if (starts_with(s.probe_name, "Terason"))
        l.full_scale = 16384;
    // Gain is the percentage of full scale that fills a trace's band, so 50 doubles the height.
    // Zero or less gives 0 here, and the traces and ticks are then left out.
    l.gain_factor = s.gain > 0 ? 100.0 / static_cast<double>(s.gain) : 0;
    // A window of one sample has no spacing: it is drawn without traces or time ticks.
    l.x_step = l.count > 1 ? static_cast<double>(width) / static_cast<double>(l.last_sample - l.first_sample) : 0;
    // Each trace gets an equal share of the height: 600 pixels and 3 traces give 200 pixels for a
    // full turn of phase, or for the full-scale span at gain 100.
    l.phase = phase_type(s.display_type);
    l.y_scale = l.phase ? height / (static_cast<double>(l.traces) * 2 * M_PI)
                        : height * l.gain_factor / (static_cast<double>(l.traces) * l.full_scale);
    return true;
}

scope_traces_result rf_scope_traces(const std::int16_t* rf, long rf_size, const rf_scope_settings& s,
                                    const rf_scope_layout& l, std::vector<scope_trace>& traces)
{
    traces.clear();
    // Checked before the frame itself, so this answer comes back even without RF data: stored
    // pairs have no raw signal to plot.
    if (s.display_type == 0 && s.has_rate_block && s.filter_length == 0)
        return scope_traces_result::raw_of_pairs;
    // The exact size match keeps the vector pointers below inside the frame, provided the layout
    // was planned from these same settings.
    if (!rf || rf_size != s.frame_samples * s.frame_vectors || l.x_step <= 0 || s.gain <= 0 || s.display_type < 0 ||
        s.display_type > 7)
        return scope_traces_result::none;
    const double omega = baseband_step(s);
    std::vector<std::int16_t> pairs;
    for (long i = 0; i < l.traces; ++i) {
        const std::int16_t* vector = rf + (l.first_vector + i * l.step) * s.frame_samples;
        scope_trace trace;
        if (s.display_type == 0) {
            for (long j = 0; j < l.count; ++j)
                trace.push_back({5 + static_cast<double>(j) * l.x_step,
                                 vector[l.first_sample + j] * l.y_scale + l.centre(i)});
            traces.push_back(std::move(trace));
            continue;
        }
        if (!complex_samples(vector, s, l, pairs))
            return scope_traces_result::none;
        // A stored pair takes up two sample positions, so its points lie twice as far apart.
        const double x_step = s.filter_length == 0 ? 2 * l.x_step : l.x_step;
        for (std::size_t m = 0; 2 * m + 1 < pairs.size(); ++m) {
            double a = pairs[2 * m], b = pairs[2 * m + 1];
            if (omega != 0) {
                // The angle counts from the window's first pair, not from the start of the vector,
                // so moving the window changes the phase shown.
                const double c = std::cos(static_cast<double>(m) * omega), sn = std::sin(static_cast<double>(m) * omega);
                // Rotates the pair by the angle and negates the second part: (100, 0) turned by
                // pi/2 becomes (0, -100). Both results are formed before a and b are overwritten,
                // as each needs the two old values.
                const std::int16_t shifted_a = to_int16(a * c - b * sn);
                const std::int16_t shifted_b = to_int16(-(b * c + a * sn));
                a = shifted_a;
                b = shifted_b;
            }
            trace.push_back({5 + static_cast<double>(m) * x_step, drawn_value(s.display_type, a, b) * l.y_scale + l.centre(i)});
        }
        traces.push_back(std::move(trace));
    }
    return scope_traces_result::drawn;
}

scope_ticks rf_scope_ticks(const rf_scope_settings& s, const rf_scope_layout& l)
{
    scope_ticks ticks;
    if (s.gain <= 0 || !s.draw_axes)
        return ticks;
    long u = 0;
    double spacing = 0;
    bool nanoseconds = false;
    if (usable_rate(s.sample_rate) && l.x_step > 0) {
        // A rate in MHz is samples per microsecond, so 40 MHz at 2 pixels a sample is 80 pixels
        // per microsecond.
        const double per_microsecond = s.sample_rate * l.x_step;  // pixels
        // Takes the largest whole number of microseconds within a third of the width: 900 pixels
        // at 80 each give 3, spaced 240 pixels.
        u = static_cast<long>(std::floor(l.width / 3 / per_microsecond));
        spacing = static_cast<double>(u) * per_microsecond;
        // When not even one microsecond fits, the same sum is done in nanoseconds: at 400 pixels
        // per microsecond, 300 pixels give 750.
        if (u < 1) {
            nanoseconds = true;
            u = static_cast<long>(std::floor(l.width / 3 * 1000 / per_microsecond));
            spacing = static_cast<double>(u) * per_microsecond / 1000;
        }
    }
    const double d = l.half_band();
    // The first band's near edge is added once; each trace then adds its centre and far edge, so 3
    // traces give 7 positions.
    ticks.horizontal.push_back(l.centre(0) - d);
    for (long i = 0; i < l.traces; ++i) {
        ticks.horizontal.push_back(l.centre(i));
        ticks.horizontal.push_back(l.centre(i) + d);
    }
    // A zero u would leave the spacing at 0 and the loop would never end. The ticks start at 5,
    // the same left offset as the traces.
    if (u > 0)
        for (double x = 5; x < l.width + 5; x += spacing)
            ticks.vertical.push_back(x);
    // Phase traces are not scaled by the gain, so their caption gives a fixed range.
    const wxString range = l.phase ? wxString("+/- 180 degrees") : wxString::Format("+/- %li%% FSD", s.gain);
    if (u > 0)
        ticks.text = wxString::Format("Vertical ticks %d %s, horizontal ticks ", static_cast<int>(u),
                                      nanoseconds ? "nanoseconds" : "microseconds")
                         .ToStdString() +
                     range.ToStdString();
    else
        ticks.text = "Horizontal ticks " + range.ToStdString();
    return ticks;
}

bool rf_scope_viable(const probe_definition& probe, long rate_index, bool live_rf_source, bool recorded_rf_frames)
{
    // A negative index is turned away before the lookup.
    const probe_rate_block* block = rate_index >= 0 ? probe.rate_block(static_cast<int>(rate_index)) : nullptr;
    return block && block->valid && (live_rf_source || recorded_rf_frames);
}

}  // namespace rf_utility
