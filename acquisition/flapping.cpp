/*
 * Controls a stepper motor that swings the probe, over a serial port, and works out where the
 * motor was when each frame was taken. find_centre must succeed first: it opens the port, searches
 * for the zero position and sets initialised, without which the move methods do nothing. A sweep
 * is prepared by prime_sweep, released by start_sweep, and then read back by position_at_time from
 * the stored start time, start position and speed. plane_for_step turns that motor position into
 * the pose of the image plane. All commands pass through send_command, and position holds the
 * commanded target, not a measured one.
 */
#include "acquisition/flapping.h"

#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "strain/probe_definition.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::uint8_t frame_start = 0x02;
constexpr std::uint8_t frame_end = 0x03;
// Limits the command text alone. The frame adds six bytes around it, so the longest one sent is 49
// bytes.
constexpr int longest_command = 43;
constexpr int motor_baud = 28800;
constexpr std::uint64_t reply_timeout = 5'000'000;        // 0.5 s
constexpr std::uint64_t reset_wait = 50'000'000;          // 5 s after "CR"
constexpr std::uint64_t search_wait = 10'000'000;         // 1 s per zero search
constexpr std::uint64_t halt_pause = 1'000'000;           // 0.1 s after "H"
constexpr std::uint64_t stop_wait_limit = 20'000'000;     // 2 s
constexpr std::uint64_t status_poll_interval = 100'000;   // 10 ms between status queries
constexpr std::uint64_t progress_interval = 500'000;      // 50 ms between dialog updates
constexpr std::size_t status_reply_length = 9;
constexpr int zero_reply_length = 15;
constexpr int homing_progress_maximum = 8;

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}

void clock_sleep_until(std::uint64_t ticks)
{
    if (program_clock)
        program_clock->sleep_until(ticks);
}

// A reply character read as a hexadecimal digit; anything else reads as 0.
int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

}  // namespace

flapping* probe_motor = nullptr;

// Opens no port. Until find_centre succeeds the motor is published as unavailable.
flapping::flapping() : port(std::make_unique<serial_t>())
{
    res->flapping->write(false);
}

// An initialised motor is brought back to the centre, and the wait lets it get there before the
// port closes.
flapping::~flapping()
{
    if (initialised) {
        go_centre();
        wait_until_stopped();
    }
    close_port();
}

// Frames the text, sends it and waits for the reply, which stays in port->buffer until the next
// command. True means only that the frame was written: a missing reply shows as a reply length of
// 0, so callers that need an answer must check the length.
bool flapping::send_command(const char* text, int length, int* reply_length, int sweep_index)
{
    if (length < 0 || length > longest_command)
        return false;

    std::vector<std::uint8_t> frame{frame_start, '0'};
    frame.insert(frame.end(), text, text + length);
    frame.push_back(':');
    // The checksum is the exclusive-or of everything after the start byte up to and including the
    // colon. For an empty command that is 0x30 ^ 0x3A = 0x0A, sent as the characters "0A".
    std::uint8_t checksum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        checksum ^= frame[i];
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", checksum);
    frame.push_back(static_cast<std::uint8_t>(digits[0]));
    frame.push_back(static_cast<std::uint8_t>(digits[1]));
    frame.push_back(frame_end);

    port->set_record_length(99999, frame_end);
    if (!port->pwrite(frame.data(), static_cast<int>(frame.size())))
        return false;
    // The start time is taken right after the write and before the reply is awaited. Taken later,
    // it could be up to 0.5 s behind the motor.
    if (sweep_index >= 0 && sweep_index < static_cast<int>(sweep_times.size()))
        sweep_times[static_cast<std::size_t>(sweep_index)] = clock_now();

    const unsigned count = port->pread(true, reply_timeout);
    // Ends the reply like a string, so the buffer needs room for one byte more than was read.
    port->buffer[count] = 0;
    if (reply_length)
        *reply_length = static_cast<int>(count);
    return true;
}

bool flapping::send_text(const wxString& text, int* reply_length, int sweep_index)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return send_command(bytes.data(), static_cast<int>(bytes.length()), reply_length, sweep_index);
}

// One empty-command query; true when the controller answered with a status.
bool flapping::query_status(bool& moving)
{
    // Bit 0 of the hexadecimal digit at index 3 tells whether the motor is moving: '1' or '9'
    // means moving, '0' or '4' means at rest. A shorter reply would leave that index holding stale
    // data, hence the length check.
    int count = 0;
    moving = false;
    if (!send_text("", &count) || count < static_cast<int>(status_reply_length))
        return false;
    moving = (hex_digit(port->buffer[3]) & 1) != 0;
    return true;
}

bool flapping::is_moving()
{
    // Before the first move command the motor cannot be moving, so no query is sent. No answer
    // counts as not moving.
    if (!commanded)
        return false;
    bool moving = false;
    return query_status(moving) && moving;
}

// Polls until the motor rests, stops answering or the time limit passes. It does not tell which,
// so returning is no proof that the target was reached.
void flapping::wait_until_stopped()
{
    const std::uint64_t start = clock_now();
    while (commanded) {
        bool moving = false;
        if (!query_status(moving) || !moving)
            return;
        const std::uint64_t now = clock_now();
        if (now - start >= stop_wait_limit)
            return;
        clock_sleep_until(now + status_poll_interval);
    }
}

// Waits `duration` on the clock; with a progress display, shows first_value plus the
// whole seconds elapsed on each pass and stops early on Cancel. Once cancelled, later
// waits with the display end at once.
bool flapping::wait_with_progress(flapping_progress* progress, std::uint64_t duration, int first_value,
                                  bool& cancelled)
{
    const std::uint64_t start = clock_now();
    const std::uint64_t end = start + duration;
    // Without a display there is nothing to cancel, so the whole time is slept in one go.
    if (!progress) {
        clock_sleep_until(end);
        return true;
    }
    for (std::uint64_t now = start; now < end && !cancelled; now = clock_now()) {
        // With a first value of 0, the 5 s reset shows 0 to 4. The zero searches begin at 5 and 6,
        // so the display never runs backwards.
        const int seconds = static_cast<int>((now - start) / timestamp::ticks_per_second);
        if (!progress->update(first_value + seconds, wxEmptyString))
            cancelled = true;
        else
            clock_sleep_until(std::min(now + progress_interval, end));
    }
    return !cancelled;
}

// Homes the motor and sets its working parameters. It can be called again at any time: a motor
// already homed is first centred and its port closed. Success shows in initialised and in the
// flapping resource; on failure the port is closed again.
void flapping::find_centre(bool show_progress)
{
    if (initialised) {
        go_centre();
        wait_until_stopped();
        close_port();
    }
    // Withdrawn before anything is tried, so each early return below leaves the motor marked as
    // unavailable.
    initialised = false;
    res->flapping->write(false);

    if (!port->open_port(res->flap_port->read())) {
        if (show_progress)
            wxLogWarning("Initialisation failed: invalid port");
        return;
    }
    port->set_params(motor_baud, 8, 0, false, false);

    int count = 0;
    // An empty command makes the controller report its status, which shows that something is
    // answering before the long reset begins.
    if (!send_text("", &count) || count < static_cast<int>(status_reply_length)) {
        close_port();
        if (show_progress)
            wxLogWarning("Initialisation failed: no response on port");
        return;
    }

    std::unique_ptr<flapping_progress> progress;
    if (show_progress && progress_factory)
        progress = progress_factory("Initialising motor driver", "Reseting GLD", homing_progress_maximum);
    // Cancel only shortens the waits: the controller still gets every command.
    bool cancelled = false;

    send_text("CR");
    wait_with_progress(progress.get(), reset_wait, 0, cancelled);

    send_text(wxString::Format("PO%d", static_cast<int>(slow_speed)));
    // speed mirrors the last "PF" value sent, the one in the next line. send_speed relies on it to
    // leave out repeated commands.
    speed = slow_speed;
    send_text(wxString::Format("PF%d", static_cast<int>(slow_speed)));
    send_text(wxString::Format("PN%d", 9));
    for (const char* parameter : {"PR0.6", "PS0.3", "PM58", "PP58", "PT5"})
        send_text(parameter);

    // Searches in one direction for a fixed time, halts, then searches in the other. The pause
    // after each "H" lets the motor come to rest before the next command.
    send_text("GI-");
    if (progress && !cancelled && !progress->update(5, "Searching for 0-"))
        cancelled = true;
    wait_with_progress(progress.get(), search_wait, 5, cancelled);
    send_text("H");
    clock_sleep_until(clock_now() + halt_pause);

    send_text("GI+");
    if (progress && !cancelled && !progress->update(6, "Searching for 0+"))
        cancelled = true;
    wait_with_progress(progress.get(), search_wait, 6, cancelled);
    send_text("H");
    clock_sleep_until(clock_now() + halt_pause);

    // Bit 2 of the digit at index 10 must be set for the zero to count as found: '4' or '6'
    // passes, '3' does not. Only then does position 0 mean the centre.
    if (send_text("IS?", &count) && count == zero_reply_length && (hex_digit(port->buffer[10]) & 4) != 0) {
        position = 0;
        at_left = at_right = false;
        at_centre = true;
        initialised = true;
        res->flapping->write(true);
    }
    if (!initialised)
        close_port();
}

// Left is negative. The range is split evenly about the centre, so 20 degrees puts the ends 10
// degrees to either side, expressed in motor steps and held within end_limit.
double flapping::left_end() const
{
    return std::max(-static_cast<double>(end_limit), -res->flap_range->read() / (2 * degrees_per_step));
}

double flapping::right_end() const
{
    return std::min(static_cast<double>(end_limit), res->flap_range->read() / (2 * degrees_per_step));
}

// The number of steps counts positions, and there is one gap fewer between them: 20 degrees in 5
// steps gives gaps of 5 degrees. It needs at least 2 steps, which the callers check first.
double flapping::frame_step() const
{
    return res->flap_range->read() / ((res->flap_steps->read() - 1) * degrees_per_step);
}

void flapping::send_speed(double needed_speed)
{
    // Skips the serial exchange, which can take up to the reply timeout, when the speed is already
    // set.
    if (speed == needed_speed)
        return;
    speed = needed_speed;
    send_text(wxString::Format("PF%d", static_cast<int>(needed_speed)));
}

// The move operations update their state whether or not the controller answered.
void flapping::move_to(double target, double needed_speed)
{
    send_speed(needed_speed);
    send_text(wxString::Format("GA%d", static_cast<int>(target)));
    // Keeps the exact target, although the command carries only its whole part. Repeated steps
    // therefore do not pile up rounding errors.
    position = target;
    commanded = true;
}

// Only starts the move. Callers that need the motor at rest follow it with wait_until_stopped.
int flapping::go_centre()
{
    if (!initialised)
        return 0;
    move_to(0, slow_speed);
    at_left = at_right = false;
    at_centre = true;
    return 0;
}

int flapping::go_left()
{
    if (!initialised)
        return 0;
    const double target = left_end();
    move_to(target, fast_speed);
    at_left = true;
    at_right = at_centre = false;
    return static_cast<int>(target);
}

int flapping::go_right()
{
    if (!initialised)
        return 0;
    const double target = right_end();
    move_to(target, fast_speed);
    at_right = true;
    at_left = at_centre = false;
    return static_cast<int>(target);
}

int flapping::step_left()
{
    if (!initialised)
        return 0;
    // A step has no frame rate, so 1 is passed just to satisfy that check. What matters here is
    // the number of steps, by which frame_step divides.
    if (at_left || !sweep_settings_valid(1, "step"))
        return get_position();
    const double left = left_end();
    // Held at the end of the range. With ends at -200 and 200 and a step of 100, two calls from
    // the centre reach -200, and a third sends nothing.
    const double target = std::max(left, position - frame_step());
    move_to(target, slow_speed);
    // The target may be a fraction of a step away from the end after several additions, so
    // anything within one motor step counts as the end.
    at_left = std::abs(target - left) < 1;
    at_right = false;
    at_centre = target == 0;
    return static_cast<int>(target);
}

int flapping::step_right()
{
    if (!initialised)
        return 0;
    if (at_right || !sweep_settings_valid(1, "step"))
        return get_position();
    const double right = right_end();
    const double target = std::min(right, position + frame_step());
    move_to(target, slow_speed);
    at_right = std::abs(target - right) < 1;
    at_left = false;
    at_centre = target == 0;
    return static_cast<int>(target);
}

// A frame rate and a number of steps from which a sweep can be worked out; refused with
// a message otherwise (a rate of 0 or fewer than two steps would divide by zero).
bool flapping::sweep_settings_valid(double frame_rate, const char* operation) const
{
    const int steps = res->flap_steps->read();
    if (steps < 2) {
        wxLogWarning("The probe motor cannot %s: it needs at least 2 steps per sweep, not %d.", operation, steps);
        return false;
    }
    // Written as a negated comparison so that a rate that is not a number is refused too. The
    // second test catches infinity.
    if (!(frame_rate > 0) || !std::isfinite(frame_rate)) {
        wxLogWarning("The probe motor cannot %s at a frame rate of %g frames per second.", operation, frame_rate);
        return false;
    }
    return true;
}

flapping::sweep_plan flapping::plan_sweep(double frame_rate) const
{
    sweep_plan plan;
    plan.half_range = std::min(static_cast<double>(end_limit), res->flap_range->read() / (2 * degrees_per_step));
    const double sweep_seconds = res->flap_steps->read() / frame_rate;
    // The motor makes 8 steps per second for each unit of speed, and a sweep covers twice the half
    // range, which gives half_range / (4 * time). With a half range of 800 and 2 s, the speed is
    // 100: 800 steps per second for 2 s cover 1600 steps.
    plan.speed = plan.half_range / (4 * sweep_seconds);
    plan.possible = true;
    if (plan.speed > slow_speed) {
        // Above slow_speed the ramps take time too, so the speed v must satisfy time = half_range
        // / (4 * v) + v / acceleration. This is a quadratic in v, and a negative d means that no
        // speed covers the range in time.
        const double d = sweep_seconds * sweep_seconds - plan.half_range / sweep_acceleration;
        if (d < 0) {
            plan.possible = false;
            return plan;
        }
        // The smaller of the two solutions, which is the slower sweep that still fits the time.
        plan.speed = (sweep_seconds - std::sqrt(d)) * sweep_acceleration / 2;
    }
    return plan;
}

// Only calculates and sends nothing, so it can be asked before a recording. Invalid settings are
// reported by the check.
bool flapping::sweep_rate_possible(double frame_rate)
{
    if (!sweep_settings_valid(frame_rate, "sweep"))
        return false;
    const sweep_plan plan = plan_sweep(frame_rate);
    return plan.possible && plan.speed <= fast_speed;
}

void flapping::prime_go_left(double frame_rate, int sweep)
{
    prime_sweep(frame_rate, sweep, true);
}

void flapping::prime_go_right(double frame_rate, int sweep)
{
    prime_sweep(frame_rate, sweep, false);
}

// Prepares sweep n: moves to its start, sets its speed and sends the move to its end held
// until start_sweep releases it.
void flapping::prime_sweep(double frame_rate, int sweep, bool towards_left)
{
    if (!initialised)
        return;
    if (sweep < 0) {
        wxLogWarning("Probe-motor sweep %d cannot be prepared.", sweep);
        return;
    }
    if (!sweep_settings_valid(frame_rate, "sweep"))
        return;

    // Sweep 0 begins a new series, so everything known of the last one is dropped.
    if (sweep == 0) {
        sweep_speeds.clear();
        sweep_starts.clear();
        sweep_times.clear();
        sweep_frames.clear();
    }
    const auto n = static_cast<std::size_t>(sweep);
    // The four vectors always have the same length, so one index check covers them all. Growing
    // them keeps the earlier sweeps, which position_at_time still needs for late frames.
    if (sweep_speeds.size() <= n) {
        sweep_speeds.resize(n + 1, 0.0);
        sweep_starts.resize(n + 1, 0.0);
        sweep_times.resize(n + 1, 0);
        sweep_frames.resize(n + 1, 0);
    }

    const sweep_plan plan = plan_sweep(frame_rate);
    // A sweep to the left starts at the right end, which is positive, and ends at the opposite
    // value.
    const double start = towards_left ? plan.half_range : -plan.half_range;
    sweep_frames[n] = 0;
    sweep_starts[n] = start;
    sweep_speeds[n] = plan.speed;
    if (!plan.possible)
        return;
    if (plan.speed > fast_speed) {
        wxLogWarning("%d steps/s is greater than the maximum allowable rate of %d steps/s",
                     static_cast<int>(plan.speed), static_cast<int>(fast_speed));
        sweep_speeds[n] = fast_speed;
    }

    // When sweeps alternate, each one starts where the last one ended, and no positioning move is
    // needed. The comparison can be exact because position was set to that same value.
    if (position != start) {
        send_speed(fast_speed);
        send_text(wxString::Format("GA%d", static_cast<int>(start)));
        commanded = true;
    }
    // The motor should rest at the start before the sweep speed is set and the held move is sent.
    wait_until_stopped();
    send_speed(sweep_speeds[n]);
    send_text("GW");
    send_text(wxString::Format("GA%d", static_cast<int>(-start)));

    // The flags and the position already describe the end of the sweep, although it has not begun.
    // The next prime_sweep compares its start with this.
    at_left = towards_left;
    at_right = !towards_left;
    at_centre = false;
    position = -start;
    sweep_rate = frame_rate;
}

// Releases the move that prime_sweep left waiting. Passing the sweep number on makes send_command
// record the start time on which position_at_time depends.
bool flapping::start_sweep(int sweep)
{
    if (!initialised)
        return false;
    if (sweep < 0 || sweep >= static_cast<int>(sweep_times.size())) {
        wxLogWarning("Probe-motor sweep %d cannot start: it has not been prepared.", sweep);
        return false;
    }
    const bool sent = send_text("GX", nullptr, sweep);
    commanded = true;
    return sent;
}

int flapping::turnaround_frames(double frame_rate)
{
    const int volumes = res->flap_volumes->read();
    if (res->flap_mode->read() != 3 || volumes <= 1 || !(frame_rate > 0))
        return 0;
    // Frames that pass while the motor turns round between volumes, rounded up. Five volumes at 25
    // frames per second have four turns: 4 * 25 * 0.042 = 4.2, so 5 frames.
    return static_cast<int>(std::ceil((volumes - 1) * frame_rate * 0.042));
}

// Position of sweep n after `elapsed` seconds: constant speed up to 800, a trapezoidal
// speed profile above.
double flapping::sweep_position(int sweep, double elapsed) const
{
    const auto n = static_cast<std::size_t>(sweep);
    const double start = sweep_starts[n];
    const double v = sweep_speeds[n];
    const double full_range = res->flap_range->read() / degrees_per_step;
    const double steps_per_second = 8 * v;
    const double step_acceleration = 8 * sweep_acceleration;

    double distance = 0;
    if (elapsed <= 0 || v <= 0) {
        distance = 0;
    } else if (v <= slow_speed) {
        // Once the range has been covered the motor rests at the far end, however much later the
        // frame is.
        if (elapsed > full_range / steps_per_second)
            return -start;
        distance = steps_per_second * elapsed;
    } else {
        const double ramp = v / sweep_acceleration;
        // The two ramps together cover as much as one ramp's time at full speed, so the sweep
        // lasts one ramp longer than at constant speed. With 8000 steps per second, a ramp of 0.1
        // s and a range of 4000 steps it ends at 0.6 s: 400 steps after the first ramp, 3600 at
        // 0.5 s and 4000 at the end.
        const double end = full_range / steps_per_second + ramp;
        if (elapsed <= ramp)
            distance = 0.5 * step_acceleration * elapsed * elapsed;
        else if (elapsed <= end - ramp)
            distance = steps_per_second * (elapsed - ramp) + steps_per_second * ramp / 2;
        else if (elapsed <= end)
            distance = steps_per_second * (end - ramp) - 0.5 * step_acceleration * (end - elapsed) * (end - elapsed);
        else
            return -start;
    }
    // The sign of the start gives the direction, since each sweep runs to the opposite end.
    return start > 0 ? start - distance : start + distance;
}

// Finds the sweep a frame belongs to and returns the motor's mean position during that frame.
// movement receives half the distance travelled in it. Each call counts the frame, so it must be
// made once per frame.
int flapping::position_at_time(std::uint64_t frame_time, int* movement)
{
    if (sweep_times.empty() || !(sweep_rate > 0)) {
        wxLogWarning("No probe-motor sweep has been prepared: the frame has no motor position.");
        if (movement)
            *movement = 0;
        return 0;
    }
    const double rate = sweep_rate;
    const auto half_frame = static_cast<std::int64_t>(5'000'000 / rate);
    // The clock counts 10,000,000 ticks per second. At 25 frames per second the half frame is
    // 200,000 ticks, so the anchor lies 120,000 ticks, or 12 ms, after the frame time.
    const std::int64_t anchor = static_cast<std::int64_t>(frame_time) + static_cast<std::int64_t>(5'000'000 / rate - 80'000);

    int n = static_cast<int>(sweep_times.size()) - 1;
    // Goes back from the newest sweep to the latest one that had started by the anchor. A frame
    // earlier than all of them is given to sweep 0.
    while (n > 0 && static_cast<std::int64_t>(sweep_times[static_cast<std::size_t>(n)]) > anchor)
        --n;
    const auto index = static_cast<std::size_t>(n);

    const int steps = res->flap_steps->read();
    // In mode 3 a sweep takes only its set number of frames. Further ones get a special result
    // instead of a position, are not counted and leave movement unchanged; the last volume has a
    // result of its own.
    if (res->flap_mode->read() == 3 && sweep_frames[index] >= steps)
        return n == res->flap_volumes->read() - 1 ? moving_result_last : moving_result_full;
    ++sweep_frames[index];

    // The frame's span runs half a frame to each side of the anchor. If the motor is at 100 when
    // it begins and at 140 when it ends, the result is 120 with a movement of 20.
    const std::int64_t first = anchor - half_frame;
    const std::int64_t last = first + static_cast<std::int64_t>(10'000'000 / rate);
    const auto started = static_cast<std::int64_t>(sweep_times[index]);
    const int p1 = static_cast<int>(sweep_position(n, static_cast<double>(first - started) / 1e7));
    const int p2 = static_cast<int>(sweep_position(n, static_cast<double>(last - started) / 1e7));
    if (movement)
        *movement = (p2 - p1) / 2;
    return (p1 + p2) / 2;
}

// pose is both input and output: it enters as the probe's x, y, z, azimuth, elevation and roll and
// leaves as those of the image plane. With the motor at 0 and no movement, both rotations are
// identities and the calibration cancels out, so the pose comes back unchanged apart from
// rounding.
void flapping::plane_for_step(int motor_position, float pose[6], int movement) const
{
    const double degrees_to_radians = M_PI / 180;
    const double theta = motor_position * degrees_per_step * degrees_to_radians;
    // The motor axis lies 7.8 above the first image row.
    const double axis = res->vid_ypos->read() * res->yscale->read() + 7.8;
    const double half_width = rf_probe.vector_scale * 0.5 * rf_probe.vectors;
    const double centre_x = half_width - res->vid_xpos->read() * res->xscale->read();
    // The motor moved while the frame's vectors were acquired, one after the other.
    const double phi = std::atan2(movement * axis * degrees_per_step * degrees_to_radians, half_width);

    // A rotation about the line y = -axis, z = 0. The translation terms keep that line fixed, so
    // the image swings about the motor axis and not about its own origin.
    mtx tilt = mtx_identity();
    tilt.m[1][1] = std::cos(theta);
    tilt.m[1][2] = -std::sin(theta);
    tilt.m[2][1] = std::sin(theta);
    tilt.m[2][2] = std::cos(theta);
    tilt.m[3][1] = (std::cos(theta) - 1) * axis;
    tilt.m[3][2] = -axis * std::sin(theta);

    // A rotation about the vertical line x = centre_x, which the translation terms hold in place,
    // so the middle of the probe stays where the tilt puts it.
    mtx skew = mtx_identity();
    skew.m[0][0] = std::cos(phi);
    skew.m[0][2] = -std::sin(phi);
    skew.m[2][0] = std::sin(phi);
    skew.m[2][2] = std::cos(phi);
    skew.m[3][0] = (1 - std::cos(phi)) * centre_x;
    skew.m[3][2] = centre_x * std::sin(phi);

    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    const mtx probe = mtx_from_pose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);

    // C^-1 first, then the skew, the tilt, the calibration and the probe pose.
    mtx plane = mtx_multiply(skew, mtx_rigid_inverse(calibration));
    plane = mtx_multiply(tilt, plane);
    plane = mtx_multiply(calibration, plane);
    plane = mtx_multiply(probe, plane);

    double x, y, z, azimuth, elevation, roll;
    // The work is done in double precision and rounded to float only when written back to the
    // caller's pose.
    mtx_to_pose(plane, x, y, z, azimuth, elevation, roll);
    const double out[6] = {x, y, z, azimuth, elevation, roll};
    for (int i = 0; i < 6; ++i)
        pose[i] = static_cast<float>(out[i]);
}
