#pragma once
// A simulated tracker on a pseudo-terminal: the program opens port_path() as its serial
// port; a thread on the device side hands the program's bytes to the tracker's engine and
// sends its answers when their time on the given clock has come. Bytes take their time on the
// line both ways, at the speed the program set on its end, as on a serial line.
#include "platform/pseudo_terminal.h"
#include "platform/simulated_tracker.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class simulated_tracker_line {
public:
    simulated_tracker_line(std::unique_ptr<tracker_simulator> tracker, std::function<std::uint64_t()> clock);
    ~simulated_tracker_line();
    simulated_tracker_line(const simulated_tracker_line&) = delete;
    simulated_tracker_line& operator=(const simulated_tracker_line&) = delete;

    bool ok() const { return terminal.device_fd >= 0; }
    // The device end hangs up, as when the tracker is pulled out: the program's end of the
    // line reads an error from then on.
    void close();
    const std::string& port_path() const { return terminal.path; }

    void set_fault(tracker_reply_fault fault, int count = -1);
    void set_split(std::size_t at, std::uint64_t delay);
    void set_late_by(std::uint64_t delay);
    // Noise on the wire for `ticks` from now, at the line's speed, then quiet: it reaches the
    // program as it comes, ahead of answers the device still holds back.
    void burst_of_noise(std::uint64_t ticks);
    void replace_reply(const std::string& command, const std::string& body);
    int position_replies() const;
    // Every byte the program sent so far.
    std::vector<std::uint8_t> received() const;
    // Waits (up to `real_ms` of real time) until the device has taken in and answered
    // `count` bytes in all; true when it has.
    bool wait_until_heard(std::size_t count, int real_ms) const;
    // The position exchanges so far, their replies' start as the host hands it over.
    std::vector<simulated_exchange> exchanges() const;
    // True while answers due at the clock's present time have not yet been sent.
    bool answers_due() const;
    // When the next of the answers still waiting leaves (none: nothing waits).
    std::optional<std::uint64_t> next_answer_due() const;
    // A serial line hands the program's bytes to the device as they are written; a
    // pseudo-terminal passes them on through a kernel worker, which a loaded machine holds
    // back by tens of milliseconds. A caller that sees the program's writes as they are made
    // hands each one here with its time, and the device takes the program's bytes from here
    // at that time, no longer from the terminal.
    void program_writes(std::uint64_t time, const std::uint8_t* bytes, std::size_t count);

private:
    void run();
    void take_input();
    void take_unprompted();
    void send_due();
    // The program's bytes, written at `time`, reach the device one after another.
    void take(const std::vector<std::uint8_t>& bytes, std::uint64_t time);
    // Tells the engine the speed the program set on the line.
    void hear_line_speed();
    // The device's answers wait their time and the host's handover delay, which it returns.
    std::uint64_t hand_over(std::vector<timed_bytes> answers);
    // The host's delay for bytes leaving the device at `due`.
    std::uint64_t handover_delay(std::uint64_t due) const;

    std::unique_ptr<tracker_simulator> tracker;
    std::function<std::uint64_t()> clock;
    pseudo_terminal terminal;
    mutable std::mutex lock;
    std::vector<timed_bytes> waiting;
    std::vector<std::uint8_t> everything;
    std::vector<simulated_exchange> exchanges_;
    bool writes_handed = false;
    // When the program's last byte so far has reached the device.
    std::uint64_t heard_until = 0;
    std::atomic<bool> running{false};
    std::thread worker;
};
