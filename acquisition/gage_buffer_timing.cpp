// The RF digitiser source: vector timing measured from the transmit-fire signal, and the
// capture set-up that follows from it.
#include "acquisition/flapping.h"
#include "acquisition/frame_publication.h"
#include "acquisition/gage_buffer.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "strain/probe_definition.h"

#include <wx/log.h>

#include <cstdlib>

namespace {

constexpr int timing_pretrigger = 5000;
// Samples wanted after the trigger: 0.64 s of signal at 50 MHz, 0.16 s at 200 MHz. A greater depth
// must be weighed against the 1 s timeout, which also covers the wait for the trigger.
constexpr std::int64_t timing_depth = 32'000'000;
constexpr std::uint64_t timing_capture_timeout = 10'000'000;  // 1 s
constexpr std::uint64_t board_poll_interval = 1'000;          // 0.1 ms between board polls
constexpr int motor_timing_vectors = 128;
constexpr int edge_skip = 100;         // samples past an edge before the next search
constexpr int trigger_search_lead = 50;

// Raises `value` to the next multiple of `granularity` above it (a whole step even when
// it is a multiple already).
std::int64_t next_multiple(std::int64_t value, std::int64_t granularity)
{
    // With a granularity of 32, 100 becomes 128 and 128 becomes 160. A granularity of 0 would
    // divide by zero; get_vector_timing() turns such a board away first.
    return value + granularity - value % granularity;
}

}  // namespace

int gage_buffer::trigger_level() const
{
    return static_cast<int>(res->rf_frame_sync->read() * 2048 / 5 + 2048);
}

int gage_buffer::trigger_slope() const
{
    return res->frame_polarity->read() ? 1 : 2;
}

int gage_buffer::transmit_threshold() const
{
    // The scale depends on the board and has no offset, unlike trigger_level(): 1 V gives 4096 on
    // a 2050 and 1638 elsewhere, the fraction being cut off.
    const double units_per_volt = info.board_type == 2050 ? 4096 : 8192.0 / 5;
    return static_cast<int>(res->rf_tx_fire->read() * units_per_volt);
}

bool gage_buffer::set_capture_mode(int channel_mode)
{
    const probe_rate_block& block = *rate_block();
    const char* channels = channel_mode == 1 ? "single" : "dual";
    if (block.external_clock) {
        if (!driver->external_clock_capture_mode(channel_mode, block.sample_rate * 1e6)) {
            wxLogWarning("Error while setting %s channel ext capture mode.\n", channels);
            return false;
        }
        return true;
    }
    // An internal clock rate other than 100 or 200 falls back to 50. sample_period_ns() makes the
    // same choice, so the two must change together or sample addresses would be worked out for
    // another rate.
    const int rate = block.sample_rate == 100 ? 100 : block.sample_rate == 200 ? 200 : 50;
    if (!driver->capture_mode(channel_mode, rate)) {
        wxLogWarning("Error while setting %s channel %dMHz capture mode.\n", channels, rate);
        return false;
    }
    return true;
}

bool gage_buffer::set_inputs()
{
    const bool low_impedance = res->imp_50_ohm->read();
    const int code = info.board_type == 2050 ? (low_impedance ? 18 : 2) : (low_impedance ? 17 : 1);
    if (!driver->input_control(1, code)) {
        wxLogWarning("Error while setting channel A input control.\n");
        return false;
    }
    if (!driver->input_control(2, code)) {
        wxLogWarning("Error while setting channel B input control.\n");
        return false;
    }
    return true;
}

// Waits up to 1 s on the clock for the trigger and the end of the capture.
bool gage_buffer::wait_for_timing_capture()
{
    // Both loops count from this one start, so waiting for the trigger uses up part of the time
    // left for the capture itself.
    const std::uint64_t start = program_time();
    std::uint64_t now = start;
    while (!driver->triggered() && now - start < timing_capture_timeout) {
        program_clock->sleep_until(now + board_poll_interval);
        now = program_time();
    }
    while (driver->triggered() && driver->busy() && now - start < timing_capture_timeout) {
        program_clock->sleep_until(now + board_poll_interval);
        now = program_time();
    }
    return driver->triggered() && !driver->busy();
}

// Captures one long stretch of the transmit-fire signal, finds the firings in it, derives window
// lengths from them and lets finish_timing() turn both into frame settings. A code of 1 records
// channel 1 alone; another code records both channels and reads channel 2. From the abort on,
// pretrigger and depth hold the values for measuring until finish_timing() replaces them.
bool gage_buffer::get_vector_timing(int timing_code)
{
    const probe_rate_block* block = rate_block();
    if (!ready || !block)
        return false;
    const int channel = timing_code == 1 ? 1 : 2;
    const int channel_mode = channel;
    // Dual-channel capture shares the memory, leaving each channel half.
    const std::int64_t memory = static_cast<std::int64_t>(info.memory_depth) / channel_mode;
    const std::int64_t granularity = info.depth_granularity;
    if (segments < 1) {
        wxLogWarning("RF vector timing needs at least one firing per vector, not %d.", segments);
        return false;
    }
    if (granularity <= 0) {
        wxLogWarning("The digitiser reports a depth granularity of %lld: the RF vector timing cannot be measured.",
                     static_cast<long long>(granularity));
        return false;
    }
    if (memory <= timing_pretrigger + granularity) {
        wxLogWarning("The digitiser memory of %lld samples is too small to measure the RF vector timing.",
                     static_cast<long long>(memory));
        return false;
    }

    driver->abort();
    pretrigger = timing_pretrigger;
    std::int64_t timing_capture = next_multiple(timing_depth, granularity);
    if (timing_capture + timing_pretrigger > memory)
        timing_capture = memory - timing_pretrigger;
    timing_capture = next_multiple(timing_capture, granularity);
    depth = static_cast<int>(timing_capture);

    driver->multiple_record(false);
    if (!set_capture_mode(channel_mode) || !set_inputs())
        return false;
    if (!driver->trigger_control(trigger_slope(), trigger_level(), depth)) {
        wxLogWarning("Error while setting trigger control.\n");
        return false;
    }
    // Zero means success here, whereas the driver calls above return true for it.
    if (driver->delay_trigger(pretrigger) != 0) {
        wxLogWarning("Error while setting trigger delay - %i.\n", static_cast<int>(driver->error_code()));
        return false;
    }
    driver->start_capture();
    if (!wait_for_timing_capture()) {
        wxLogWarning("Timing acquisition not triggered or complete within timeout.\n");
        return false;
    }

    const std::int64_t count = static_cast<std::int64_t>(pretrigger) + depth;
    sample_buffer.assign(static_cast<std::size_t>(count + info.extra_samples), 0);
    // Board memory is treated as a ring: a trigger at address 2000 puts the first pretrigger
    // sample at -3000, which wraps to memory - 3000.
    std::int64_t start = driver->trigger_address(channel, channel_mode, sample_period_ns()) - pretrigger;
    if (start < 0)
        start += memory;
    driver->need_ram(true);
    // The returned offset, halved, is the index of the first wanted sample; extra_samples above
    // leaves room for data that does not begin at index 0.
    const std::int64_t first = driver->transfer(start, channel, sample_buffer.data(), count) / 2;
    driver->need_ram(false);
    if (first < 0 || first + count > static_cast<std::int64_t>(sample_buffer.size())) {
        wxLogWarning("The digitiser placed the timing capture outside its buffer.");
        sample_buffer.clear();
        return false;
    }

    // The signal points into sample_buffer, so the buffer must stay untouched until
    // measure_firings() returns.
    const transmit_fire_signal signal{sample_buffer.data() + first, count, transmit_threshold(), res->tx_polarity->read()};
    // While flapping, 128 vectors are measured whatever the probe has. Steering angles multiply
    // the count by rf_focii, so 128 with 3 makes 384.
    int measured_vectors = res->flapping->read() ? motor_timing_vectors : rf_probe.vectors;
    if (rf_probe.has_steering_angles())
        measured_vectors *= res->rf_focii->read();
    std::vector<int> stops;
    const bool measured = measure_firings(signal, measured_vectors, stops);
    if (measured)
        measure_lengths(stops);
    sample_buffer.clear();
    sample_buffer.shrink_to_fit();
    return measured && finish_timing();
}

// Finds the start (and with the pulse spanning the receive window, the end) of every
// firing of measured_vectors + 1 vectors, and the frame period.
bool gage_buffer::measure_firings(const transmit_fire_signal& signal, int measured_vectors, std::vector<int>& stops)
{
    const bool pulse_spans_window = res->tx_fire_stop->read();
    const std::int64_t end = static_cast<std::int64_t>(pretrigger) + depth;
    std::int64_t w = pretrigger;
    // When the pulse spans the receive window, it may be on at the trigger. Starting behind the
    // last trailing edge makes the next leading edge a true start of firing; that edge can lie
    // before the trigger, giving a negative start.
    if (pulse_spans_window) {
        const std::int64_t edge = signal.previous_trailing_edge(pretrigger + trigger_search_lead);
        if (edge < 0) {
            wxLogWarning("Pre-trigger data not sufficient to find trailing edge of tx_fire.\n");
            return false;
        }
        w = edge + edge_skip;
    }

    // One vector more than measured is searched because its first firing closes the frame and so
    // gives the period: 128 vectors with 2 segments take 258 entries.
    const std::size_t entries = static_cast<std::size_t>(measured_vectors + 1) * static_cast<std::size_t>(segments);
    vector_starts.assign(entries, 0);
    stops.assign(entries, 0);
    vector_lengths.assign(static_cast<std::size_t>(segments), 0);
    std::int64_t first_firing = 0;
    frame_period = 0;
    for (int i = 0; i <= measured_vectors; ++i) {
        for (int j = 0; j < segments; ++j) {
            const std::int64_t start = signal.next_leading_edge(w, end);
            if (start < 0) {
                wxLogWarning("Insufficient post-trigger data for rf frame.\n");
                return false;
            }
            if (i == 0 && j == 0)
                first_firing = start;
            if (i == measured_vectors && j == 0)
                frame_period = static_cast<int>(start - first_firing);
            // Firings lie segment by segment within each vector, counted from vector_offset: with
            // offset 10 and 2 segments, i = 12 and j = 1 give 5. Before the offset the index is
            // meaningless, hence the tests ahead of its use.
            const auto index = static_cast<std::size_t>(j + (i - vector_offset) * segments);
            if (i >= vector_offset)
                vector_starts[index] = static_cast<int>(start - pretrigger);
            w = start + edge_skip;
            if (pulse_spans_window) {
                const std::int64_t stop = signal.next_trailing_edge(w, end);
                if (stop < 0) {
                    wxLogWarning("Insufficient post-trigger data for rf frame.\n");
                    return false;
                }
                if (i >= vector_offset)
                    stops[index] = static_cast<int>(stop - pretrigger);
                w = stop + edge_skip;
            }
        }
    }
    // With no vectors to measure, first and last firing coincide and the period is 0, by which
    // set_capture_timing() could not divide.
    if (frame_period <= 0) {
        wxLogWarning("The transmit-fire signal gave no frame period: the RF vector timing cannot be used.");
        return false;
    }
    // What the frame needs must lie within what was measured: the window's vectors after
    // the vector offset, and one firing more for the spacing.
    const std::size_t measured_entries = static_cast<std::size_t>(measured_vectors + 1 - vector_offset) * segments;
    const std::size_t needed = static_cast<std::size_t>(std::max(vectors, 0)) * segments;
    // An offset beyond the measured vectors could make measured_entries wrap to a huge number, so
    // it is tested by itself. With 128 measured, offset 28 and 1 segment there are 101 entries: a
    // window of 100 vectors passes, one of 101 lacks the extra firing.
    if (vector_offset > measured_vectors || vectors <= 0 || needed > measured_entries
        || static_cast<std::size_t>(vectors) + 1 > measured_entries) {
        wxLogWarning("The RF window of %d vectors from vector %d does not lie within the %d vectors measured.",
                     vectors, vector_offset, measured_vectors);
        return false;
    }
    return true;
}

void gage_buffer::measure_lengths(const std::vector<int>& stops)
{
    if (!res->tx_fire_stop->read()) {
        // Without trailing edges the window is taken to last until the next firing; the smallest
        // spacing serves all segments alike.
        const int spacing = smallest_spacing(vector_starts, static_cast<std::size_t>(vectors));
        std::fill(vector_lengths.begin(), vector_lengths.end(), spacing);
        return;
    }
    for (int j = 0; j < segments; ++j) {
        std::vector<int> widths;
        for (int i = 0; i < vectors; ++i) {
            // Stepping by segments keeps to segment j, so each segment gets a length from its own
            // pulses.
            const auto index = static_cast<std::size_t>(j + i * segments);
            widths.push_back(stops[index] - vector_starts[index]);
        }
        vector_lengths[static_cast<std::size_t>(j)] = typical_pulse_width(std::move(widths));
    }
}

// Moves the starts to the first sample of each receive window and sets the capture depth,
// start margin and pretrigger of the frames.
bool gage_buffer::finish_timing()
{
    // Relies on the earlier checks: vectors and segments are positive and the starts cover the
    // window, so the first and last entries used below exist.
    const probe_rate_block& block = *rate_block();
    const int offset = block.start_offset;
    const int variation = res->tx_fire_var->read();
    const std::size_t firings = static_cast<std::size_t>(segments) * vectors;
    // Starts move up and lengths shrink by the same offset, so each window keeps its end: start
    // 1000 and length 5000 with offset 200 become 1200 and 4800. Starts past the window's firings
    // are left as measured.
    for (std::size_t k = 0; k < firings; ++k)
        vector_starts[k] += offset;
    for (int& length : vector_lengths)
        length -= offset;
    last_length = vector_lengths.back();

    // Depth from the trigger to the end of the last window, widened by the variation in percent:
    // an end at 1000000 with 5 % gives 1050000, then 1050016 at a granularity of 32.
    std::int64_t frame_depth = static_cast<std::int64_t>(vector_starts[firings - 1]) + last_length;
    frame_depth += frame_depth * variation / 100;
    frame_depth = next_multiple(frame_depth, info.depth_granularity);
    // The start already contains the offset once, so taking it off twice leaves a margin of one
    // offset ahead of the measured firing, less the variation: 1200 with offset 200 and 5 % gives
    // 1200 - 400 - 60 = 740.
    start_margin = vector_starts[0] - 2 * offset - std::abs(variation * vector_starts[0] / 100);
    depth = static_cast<int>(frame_depth - start_margin);
    // A negative margin means the frame begins before the trigger: -300 asks for 300 pretrigger
    // samples.
    pretrigger = start_margin < 0 ? -start_margin : 0;

    if (driver->delay_trigger(pretrigger) != 0) {
        wxLogWarning("Error while setting trigger delay.\n");
        return false;
    }
    return true;
}

bool gage_buffer::set_capture_timing()
{
    const probe_rate_block* block = rate_block();
    if (!block || frame_period <= 0 || !timing_covers_window()) {
        wxLogWarning("The RF vector timing has not been measured for this probe and window.");
        return false;
    }
    frame_rate = block->sample_rate * 1e6 / frame_period;

    // Adding the margin back undoes the subtraction in finish_timing(), because this depth counts
    // from the trigger and not from the frame's first sample.
    std::int64_t post_trigger_depth = static_cast<std::int64_t>(depth) + start_margin;
    if (motor_recording() && res->flap_mode->read() > 1) {
        const std::int64_t steps = res->flap_steps->read();
        const std::int64_t volumes = res->flap_volumes->read();
        const std::int64_t half_memory = info.memory_depth / 2;
        std::int64_t needed = 0;
        if (res->flap_mode->read() == 3 && volumes > 0) {
            const int turnaround = probe_motor ? probe_motor->turnaround_frames(frame_rate) : 0;
            // The frames of all volumes follow one trigger: 10 steps, 3 volumes and a turnaround
            // of 2 span 31 frame periods, plus the last frame's depth. The 64-bit steps keep the
            // product from overflowing an int.
            needed = start_margin + (turnaround + steps * volumes - 1) * frame_period + depth;
            if (needed > half_memory) {
                const std::int64_t per_volume = steps * frame_period * 2;
                wxLogWarning("Not enough gage memory for %li volumes - maximum is %d.", static_cast<long>(volumes),
                             static_cast<int>(per_volume > 0 ? info.memory_depth / per_volume : 0));
                return false;
            }
        } else {
            needed = start_margin + (steps - 1) * frame_period + depth;
            if (needed > half_memory) {
                wxLogWarning("Not enough gage memory for volume with %li frames - maximum is %d.", static_cast<long>(steps),
                             static_cast<int>(info.memory_depth / (static_cast<std::int64_t>(frame_period) * 2)));
                return false;
            }
        }
        // A missing motor, let through with a turnaround of 0 above, is refused here.
        if (!probe_motor || !probe_motor->sweep_rate_possible(frame_rate)) {
            wxLogWarning("Not able to move probe motor fast enough.\nTry increasing the number of steps, or reducing the range.");
            return false;
        }
        post_trigger_depth = needed;
    }

    if (!driver->trigger_control(trigger_slope(), trigger_level(), post_trigger_depth)) {
        wxLogWarning("Error while setting trigger control - %i.\n", static_cast<int>(driver->error_code()));
        return false;
    }
    return true;
}

void gage_buffer::pre_get_vector_timing(int which)
{
    if (!ready || acquiring || !rate_block())
        return;
    // On failure 0 is written in place of the requested code, so the resource does not claim
    // timing that was not measured; the early return above leaves it unchanged.
    if (!get_vector_timing(which)) {
        wxLogWarning("Couldn't calculate RF vector timing");
        clear_queue();
        which = 0;
    }
    res->rf_timing->write(which);
}

// The measured timing holds a start for every firing the frame needs.
bool gage_buffer::timing_covers_window() const
{
    const std::size_t needed = static_cast<std::size_t>(std::max(vectors, 0)) * segments;
    // The length count no longer matches once segments has changed since the measurement.
    return vectors > 0 && segments > 0 && static_cast<int>(vector_lengths.size()) == segments
        && needed <= vector_starts.size();
}

double gage_buffer::sample_period_ns() const
{
    const probe_rate_block& block = *rate_block();
    if (block.external_clock)
        return 1000.0 / block.sample_rate;
    return block.sample_rate == 100 ? 10 : block.sample_rate == 200 ? 5 : 20;
}
