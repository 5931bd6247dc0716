/*
 * Plays a motor controller that keeps time by the program clock rather than by a thread of its own
 * motion. The device thread enters through receive, which cuts frames out of the byte stream, and
 * handle then changes the motion state and replies. A move is stored only as two positions and two
 * times, and position_at works out the place in between on demand. One mutex guards this state:
 * the public accessors and receive take it, and the private helpers expect it to be held already.
 */
#include "motor_controller_sim.h"

#include "resources/timestamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint8_t start_byte = 0x02;
constexpr std::uint8_t end_byte = 0x03;

// Gives 0 while no program clock is installed, so simulated time then stands still.
std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}

}  // namespace

motor_controller_sim::motor_controller_sim()
{
    // Started here and not in the base constructor, because the thread calls the overridden
    // receive and uses the members of this class.
    start();
}

motor_controller_sim::~motor_controller_sim()
{
    // The thread must end before these members are destroyed; the base destructor's own stop would
    // come too late for that.
    stop();
}

// The checksum is the XOR of the characters from '0' to ':' inclusive, in upper-case hex. Empty
// text gives the body "0:", 0x30 ^ 0x3A = 0x0A, so the frame is 02 30 3A 30 41 03, the shortest
// one possible.
std::vector<std::uint8_t> motor_controller_sim::frame(const std::string& text)
{
    std::string body = "0" + text + ":";
    std::uint8_t sum = 0;
    for (const char c : body)
        sum ^= static_cast<std::uint8_t>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    const std::string whole = static_cast<char>(start_byte) + body + digits + static_cast<char>(end_byte);
    return std::vector<std::uint8_t>(whole.begin(), whole.end());
}

void motor_controller_sim::set_silent(bool value)
{
    std::lock_guard<std::mutex> hold(lock);
    silent = value;
}

void motor_controller_sim::set_zero_switch(bool works)
{
    std::lock_guard<std::mutex> hold(lock);
    zero_switch = works;
}

void motor_controller_sim::set_always_moving(bool value)
{
    std::lock_guard<std::mutex> hold(lock);
    always_moving = value;
}

std::vector<std::string> motor_controller_sim::commands() const
{
    std::lock_guard<std::mutex> hold(lock);
    return received;
}

// Clears the raw bytes as well, but the count of bad frames carries on.
void motor_controller_sim::clear_commands()
{
    std::lock_guard<std::mutex> hold(lock);
    received.clear();
    all_bytes.clear();
}

std::vector<std::uint8_t> motor_controller_sim::raw() const
{
    std::lock_guard<std::mutex> hold(lock);
    return all_bytes;
}

int motor_controller_sim::bad_frames() const
{
    std::lock_guard<std::mutex> hold(lock);
    return rejected;
}

double motor_controller_sim::position_now() const
{
    std::lock_guard<std::mutex> hold(lock);
    return position_at(clock_now());
}

double motor_controller_sim::target() const
{
    std::lock_guard<std::mutex> hold(lock);
    return to;
}

std::uint64_t motor_controller_sim::released_at() const
{
    std::lock_guard<std::mutex> hold(lock);
    return gx_time;
}

void motor_controller_sim::receive(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> hold(lock);
    all_bytes.insert(all_bytes.end(), bytes.begin(), bytes.end());
    inbox.insert(inbox.end(), bytes.begin(), bytes.end());
    for (;;) {
        auto first = std::find(inbox.begin(), inbox.end(), start_byte);
        auto last = std::find(first, inbox.end(), end_byte);
        if (last == inbox.end()) {
            // Bytes before a start byte are noise and go; an unfinished frame stays until later
            // bytes complete it. With no start byte at all, the whole inbox is dropped.
            inbox.erase(inbox.begin(), first);
            return;
        }
        const std::vector<std::uint8_t> one(first, last + 1);
        inbox.erase(inbox.begin(), last + 1);
        // 0x02 '0' text ':' h h 0x03
        const bool framed = one.size() >= 6 && one[1] == '0' && one[one.size() - 4] == ':';
        // Building the frame anew from its text and comparing the two checks the checksum and its
        // upper-case digits in one go.
        if (!framed || frame(std::string(one.begin() + 2, one.end() - 4)) != one) {
            ++rejected;
            continue;
        }
        const std::string text(one.begin() + 2, one.end() - 4);
        received.push_back(text);
        handle(text, clock_now());
    }
}

void motor_controller_sim::handle(const std::string& text, std::uint64_t now)
{
    // A silent controller has already recorded the command in receive, but neither acts on it nor
    // answers.
    if (silent)
        return;
    if (text.empty()) {
        reply(std::string("S") + (moving(now) ? '1' : '0') + "000");
        return;
    }
    if (text == "IS?") {
        // The ninth text character is byte 10 of the frame; bit 2 reports the zero position.
        reply(std::string("IS000000") + (at_zero && zero_switch ? '4' : '0'));
        return;
    }
    if (text == "CR") {
        speed = 0;
        // Stops the motor where it is: the position has to be read before move_end changes, as it
        // depends on the old end time.
        from = to = position_at(now);
        move_end = now;
        searched_minus = at_zero = false;
    } else if (text.rfind("PF", 0) == 0) {
        speed = std::atof(text.c_str() + 2);
    } else if (text == "GI-") {
        searched_minus = true;
    } else if (text == "GI+") {
        // The search ends on the index: that is the zero position.
        if (searched_minus) {
            from = to = 0;
            move_end = now;
            at_zero = true;
        }
    } else if (text == "GW") {
        // The next "GA" is then only stored, and "GX" starts it; this lets a test separate setting
        // the target from the moment of release.
        hold_next_move = true;
    } else if (text == "GX") {
        // Noted even when no move is held.
        gx_time = now;
        if (held_move) {
            held_move = false;
            begin_move(held_target, now);
        }
    } else if (text.rfind("GA", 0) == 0) {
        const double goal = std::atof(text.c_str() + 2);
        if (hold_next_move) {
            hold_next_move = false;
            held_move = true;
            held_target = goal;
        } else {
            begin_move(goal, now);
        }
    }
    reply("");
}

void motor_controller_sim::begin_move(double goal, std::uint64_t now)
{
    // A move that interrupts another starts from the place reached so far, so this is read before
    // the target and times are replaced.
    from = position_at(now);
    to = goal;
    at_zero = false;
    move_start = now;
    // Above 800 units the controller ramps up and down at 960000 steps/s^2.
    const double distance = std::abs(to - from);
    // At speed 100 the motor does 800 steps/s, so 1600 steps take 2 s. At 1200 it does 9600
    // steps/s and needs 96 steps for both ramps: 9600 steps take 1 + 0.01 = 1.01 s, while 24 steps
    // never reach full speed and take 2 * sqrt(24 / 960000) = 0.01 s. With no speed set the move
    // ends at once.
    const double top_speed = 8 * speed;
    const double acceleration = 960000;
    double seconds = 0;
    if (top_speed <= 0)
        seconds = 0;
    else if (speed <= 800)
        seconds = distance / top_speed;
    else if (distance >= top_speed * top_speed / acceleration)
        seconds = distance / top_speed + top_speed / acceleration;
    else
        seconds = 2 * std::sqrt(distance / acceleration);
    move_end = now + static_cast<std::uint64_t>(seconds * timestamp::ticks_per_second);
}

bool motor_controller_sim::moving(std::uint64_t now) const
{
    return always_moving || now < move_end;
}

double motor_controller_sim::position_at(std::uint64_t now) const
{
    // Between the two times the position is a straight line that leaves out the ramps: halfway
    // through a move from 0 to 1600 it is 800. The second test keeps the division below from
    // having a zero divisor.
    if (now >= move_end || move_end == move_start)
        return to;
    const double done = static_cast<double>(now - move_start) / static_cast<double>(move_end - move_start);
    return from + (to - from) * done;
}

void motor_controller_sim::reply(const std::string& text)
{
    send(frame(text));
}
