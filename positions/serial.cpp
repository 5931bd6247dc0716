#include "positions/serial.h"

#include "positions/serial_line_shape.h"
#include "positions/serial_line_speed.h"
#include "resources/timestamp.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t break_ticks = 375 * timestamp::ticks_per_millisecond;
constexpr int write_stall_limit_ms = 1000;

// How long one pass of a waiting read sleeps for input: short enough to answer at once,
// and the step by which a waiting read moves a manual clock on.
constexpr int wait_step_ms = 1;
constexpr std::uint64_t wait_step_ticks = wait_step_ms * timestamp::ticks_per_millisecond;
constexpr int quiet_steps_before_advance = 50;

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}

// Waits up to one step for input. The real clock moves by itself meanwhile; a manual
// clock is moved on by the step only once the line has stayed quiet for a while, so that
// the moment a reply arrives does not depend on how quickly the other end was scheduled.
// The events poll gives for a descriptor whose device is gone.
constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;

bool device_gone_error(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

struct standard_rate {
    int baud;
    speed_t code;
};

constexpr standard_rate standard_rates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The termios code of a standard rate, or 0 when the rate needs the arbitrary-rate interface.
speed_t standard_code(int baud)
{
    for (const auto& rate : standard_rates)
        if (rate.baud == baud)
            return rate.code;
    return 0;
}

}  // namespace

wxString serial_device_path(const wxString& port_name)
{
    unsigned long number = 0;
    if (port_name.Upper().StartsWith("COM") && port_name.Mid(3).ToULong(&number) && number >= 1)
        return wxString::Format("/dev/ttyS%lu", number - 1);
    return port_name;
}

std::vector<wxString> present_serial_devices()
{
    std::vector<wxString> paths;
    for (const char* pattern : {"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"}) {
        glob_t found{};
        if (::glob(pattern, 0, nullptr, &found) == 0)
            for (std::size_t i = 0; i < found.gl_pathc; ++i)
                paths.emplace_back(found.gl_pathv[i]);
        ::globfree(&found);
    }
    return paths;
}

serial_t::~serial_t()
{
    close_port();
}

bool serial_t::open_port(wxString port_name)
{
    const wxString path = serial_device_path(port_name);
    fd = ::open(path.fn_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    lost_ = false;
    if (fd < 0) {
        wxLogDebug("serial: open_port failed to open %s, with error %d", port_name, errno);
        return false;
    }
    // Nobody else may open the port while we hold it.
    if (::ioctl(fd, TIOCEXCL) != 0)
        return open_failed(wxString::Format("Failed to claim %s for exclusive use.", port_name));
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return open_failed(wxString::Format("Failed to purge %s after opening.", port_name));
    return true;
}

// A port that was opened but could not be made ready is closed again, so a failed
// open never leaves a device held.
bool serial_t::open_failed(const wxString& message)
{
    wxLogError("%s", message);
    close_port();
    return false;
}

bool serial_t::set_params(int baud, int data_bits, unsigned parity, bool two_stop_bits, bool handshake)
{
    if (!is_open())
        return false;

    termios line{};
    if (::tcgetattr(fd, &line) != 0) {
        wxLogError("Unable to get comm state of serial port.");
        return false;
    }
    set_serial_line_shape(line, data_bits, parity, two_stop_bits, handshake);
    const speed_t code = standard_code(baud);
    if (code != 0) {
        ::cfsetispeed(&line, code);
        ::cfsetospeed(&line, code);
    }
    // Reads return at once with whatever has arrived.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
        wxLogError("Unable to set comm state of serial port.");
        return false;
    }
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0 || applied.c_cc[VMIN] != 0 || applied.c_cc[VTIME] != 0) {
        wxLogError("Unable to set comm timeouts of serial port.");
        return false;
    }

    // Rates such as 14400, 28800 and the trackers' 1228739 have no termios code.
    if (code == 0 && !qv::serial_line_speed::set_arbitrary(fd, baud)) {
        wxLogError("Unable to set comm state of serial port.");
        return false;
    }
    baud_ = baud;

    // Data terminal ready; a pseudo-terminal has no modem lines, which is harmless.
    int dtr = TIOCM_DTR;
    if (::ioctl(fd, TIOCMBIS, &dtr) != 0)
        wxLogDebug("serial: the port has no DTR line (error %d)", errno);
    return true;
}

void serial_t::set_record_length(int length, unsigned char record_terminator)
{
    if (!is_open())
        return;
    // Input only: pwrite has already drained what was written, and on a pseudo-terminal an
    // output purge would drop bytes the device end has not read yet.
    if (::tcflush(fd, TCIFLUSH) != 0) {
        if (device_gone_error(errno))
            mark_lost("purge");
        else
            wxLogError("Failed to purge serial port in set record length.");
    }
    record_length = static_cast<unsigned>(length);
    terminator = record_terminator;
    fill = 0;
    following_.clear();
}

void serial_t::close_port()
{
    if (!is_open())
        return;
    // Give up the claim first: another holder of the line keeps the terminal alive.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    fd = -1;
}

// One non-blocking read into the free part of the buffer; true when bytes came.
bool serial_t::read_available()
{
    if (fill >= buffer_size)
        return false;
    const ssize_t got = ::read(fd, buffer + fill, buffer_size - fill);
    if (got > 0) {
        fill += static_cast<unsigned>(got);
        return true;
    }
    if (got < 0 && device_gone_error(errno))
        mark_lost("read");
    else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        wxLogDebug("Read failed on serial port.");
    else
        check_line(0);
    return false;
}

// A quiet read cannot tell an idle line from a hung-up one: poll can.
void serial_t::check_line(short revents)
{
    if (revents == 0) {
        pollfd line{fd, 0, 0};
        if (::poll(&line, 1, 0) > 0)
            revents = line.revents;
    }
    if (revents & hang_up_events)
        mark_lost("hang-up");
}

void serial_t::mark_lost(const char* what)
{
    if (!lost_)
        wxLogDebug("serial: the device is gone (%s, error %d)", what, errno);
    lost_ = true;
}

bool serial_t::wait_for_input(int real_ms)
{
    if (!is_open() || lost_)
        return false;
    pollfd input{fd, POLLIN, 0};
    if (::poll(&input, 1, real_ms) <= 0)
        return false;
    check_line(input.revents);
    return !lost_ && (input.revents & POLLIN) != 0;
}

bool serial_t::record_complete() const
{
    if (terminator != 0)
        return std::memchr(buffer, terminator, fill) != nullptr;
    return fill >= record_length;
}

// The length of the record at the buffer's start: through its first terminator, else all of it.
// A loaded host hands two replies over in one read; taken as one, the first would be lost.
unsigned serial_t::record_end() const
{
    if (terminator == 0)
        return fill;
    const void* end = std::memchr(buffer, terminator, fill);
    return end ? static_cast<unsigned>(static_cast<const unsigned char*>(end) - buffer) + 1 : fill;
}

unsigned serial_t::take_record()
{
    const unsigned count = record_end();
    following_.assign(buffer + count, buffer + fill);
    fill = 0;
    return count;
}

// The owner has read the last record out of the buffer: what followed it moves to the front.
void serial_t::take_back_following()
{
    if (following_.empty())
        return;
    std::copy(following_.begin(), following_.end(), buffer);
    fill = static_cast<unsigned>(following_.size());
    following_.clear();
}

// Waits up to one step for input. The real clock moves by itself meanwhile; a manual
// clock is moved on by the step only once the line has stayed quiet for a while, so that
// the moment a reply arrives does not depend on how quickly the other end was scheduled.
void serial_t::wait_one_step(std::uint64_t step_start, int& quiet_steps)
{
    if (wait_for_input(wait_step_ms))
        quiet_steps = 0;
    else if (!lost_ && ++quiet_steps > quiet_steps_before_advance && program_clock)
        program_clock->sleep_until(step_start + wait_step_ticks);
}

unsigned serial_t::pread(bool wait, std::uint64_t timeout)
{
    if (!is_open())
        return 0;

    take_back_following();
    if (read_available())
        last_arrival = clock_now();
    if (record_complete())
        return take_record();
    if (fill >= 1 && clock_now() - last_arrival > timeout)
        return take_record();
    if (!wait)
        return 0;

    const std::uint64_t start = clock_now();
    int quiet_steps = 0;
    for (std::uint64_t now = start; now - start < timeout && !lost_; now = clock_now()) {
        if (read_available())
            last_arrival = clock_now();
        else
            wait_one_step(now, quiet_steps);
        if (record_complete() || fill >= buffer_size)
            break;
    }
    // A thread the machine held off its core past the wait's end may find the reply come
    // meanwhile: it is taken, not left for a purge to drop while its request counts unanswered.
    if (!record_complete() && read_available())
        last_arrival = clock_now();
    return take_record();
}

bool serial_t::pwrite(const void* bytes, int count)
{
    if (!is_open())
        return false;

    const auto* next = static_cast<const unsigned char*>(bytes);
    int left = count;
    bool ok = true;
    write_began = clock_now();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written > 0) {
            bytes_written += static_cast<std::uint64_t>(written);
            next += written;
            left -= static_cast<int>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // A full output queue: wait for room rather than give up at once.
        pollfd room{fd, POLLOUT, 0};
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && ::poll(&room, 1, write_stall_limit_ms) > 0)
            continue;
        if (written < 0 && device_gone_error(errno))
            mark_lost("write");
        else if (written < 0)
            wxLogDebug("WriteFile returned false in pwrite.");
        else
            wxLogDebug("Wrong number written in pwrite.");
        ok = false;
        break;
    }
    write_ended = clock_now();
    if (::tcdrain(fd) != 0) {
        if (device_gone_error(errno))
            mark_lost("drain");
        wxLogDebug("FlushFileBuffers returned a non-zero value in pwrite.");
        return false;
    }
    return ok;
}

void serial_t::send_break()
{
    if (!is_open())
        return;
    if (::ioctl(fd, TIOCSBRK) != 0)
        return;
    if (program_clock)
        program_clock->sleep_for(break_ticks);
    ::ioctl(fd, TIOCCBRK);
}
