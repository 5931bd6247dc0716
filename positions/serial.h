// serial_t: the program's serial port, over POSIX termios.
//
// Replies are collected as records: either a fixed number of bytes or bytes up to a
// terminator. A terminated record ends at its first terminator: bytes that came after it are
// the start of the next record, kept for the next read. Reads never block, except pread in wait mode, which waits up to the
// caller's time-out on the program clock. One thread at a time uses a port: the GUI thread
// while probing, the tracker's reader thread while it is polled.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Device path for a port name from settings or templates: "COMn" (any case) is the
// n-th serial device, /dev/ttyS<n-1>; any other name, such as a device path, is used as is.
wxString serial_device_path(const wxString& port_name);

// The serial device paths present on this machine: USB adapters (/dev/ttyUSB*), modem-class
// USB devices (/dev/ttyACM*) and the built-in ports (/dev/ttyS*), in that order.
std::vector<wxString> present_serial_devices();

class serial_t {
public:
    static constexpr unsigned buffer_size = 512;

    serial_t() = default;
    ~serial_t();
    serial_t(const serial_t&) = delete;
    serial_t& operator=(const serial_t&) = delete;

    bool open_port(wxString port_name);
    bool set_params(int baud, int data_bits, unsigned parity, bool two_stop_bits, bool handshake);
    void set_record_length(int length, unsigned char terminator);
    void close_port();
    unsigned pread(bool wait, std::uint64_t timeout);
    bool pwrite(const void* bytes, int count);
    void send_break();

    bool is_open() const { return fd >= 0; }
    // The device went away (hung up, or reads, writes or purges fail as on a removed
    // device); the port stays open until its owner closes it.
    bool lost() const { return lost_; }
    // When the bytes of the last record's end arrived, on the program clock.
    std::uint64_t last_arrival_time() const { return last_arrival; }
    // The program clock just before the last pwrite handed its bytes to the system and just
    // after the system took the last of them, before waiting for them to drain: the device
    // cannot have had them sooner, and a serial line carries them within their line time after.
    std::uint64_t last_write_began() const { return write_began; }
    std::uint64_t last_write_ended() const { return write_ended; }
    // Bytes came that no read has returned yet: a record's start, or what followed the last one.
    bool holds_unread_bytes() const { return fill > 0 || !following_.empty(); }
    // Waits up to `real_ms` of real time for input; false when none came or the line is lost.
    bool wait_for_input(int real_ms);
    // The line speed last set, in bits per second (0 before any).
    int baud() const { return baud_; }
    // The file descriptor of the open port, -1 when closed.
    int descriptor() const { return fd; }

    // The owner reads the record from here after pread; one spare byte lets it
    // NUL-terminate a full buffer.
    unsigned char buffer[buffer_size + 1] = {};
    unsigned fill = 0;
    unsigned record_length = 0;
    unsigned char terminator = 0;
    // Bytes written since construction, for diagnostics (read from other threads).
    std::atomic<std::uint64_t> bytes_written{0};

private:
    bool read_available();
    void wait_one_step(std::uint64_t step_start, int& quiet_steps);
    bool record_complete() const;
    unsigned record_end() const;
    unsigned take_record();
    void take_back_following();
    bool open_failed(const wxString& message);
    void check_line(short revents);
    void mark_lost(const char* what);

    int fd = -1;
    // When bytes last arrived on this port; decides when a partial record is stale.
    std::uint64_t last_arrival = 0;
    std::uint64_t write_began = 0;
    std::uint64_t write_ended = 0;
    // What came after the terminator of the record taken last.
    std::vector<unsigned char> following_;
    bool lost_ = false;
    int baud_ = 0;
};
