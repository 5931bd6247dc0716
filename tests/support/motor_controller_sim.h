// A simulated probe-motor controller on a pseudo-terminal. It parses the controller's
// frames (0x02, '0', text, ':', two hex checksum digits, 0x03), answers the empty status
// query and "IS?", acknowledges every other command, and moves for a time that follows
// the distance and the speed last set with "PF" (8 steps per second per unit; above 800
// units with a ramp of 960000 steps/s^2 at each end), on the program clock.
#pragma once

#include "simulated_serial_device.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class motor_controller_sim : public simulated_serial_device {
public:
    motor_controller_sim();
    ~motor_controller_sim() override;

    // Builds a controller frame around `text`, as the controller and the driver both frame them.
    static std::vector<std::uint8_t> frame(const std::string& text);

    // Behaviour switches, for the failure paths.
    void set_silent(bool silent);          // answers nothing at all
    void set_zero_switch(bool works);      // "IS?" confirms the zero position after the search
    void set_always_moving(bool moving);   // the status always reports motion

    // The command texts received with a valid checksum, in order.
    std::vector<std::string> commands() const;
    void clear_commands();
    // Every raw byte received.
    std::vector<std::uint8_t> raw() const;
    // Frames dropped because the checksum or the framing was wrong.
    int bad_frames() const;
    // Where the motor is now, and where it is heading.
    double position_now() const;
    double target() const;
    // Time of the last "GX" (the start of a held move), 0 before any.
    std::uint64_t released_at() const;

protected:
    void receive(const std::vector<std::uint8_t>& bytes) override;

private:
    void handle(const std::string& text, std::uint64_t now);
    void begin_move(double to, std::uint64_t now);
    bool moving(std::uint64_t now) const;
    double position_at(std::uint64_t now) const;
    void reply(const std::string& text);

    mutable std::mutex lock;
    std::vector<std::uint8_t> inbox;
    std::vector<std::uint8_t> all_bytes;
    std::vector<std::string> received;
    int rejected = 0;
    bool silent = false;
    bool zero_switch = true;
    bool always_moving = false;

    double speed = 0;
    double from = 0;
    double to = 0;
    std::uint64_t move_start = 0;
    std::uint64_t move_end = 0;
    bool hold_next_move = false;
    bool held_move = false;
    double held_target = 0;
    std::uint64_t gx_time = 0;
    bool searched_minus = false;
    bool at_zero = false;
};
