// The RF digitiser source: start, idle poll and stop of acquisition, the delay queue and
// the steering of the probe motor during recordings.
#include "acquisition/flapping.h"
#include "acquisition/frame_publication.h"
#include "acquisition/gage_buffer.h"
#include "resources/display_derivation.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "strain/probe_definition.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Program time counts ticks of 100 ns, so 1'000'000 ticks are 0.1 s. arm_capture blocks the GUI
// thread for up to this long on each arming, so a larger value makes the program less responsive
// when no trigger arrives.
constexpr std::uint64_t arming_wait = 1'000'000;       // 0.1 s for the trigger
constexpr std::uint64_t board_poll_interval = 1'000;   // 0.1 ms between board polls

// Allocation failures of the capture buffers end the program, as for every large work array.
[[noreturn]] void out_of_memory(const char* message)
{
    wxLogError("%s", message);
    std::exit(1);
}

}  // namespace

// Both resources must be set: the motor counts as in use only when flapping is on and positions
// are recorded.
bool gage_buffer::motor_in_use() const
{
    return res->flapping->read() && res->pos_rec->read();
}

bool gage_buffer::motor_recording() const
{
    return motor_in_use() && res->recording_now->read();
}

// Starts a capture and waits for its trigger, polling the board, so that trigger_time is accurate
// to about one poll interval. A timeout leaves the capture running with trigger_time 0, and
// activ_gage_buffer stamps it later.
void gage_buffer::arm_capture()
{
    const std::uint64_t previous = trigger_time;
    driver->start_capture();
    const std::uint64_t start = program_time();
    trigger_time = start;
    while (!driver->triggered() && trigger_time - start < arming_wait) {
        program_clock->sleep_until(trigger_time + board_poll_interval);
        trigger_time = program_time();
    }
    if (!driver->triggered())
        trigger_time = 0;
    // The scanner frames that passed since the previous trigger are estimated from the elapsed
    // time and rounded. At 50 frames per second, 400'000 ticks (40 ms) add 2. When either time is
    // 0 the gap is unknown and the count stays as it is.
    if (previous != 0 && trigger_time != 0)
        frame_count += static_cast<int>(static_cast<double>(trigger_time - previous) * frame_rate / 1e7 + 0.5);
}

// Checks probe, rate block and window before it touches the board, then makes sure a timing
// exists, sizes the buffer, places the motor and arms. The early returns leave acquiring unset, so
// the poll does nothing after a failed start. The later code dereferences rate_block() without a
// test and relies on the check made here.
void gage_buffer::start_gage_buffer()
{
    if (!ready)
        return;
    if (rf_probe.name.empty()) {
        wxLogWarning("No RF probe definition file");
        return;
    }
    if (!rate_block()) {
        wxLogWarning("No frequencies defined in RF probe definition file");
        return;
    }
    if (samples < 1 || vectors < 1) {
        wxLogWarning("The RF window of %d vectors of %d samples holds no data: RF acquisition not started.", vectors, samples);
        return;
    }
    // A timing measured for a smaller window cannot serve this one: measure again.
    if (res->rf_timing->read() != 0 && !timing_covers_window())
        res->rf_timing->write(0);
    // Zero in rf_timing means that no valid timing exists. The change procedures write it to force
    // a new measurement, and a successful one is marked with 2.
    if (res->rf_timing->read() == 0) {
        if (!get_vector_timing(0)) {
            wxLogWarning("Couldn't calculate RF vector timing from Channel B");
            clear_queue();
            return;
        }
        res->rf_timing->write(2);
    }
    if (!set_capture_timing()) {
        wxLogWarning("Couldn't set up RF acquisition");
        clear_queue();
        return;
    }
    try {
        // The buffer is longer than the capture depth by the board's extra samples, because a
        // transfer may put the first wanted sample some way into the buffer.
        sample_buffer.assign(static_cast<std::size_t>(depth) + info.extra_samples, 0);
    } catch (const std::bad_alloc&) {
        out_of_memory("Couldn't malloc space for rf sum.\n");
    }

    next_due = 0;
    last_delivered = 0;
    latest.size = crop_height * crop_width;
    latest.height = crop_height;
    latest.width = crop_width;
    latest.time = 0;
    latest.motor_pos = latest.motor_move = 0;
    latest.frame_no = motor_in_use() ? 1 : 0;
    acquiring = true;

    if (motor_in_use() && probe_motor) {
        if (res->recording_now->read()) {
            going_right = true;
            const int mode = res->flap_mode->read();
            // Modes 2 and 3 record while the motor sweeps, so the sweep is primed and started
            // before arming. The other modes record at rest and wait for the motor to stop first.
            if (mode == 2 || mode == 3) {
                probe_motor->prime_go_right(frame_rate, 0);
                record_index = sweep_index = 0;
                probe_motor->start_sweep(0);
            } else {
                // With no volumes the start goes on after the warning: the motor stays at the
                // centre, and steer_step_modes takes no step while the volume count is not
                // positive.
                if (mode == 1 && res->flap_volumes->read() == 0) {
                    wxLogWarning("Can't do multiframe recording with number of volumes set to 0");
                    step_position = probe_motor->go_centre();
                } else {
                    step_position = probe_motor->go_left();
                    step_frames = 0;
                }
                probe_motor->wait_until_stopped();
            }
        } else {
            step_position = probe_motor->go_centre();
            probe_motor->wait_until_stopped();
        }
    }
    arm_capture();
    // Cleared after arming, since arm_capture adds the time since the last trigger of an earlier
    // run to the count.
    frame_count = 0;
}

void gage_buffer::stop_gage_buffer()
{
    if (!ready)
        return;
    // The buffers are released even when nothing is being acquired, while the board is aborted
    // only if a capture may be running.
    clear_queue();
    if (acquiring) {
        driver->abort();
        acquiring = false;
    }
}

void gage_buffer::clear_queue()
{
    sample_buffer.clear();
    sample_buffer.shrink_to_fit();
    queue.clear();
}

// Brings a sample address back into the board's circular memory, which the two channels share
// equally unless rf_timing is 1. With a memory of 1000 samples and two channels, each has 500, and
// address -20 becomes 480. Only one wrap is made, so the address must lie within one memory length
// of the valid range.
std::int64_t gage_buffer::wrapped_address(std::int64_t address) const
{
    const int channel_mode = res->rf_timing->read() == 1 ? 1 : 2;
    const std::int64_t memory = static_cast<std::int64_t>(info.memory_depth) / channel_mode;
    if (address < 0)
        address += memory;
    if (address > memory)
        address -= memory;
    return address;
}

// Step modes: the motor steps (mode 0 after every frame, mode 1 after every
// RES_FLAP_VOLUMES frames), back and forth or looping to the right.
void gage_buffer::steer_step_modes(int& position)
{
    // The position reported is the one the frame was captured at, so it is taken before a step
    // changes step_position.
    position = step_position;
    if (!probe_motor)
        return;
    if (res->flap_mode->read() == 1) {
        const int volumes = res->flap_volumes->read();
        if (volumes <= 0)
            return;
        // With 4 volumes, the first three frames only raise step_frames from 0 to 3; the fourth
        // resets it and lets the motor step.
        if (step_frames != volumes - 1) {
            ++step_frames;
            return;
        }
        step_frames = 0;
    }
    if (res->flap_loop->read()) {
        step_position = probe_motor->is_at_right() ? probe_motor->go_left() : probe_motor->step_right();
        return;
    }
    // At either end only the direction is reversed and the motor stays put, so the end position is
    // recorded once more before the motor moves back.
    if (!going_right) {
        if (probe_motor->is_at_left())
            going_right = true;
        else
            step_position = probe_motor->step_left();
    } else {
        if (probe_motor->is_at_right())
            going_right = false;
        else
            step_position = probe_motor->step_right();
    }
}

// The motor position and movement of the frame at time t; false when the frame is not
// to be read (mode 3: turnaround frames, or the end of the last sweep).
bool gage_buffer::place_frame(std::uint64_t t, int& position, int& movement)
{
    movement = 0;
    if (!motor_in_use() || !probe_motor) {
        // Without a motor the frame count stands in for the position.
        position = frame_count;
        return true;
    }
    if (!res->recording_now->read()) {
        position = probe_motor->get_position();
        return true;
    }
    const int mode = res->flap_mode->read();
    if (mode == 0 || mode == 1) {
        steer_step_modes(position);
        return true;
    }
    position = probe_motor->position_at_time(t, &movement);
    if (mode == 2) {
        // The caller has already incremented record_index, so 1 is the first frame of the sweep
        // and flap_steps the last. At the last frame the next sweep is only primed;
        // rearm_after_read starts it once the samples have been read.
        if (record_index == 1 && res->flap_loop->read()) {
            probe_motor->go_left();  // returns while the capture is read out
        } else if (record_index == res->flap_steps->read()) {
            if (!res->flap_loop->read() && !probe_motor->is_at_left())
                probe_motor->prime_go_left(frame_rate, 0);
            else
                probe_motor->prime_go_right(frame_rate, 0);
        }
        return true;
    }
    // The last sweep is over: the motor and the capture start again from sweep 0. The caller
    // returns at once on false, so the new capture has to be armed here.
    if (position == flapping::moving_result_last) {
        probe_motor->prime_go_right(frame_rate, 0);
        probe_motor->start_sweep(0);
        arm_capture();
        record_index = sweep_index = 0;
        return false;
    }
    // A turnaround frame is skipped without re-arming, because the same capture still holds the
    // frames that follow; the next poll takes the next one.
    return position != flapping::moving_result_full;
}

// Per-frame re-timing from channel B within the allowed variation; false when a firing
// lies outside it (the frame is dropped).
bool gage_buffer::retime_frame(std::int64_t channel_b_trigger)
{
    const int variation = res->tx_fire_var->read();
    const int offset = rate_block()->start_offset;
    const std::int64_t address = wrapped_address(start_margin + channel_b_trigger);
    const std::int64_t first = driver->transfer(address, 2, sample_buffer.data(), depth) / 2;
    const transmit_fire_signal signal{sample_buffer.data() + first, depth, transmit_threshold(), res->tx_polarity->read()};
    std::int64_t k = 0;
    // A firing at or beyond this point would leave too few samples behind it for the displayed
    // window. A missing edge is set to depth, so it normally fails the same test.
    const std::int64_t limit = static_cast<std::int64_t>(depth) - sample_offset - samples;
    for (int i = 0; i < vectors; ++i) {
        for (int j = 0; j < segments; ++j) {
            const std::int64_t edge = signal.next_leading_edge(k, depth);
            k = edge < 0 ? depth : edge;
            if (k >= limit) {
                wxLogWarning("RF timing variation is greater than allowed value of %li%%.\n", static_cast<long>(variation));
                return false;
            }
            vector_starts[static_cast<std::size_t>(j + i * segments)] = static_cast<int>(offset + start_margin + k);
            // The search resumes a little before the next firing is expected. With a length of
            // 2000, a variation of 10 and an offset of 0 it skips 1800 samples, so a firing up to
            // 10% early is still found.
            k += (100 - variation) * vector_lengths[static_cast<std::size_t>(j)] / 100 - offset;
        }
    }
    return true;
}

void gage_buffer::rearm_after_read()
{
    if (!motor_recording()) {
        arm_capture();
        return;
    }
    switch (res->flap_mode->read()) {
    case 0:
    case 1:
        if (probe_motor)
            probe_motor->wait_until_stopped();
        arm_capture();
        break;
    case 2:
        // One capture holds all the frames of a sweep, so arming earlier would overwrite frames
        // not yet read. After the last one the motor is started first, then the board is armed for
        // the new sweep.
        if (record_index == res->flap_steps->read()) {
            if (probe_motor)
                probe_motor->start_sweep(0);
            arm_capture();
            record_index = 0;
        }
        break;
    default:
        break;  // mode 3: the capture runs on through the sweeps
    }
}

rf_frame_layout gage_buffer::frame_layout() const
{
    rf_frame_layout layout;
    layout.vectors = vectors;
    layout.segments = segments;
    layout.focus = focus;
    layout.segment_offsets = rate_block()->segment_offsets;
    layout.last_length = last_length;
    layout.sample_offset = sample_offset;
    layout.samples = samples;
    return layout;
}

// A node for the frame just read: a delivered head is reused as the new tail.
rf_frame_node& gage_buffer::queue_node()
{
    const std::size_t frame_values = static_cast<std::size_t>(vectors) * static_cast<std::size_t>(samples);
    if (queue.empty() || queue.front()->time > last_delivered) {
        auto node = std::make_unique<rf_frame_node>();
        try {
            node->samples = std::make_unique<std::int16_t[]>(frame_values);
        } catch (const std::bad_alloc&) {
            wxLogError("No space for delayed rf frames.");
            throw;
        }
        queue.push_back(std::move(node));
    } else {
        queue.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return *queue.back();
}

// Each poll reads at most one frame: locate it in the capture, place it, transfer it, re-arm, then
// queue it. Delivery happens only after a new frame has been queued, so a skipped frame also
// delivers nothing.
void gage_buffer::activ_gage_buffer()
{
    if (!acquiring || !ready)
        return;
    // Frames stamped at or before this time have served their group delay and are due.
    const std::uint64_t now = due_limit(program_time(), group_delay_ms);
    const bool recording_with_motor = motor_recording() && probe_motor;
    const int mode = res->flap_mode->read();

    if (!driver->triggered() || driver->busy()) {
        // In mode 3 the capture runs on over several sweeps, so the next sweep is started while
        // the board is still busy. With 3 volumes sweep_index goes from 0 to 2, and the direction
        // follows from the side the motor is at.
        if (recording_with_motor && mode == 3 && !probe_motor->is_moving()
            && sweep_index < res->flap_volumes->read() - 1) {
            ++sweep_index;
            if (!probe_motor->is_at_left())
                probe_motor->prime_go_left(frame_rate, sweep_index);
            else
                probe_motor->prime_go_right(frame_rate, sweep_index);
            probe_motor->start_sweep(sweep_index);
        }
        return;
    }

    // A capture that triggered after its arming wait has no time yet: it is stamped now.
    if (trigger_time == 0)
        trigger_time = program_time();

    const double period_ns = sample_period_ns();
    const bool one_channel = res->rf_timing->read() == 1;
    std::int64_t trigger_a = driver->trigger_address(1, one_channel ? 1 : 2, period_ns);
    std::int64_t trigger_b = one_channel ? 0 : driver->trigger_address(2, 2, period_ns);

    std::uint64_t t = trigger_time;
    if (recording_with_motor && (mode == 2 || mode == 3)) {
        // Later frames of a sweep lie whole frame periods after the trigger, in samples for the
        // addresses and in ticks for the time. At a sample rate of 50, one sample is 20 ns, so a
        // period of 1'000'000 samples adds 200'000 ticks (20 ms).
        const std::int64_t later = static_cast<std::int64_t>(record_index) * frame_period;
        trigger_a += later;
        trigger_b += later;
        t += static_cast<std::uint64_t>(later * (1000 / rate_block()->sample_rate) / 100);
        ++record_index;
    }

    if (t < next_due) {
        arm_capture();
        return;
    }

    int position = 0;
    int movement = 0;
    if (!place_frame(t, position, movement))
        return;

    // The board memory is requested for the transfers only, and each path out of this section must
    // release it again before arming.
    driver->need_ram(true);
    if (!one_channel && res->tx_fire_var->read() > 0 && !retime_frame(trigger_b)) {
        driver->need_ram(false);
        arm_capture();
        return;
    }
    const rf_frame_layout layout = frame_layout();
    const std::int64_t span = rf_frame_span(vector_starts, layout);
    // The transfer below writes span samples, so a longer frame would run past the end of
    // sample_buffer.
    if (span > depth) {
        driver->need_ram(false);
        wxLogWarning("An RF frame of %lld samples does not fit the sample buffer of %d samples: the frame is skipped.",
                     static_cast<long long>(span), depth);
        arm_capture();
        return;
    }
    const std::int64_t first = driver->transfer(wrapped_address(vector_starts[0] + trigger_a), 1, sample_buffer.data(), span) / 2;
    driver->need_ram(false);
    // The samples are already in sample_buffer, so the board can be re-armed before assembly.
    // Arming changes trigger_time, which is why the node gets the time saved in t.
    rearm_after_read();

    rf_frame_node& node = queue_node();
    node.time = t;
    node.frame_count = frame_count;
    node.motor_position = position;
    node.motor_movement = movement;
    assemble_rf_frame(sample_buffer.data() + first, vector_starts, layout, node.samples.get());

    // Counting on from the previous due time keeps the average rate at the cap even when frames
    // come slightly late. The maximum below stops a slow spell from building up credit for a
    // burst.
    if (rate_cap > 0)
        next_due = (next_due != 0 ? next_due : node.time) + period_cap;
    next_due = std::max(next_due, trigger_time);

    deliver_due_frame(now);
}

void gage_buffer::deliver_due_frame(std::uint64_t now)
{
    if (queue.empty() || now < queue.front()->time)
        return;
    if (motor_recording()) {
        // Every frame of a motor recording is delivered, in order.
        while (!queue.empty() && queue.front()->time <= last_delivered && last_delivered != 0)
            queue.pop_front();
        if (queue.empty())
            return;
    } else {
        // The newest due frame; older due frames are dropped.
        while (queue.size() > 1 && queue[1]->time <= now && queue.front()->time < now)
            queue.pop_front();
    }
    deliver(*queue.front());
}

// Publishes the node, which stays in the queue; last_delivered marks it as free for queue_node to
// reuse.
void gage_buffer::deliver(rf_frame_node& node)
{
    last_delivered = node.time;
    const int steps = res->flap_steps->read();
    if (motor_recording())
        latest.frame_no = steps > 0 ? (latest.frame_no - 1) % steps : latest.frame_no - 1;
    else
        latest.frame_no += 1;
    latest.time = node.time;
    latest.motor_pos = node.motor_position;
    latest.motor_move = node.motor_movement;
    latest.valid = true;

    const int width = res->buf_width->read();
    const int height = res->buf_height->read();
    const std::int32_t display_size = width * height;
    const std::int32_t rf_size = vectors * samples;
    if (res->buf_rf->read()) {
        // The frame takes over the samples; the node gets a fresh array for its next frame.
        auto display = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max(display_size, 0)));
        latest.frame = make_rf_image_handle(std::move(node.samples), rf_size, std::move(display), display_size);
        try {
            // The published handle now owns the old array, and queue_node reuses nodes without
            // checking their samples. If the allocation fails the node is removed, so that an
            // empty one is never filled.
            node.samples = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(rf_size));
        } catch (const std::bad_alloc&) {
            wxLogError("No space for delayed rf frames.");
            queue.pop_front();
            throw;
        }
    } else {
        std::unique_ptr<std::uint8_t[]> display;
        std::int32_t size = 0;
        std::int32_t stamp = -1;
        // Only the derived display image is published here, so the node keeps its samples array
        // for the next frame.
        derive_rf_display(node.samples.get(), rf_size, display, size, stamp);
        latest.frame = make_image_handle(std::move(display), size);
    }
    publish_video_frame(latest);
}
