// flapping: the driver of the probe motor that tilts a motorised RF probe, over a serial
// port. It finds the motor's zero position, moves it to the centre, to either end of the
// sweep range or by one frame step, prepares and starts timed sweeps, works out the motor
// position and movement at a frame's time, and turns a frame's probe pose into the pose
// of the tilted image plane.
//
// Positions are motor steps of 0.0046 degrees (0 = centre); speeds are the controller's
// units of 8 steps per second. The waits are busy loops on the program clock on the GUI
// thread.
#pragma once

#include "positions/serial.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The progress display of homing (a modal dialog in the program).
class flapping_progress {
public:
    virtual ~flapping_progress() = default;
    // Shows `value` (0 to the maximum) and, when not empty, a new message; false once the
    // user has cancelled.
    virtual bool update(int value, const wxString& message) = 0;
};

// Makes the progress display: title, first message, maximum.
using flapping_progress_factory =
    std::function<std::unique_ptr<flapping_progress>(const wxString&, const wxString&, int)>;

class flapping {
public:
    static constexpr double degrees_per_step = 0.0046;
    static constexpr int end_limit = 3200;           // steps either side of the centre
    static constexpr double slow_speed = 800;        // homing, centring and single steps
    static constexpr double fast_speed = 5000;       // moves to the ends, fastest sweep
    static constexpr double sweep_acceleration = 120000;  // speed units per second
    static constexpr int moving_result_full = 10000;  // mode 3: this sweep has its frames
    static constexpr int moving_result_last = 20000;  // mode 3: the last sweep is complete

    flapping();
    ~flapping();
    flapping(const flapping&) = delete;
    flapping& operator=(const flapping&) = delete;

    bool send_command(const char* text, int length, int* reply_length = nullptr, int sweep_index = -1);
    void find_centre(bool show_progress);

    int go_centre();
    int go_left();
    int go_right();
    int step_left();
    int step_right();

    bool sweep_rate_possible(double frame_rate);
    void prime_go_left(double frame_rate, int sweep);
    void prime_go_right(double frame_rate, int sweep);
    bool start_sweep(int sweep);
    int turnaround_frames(double frame_rate);

    int get_position() const { return static_cast<int>(position); }
    int position_at_time(std::uint64_t frame_time, int* movement);
    // Rewrites `pose` (x, y, z, azimuth, elevation, roll) as the pose of the image plane
    // tilted to `motor_position` and skewed by `movement` steps made during the frame.
    void plane_for_step(int motor_position, float pose[6], int movement) const;
    void wait_until_stopped();
    bool is_moving();

    bool is_initialised() const { return initialised; }
    bool is_at_left() const { return at_left; }
    bool is_at_right() const { return at_right; }
    bool is_at_centre() const { return at_centre; }
    double commanded_speed() const { return speed; }

    // The homing dialog comes from the user interface; without a factory homing shows none.
    void set_progress_factory(flapping_progress_factory factory) { progress_factory = std::move(factory); }

private:
    struct sweep_plan {
        bool possible = false;   // some speed fits the sweep
        double speed = 0;        // speed units
        double half_range = 0;   // steps from the centre to the start
    };

    sweep_plan plan_sweep(double frame_rate) const;
    bool sweep_settings_valid(double frame_rate, const char* operation) const;
    void prime_sweep(double frame_rate, int sweep, bool towards_left);
    void move_to(double target, double needed_speed);
    void send_speed(double needed_speed);
    bool send_text(const wxString& text, int* reply_length = nullptr, int sweep_index = -1);
    bool query_status(bool& moving);
    bool wait_with_progress(flapping_progress* progress, std::uint64_t duration, int first_value,
                            bool& cancelled);
    void close_port() { port->close_port(); }
    double left_end() const;
    double right_end() const;
    double frame_step() const;
    double sweep_position(int sweep, double elapsed_seconds) const;

    std::unique_ptr<serial_t> port;
    double position = 0;
    double speed = 0;
    std::vector<double> sweep_speeds;
    std::vector<double> sweep_starts;
    std::vector<std::uint64_t> sweep_times;
    std::vector<int> sweep_frames;
    double sweep_rate = 0;
    bool commanded = false;
    bool initialised = false;
    bool at_left = false;
    bool at_right = false;
    bool at_centre = false;
    flapping_progress_factory progress_factory;
};

// The one probe-motor driver of the program, made at start-up after the image-source
// front and deleted at exit after it; none until then.
extern flapping* probe_motor;
