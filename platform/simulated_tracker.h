#pragma once
// Simulated magnetic trackers: the Polhemus Fastrak, Liberty and Patriot and the Ascension
// Flock of Birds (also with its extended-range controller), MiniBird, LaserBird and
// trakSTAR, each a protocol engine that answers the bytes a program sends as the device
// would. Each measures the path at its own rate and answers a request with its latest frame,
// measured before the request arrived less a latency; its bytes take their time on the line,
// at the speed the line is set to. Faults can be switched on to show how the program copes
// with a misbehaving device or line.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One pose: position in centimetres, angles in degrees.
struct simulated_pose {
    double x = 0, y = 0, z = 0;
    double azimuth = 0, elevation = 0, roll = 0;
};

// The pose of sensor `sensor` (0 first) at `ticks` (100-ns ticks of the clock in use).
using simulated_tracker_path = std::function<simulated_pose(int sensor, std::uint64_t ticks)>;

enum class simulated_tracker_model {
    fastrak,
    liberty,
    patriot,
    flock,
    flock_extended_range,
    minibird,
    laserbird,
    trakstar,
    polaris,
};

// What the device does wrong with its position replies.
enum class tracker_reply_fault {
    none,
    silence,          // requests get no reply
    swallow_request,  // the request is lost before the device sees it
    short_reply,      // three bytes missing at the end
    long_reply,       // two bytes too many
    late_reply,       // the reply leaves 150 ms after the request, or as set_late_by says
    withheld_reply,   // the host hands the reply over only once the program's next request has gone out
    wrong_header,     // the first byte is wrong
    no_phasing_bit,   // Bird: bit 7 of the first byte clear
    unplugged_tool,   // Polaris: the probe's tool is unplugged, its handle unoccupied
    noise,            // line noise: random bytes of a random length instead of the reply
    line_noise,       // the line carries random bytes all the time, at its speed, and no reply
    split_reply,      // the reply's bytes from a point on leave later, or never (set_split)
};

struct simulated_tracker_config {
    simulated_tracker_model model = simulated_tracker_model::fastrak;
    // Poses describe the path this many ticks before the request arrived.
    std::uint64_t latency = 0;
    // Magnetic trackers: frames measured a second; a request gets the latest one. Negative:
    // the model's documented rate; 0: the path at the moment the request arrived.
    double measurement_rate = -1.0;
    // The host hands the device's bytes to the program this many ticks after they leave the
    // device, as a loaded machine's receive path does.
    std::uint64_t handover_delay = 0;
    // Polhemus: receivers or sensors that answer a request, one record each.
    int active_stations = 1;
    // Fastrak: the short-range variant ('9' in its status record) and the status length.
    bool short_range = false;
    std::size_t status_length = 55;
    // Fastrak: the status record leaves this many ticks after the request.
    std::uint64_t status_delay = 0;
    // Liberty/Patriot: the identification leaves this many ticks after the query.
    std::uint64_t identification_delay = 0;
    // Bird: position scaling of 72 inches instead of 36.
    bool wide_range = false;
    // trakSTAR: one entry per sensor its status reply reports; true when powered. Flock and
    // MiniBird: the birds on the bus, true when there.
    std::vector<bool> sensors_powered = {true, true, true, true};
    // Polaris: the size of its camera sensors and the frames of its snapshot.
    int polaris_sensor_width = 1280;
    int polaris_sensor_height = 1024;
    int polaris_snapshot_frames = 3;
    // Polaris: reply bodies (without CRC) that take the place of the usual ones, by command
    // (without its CR).
    std::map<std::string, std::string> polaris_replies;
    // Polaris: a NUL byte is an ordinary byte of the next command, not a reset.
    bool polaris_ignores_nul = false;
    // Polaris: a reset takes this long; the unit hears nothing meanwhile and says RESET at its end.
    std::uint64_t polaris_reset_time = 0;
    // The host hands replies over late in stretches of half a second: in about half of them by
    // a delay drawn up to this many ticks, from `late_stretch_seed`; 0: never.
    std::uint64_t late_stretch_max = 0;
    unsigned late_stretch_seed = 0;
    // Polaris: frames measured a second, counted from the first byte the unit hears; each
    // tracking reply carries the latest frame measured `latency` before the request came, and
    // its number. 0: the pose at the request less `latency`, and frame number 0.
    int polaris_frame_rate = 60;
};

// A magnetic tracker model's own measurement rate as its maker documents it, with `stations`
// sensors or receivers answering (a Fastrak divides its rate among them); 0 for the Polaris,
// whose frames are counted.
double documented_measurement_rate(simulated_tracker_model model, int stations);
// When the frame a magnetic tracker answers a request arriving at `request` with was measured.
std::uint64_t simulated_frame_time(const simulated_tracker_config& config, std::uint64_t request);

// Ticks `bytes` take on a line of `baud` bits per second, ten bits a byte (0 without a speed).
std::uint64_t simulated_line_ticks(std::size_t bytes, int baud);

// The sample the simulated Polaris shows in snapshot frame `frame` of sensor `side` at a
// sensor row and column.
std::uint8_t simulated_polaris_sample(int frame, int side, int row, int column);

// One position request and its reply, on the device's side of the line.
struct simulated_exchange {
    std::uint64_t request_sent = 0;  // the program's write of the request began crossing the line
    std::uint64_t measured = 0;      // the reply's frame was measured
    std::uint64_t reply_begins = 0;  // the reply's first byte has left (and been handed over)
};

// Bytes the device sends, leaving at `due`.
struct timed_bytes {
    std::uint64_t due = 0;
    std::vector<std::uint8_t> bytes;
};

class tracker_simulator {
public:
    tracker_simulator(simulated_tracker_config config, simulated_tracker_path path);
    virtual ~tracker_simulator() = default;

    // Bytes from the program, the last of them arriving whole at `now`; returns the device's
    // answers.
    std::vector<timed_bytes> receive(const std::vector<std::uint8_t>& bytes, std::uint64_t now);
    // The speed the line is set to, in bits per second: the device's bytes take ten bit times
    // each on it, one after the other. 0 (the first state) hands them over at once.
    void set_line_speed(int baud) { line_speed_ = baud; }
    int line_speed() const { return line_speed_; }
    // What the device sends unasked up to `now` (continuous output).
    std::vector<timed_bytes> unprompted(std::uint64_t now);

    // The fault applies to the next `count` position requests (-1: until changed).
    void set_fault(tracker_reply_fault fault, int count = -1);
    // A split reply's bytes from `at` on leave `delay` ticks after the rest; none when `delay`
    // is 0: the reply is cut there.
    void set_split(std::size_t at, std::uint64_t delay);
    // A late reply leaves `delay` ticks after the request.
    void set_late_by(std::uint64_t delay) { late_by_ = delay; }
    int position_replies() const;
    // The position exchanges answered since the last call.
    std::vector<simulated_exchange> take_exchanges() { return std::exchange(exchanges_, {}); }

    const simulated_tracker_config& config() const { return config_; }
    // Polaris: from now on `command` is answered with `body` (and its CRC).
    void replace_reply(const std::string& command, const std::string& body) { config_.polaris_replies[command] = body; }

protected:
    // One byte of the program's; answers go to `out`.
    virtual void take_byte(std::uint8_t byte, std::uint64_t now, std::vector<timed_bytes>& out) = 0;
    // Output the device sends unasked, up to `now`; none by default.
    virtual void send_unprompted(std::uint64_t /*now*/, std::vector<timed_bytes>& /*out*/) {}

    // Sends a reply from `now`, or once the line is free, at the line's speed.
    void reply(const std::vector<std::uint8_t>& bytes, std::uint64_t now, std::vector<timed_bytes>& out);
    // The line still carries earlier bytes at `time`.
    bool line_busy_at(std::uint64_t time) const { return line_free_ > time; }
    // Random bytes on the line up to `now` while the line is noisy.
    void line_noise(std::uint64_t now, std::vector<timed_bytes>& out);
    // Sends a position reply as the current fault makes it.
    void position_reply(std::vector<std::uint8_t> bytes, std::uint64_t now, std::vector<timed_bytes>& out);
    // True when the fault in force drops the request entirely.
    bool request_lost();
    // True when `fault` applies to the next position reply (without using it up).
    bool fault_ahead(tracker_reply_fault fault) const { return fault_ == fault && fault_count_ != 0; }
    // When the frame that answers a request arriving at `now` was measured.
    virtual std::uint64_t frame_measured_for(std::uint64_t now) const { return simulated_frame_time(config_, now); }
    // The pose of a sensor in the latest frame for a request arriving at `now`.
    simulated_pose pose_at(int sensor, std::uint64_t now) const;
    // The pose of a sensor measured at `measured`.
    simulated_pose pose_measured_at(int sensor, std::uint64_t measured) const { return path_(sensor, measured); }

private:
    tracker_reply_fault current_fault();
    std::uint32_t next_noise();
    simulated_tracker_config config_;
    simulated_tracker_path path_;
    tracker_reply_fault fault_ = tracker_reply_fault::none;
    int fault_count_ = 0;
    int position_replies_ = 0;
    std::uint32_t noise_state_ = 0x2545F491u;
    std::uint64_t noise_sent_until_ = 0;
    int line_speed_ = 0;
    // When the device's last byte so far has left.
    std::uint64_t line_free_ = 0;
    // A reply the host holds back until the program's next request.
    std::vector<std::uint8_t> withheld_;
    std::size_t split_at_ = 0;
    std::uint64_t split_delay_ = 0;
    std::uint64_t late_by_ = 1'500'000;  // 150 ms
    std::vector<simulated_exchange> exchanges_;
};

std::unique_ptr<tracker_simulator> make_tracker_simulator(const simulated_tracker_config& config,
                                                          simulated_tracker_path path);

// The Polhemus and Ascension engines.
std::unique_ptr<tracker_simulator> make_polhemus_simulator(const simulated_tracker_config& config,
                                                           simulated_tracker_path path);
std::unique_ptr<tracker_simulator> make_polaris_simulator(const simulated_tracker_config& config,
                                                          simulated_tracker_path path);
std::unique_ptr<tracker_simulator> make_ascension_simulator(const simulated_tracker_config& config,
                                                            simulated_tracker_path path);
