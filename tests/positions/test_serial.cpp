/*
 * Tests a serial port class over a pseudo-terminal pair: the device end sends or receives bytes,
 * the port end reads them as records that end by length, by terminator or by going stale, and
 * further tests cover line settings, failed opens and the mapping of device names. The fixture
 * puts a hand-driven clock behind the global program_clock, so time-outs pass without real
 * waiting, while the bytes themselves still need real time to cross. A port is opened, given its
 * line parameters and then its record shape before records are read.
 */
#include "platform/terminal_line_speed.h"
#include "positions/serial.h"
#include "positions/serial_line_shape.h"
#include "resources/manual_tick_source.h"
#include "resources/timestamp.h"

#include "captured_log.h"
#include "pty_serial_pair.h"
#include "scripted_serial_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Ticks are 100 ns, so 5,000,000 of them are 0.5 s.
constexpr std::uint64_t half_second = 5'000'000;

class serial_port : public testing::Test {
protected:
    void SetUp() override
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000'000);
        // The raw pointer is taken before the move; program_clock then owns the source, so clock
        // is valid until that timestamp is deleted.
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        ASSERT_TRUE(line.ok());
    }
    void TearDown() override
    {
        delete program_clock;
        program_clock = nullptr;
    }

    // An open port on `pair`, raw 8N1 at 9600 baud with the given record shape.
    void open_on(serial_t& port, pty_serial_pair& pair, int length, unsigned char terminator)
    {
        ASSERT_TRUE(port.open_port(pair.port_path()));
        ASSERT_TRUE(port.set_params(9600, 8, 0, false, false));
        // Setting the record shape also drops what was received so far, so a test has to send its
        // bytes after open_on.
        port.set_record_length(length, terminator);
    }

    // Reads without waiting until the bytes sent by the device have arrived on the
    // port's side (the pseudo-terminal hands them over asynchronously).
    unsigned read_when_arrived(serial_t& port, unsigned expected_fill, std::uint64_t timeout)
    {
        unsigned got = 0;
        // Ends on a returned record, on a partial of expected_fill bytes, or after 2000 tries of
        // 0.5 ms, about a second. These sleeps are real time and leave the manual clock alone, so
        // waiting here does not age a partial record.
        for (int attempt = 0; attempt < 2000 && got == 0 && port.fill < expected_fill; ++attempt) {
            got = port.pread(false, timeout);
            if (got == 0 && port.fill < expected_fill)
                ::usleep(500);
        }
        return got;
    }

    manual_tick_source* clock = nullptr;
    pty_serial_pair line;
};

TEST_F(serial_port, terminated_record_arriving_in_two_pieces_is_returned_when_complete)
{
    serial_t port;
    open_on(port, line, 512, '\r');

    line.device_send("ABCD");
    EXPECT_EQ(read_when_arrived(port, 4, half_second), 0u);
    EXPECT_EQ(port.fill, 4u);

    line.device_send("\r");
    unsigned got = 0;
    for (int attempt = 0; attempt < 2000 && got == 0; ++attempt, ::usleep(500))
        got = port.pread(false, half_second);
    ASSERT_EQ(got, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(port.buffer), 5), "ABCD\r");
    EXPECT_EQ(port.fill, 0u);
}

// Replies as a loaded host hands them over: several in one read, or one cut anywhere. Each read
// gives one whole record up to its terminator; what came after it is the next record's start.
struct arrival_case {
    const char* name;
    std::vector<std::string> pieces;  // piece i arrives before read i
    std::vector<std::string> records;  // what the reads give, in order
};

class serial_terminated_records : public serial_port, public testing::WithParamInterface<arrival_case> {};

TEST_P(serial_terminated_records, each_read_gives_one_record_and_keeps_what_follows)
{
    serial_t port;
    open_on(port, line, 99999, '\r');
    const arrival_case& c = GetParam();
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        // There may be fewer pieces than records; the later reads then live on what the port kept.
        // With "RESETBE6F\rOK" and "AY5896\r", read 0 gives the first reply and keeps OK, and read
        // 1 completes it to OKAY5896.
        if (i < c.pieces.size()) {
            line.device_send(c.pieces[i]);
            ::usleep(20'000);
        }
        const unsigned got = port.pread(true, half_second);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(port.buffer), got), c.records[i]) << "read " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    arrivals, serial_terminated_records,
    testing::Values(
        arrival_case{"two_replies_in_one_piece", {"RESETBE6F\rERROR01A3F6\r"}, {"RESETBE6F\r", "ERROR01A3F6\r"}},
        arrival_case{"three_replies_in_one_piece", {"A\rBB\rCCC\r"}, {"A\r", "BB\r", "CCC\r"}},
        arrival_case{"a_reply_and_the_start_of_the_next", {"RESETBE6F\rOK", "AY5896\r"}, {"RESETBE6F\r", "OKAY5896\r"}},
        arrival_case{"empty_records_in_one_piece", {"\r\rX\r"}, {"\r", "\r", "X\r"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(serial_port, a_purge_drops_what_followed_the_record_taken)
{
    serial_t port;
    open_on(port, line, 99999, '\r');
    line.device_send("RESETBE6F\rERROR01A3F6\r");
    ASSERT_EQ(port.pread(true, half_second), 10u);
    // The second reply is still waiting at this point, and setting the record shape anew is what
    // purges it. The read then waits just 10,000 ticks, 1 ms, and must find nothing.
    port.set_record_length(99999, '\r');
    EXPECT_EQ(port.pread(true, 10'000), 0u) << "the stale reply came before the purge";
}

TEST_F(serial_port, fixed_length_record_returns_every_byte_that_came)
{
    serial_t port;
    open_on(port, line, 29, 0);
    line.device_send(std::string(31, 'x'));
    ::usleep(20'000);
    // A fixed length is a minimum here: 31 bytes waiting for a record of 29 come out together and
    // none are kept for the next read, unlike with a terminator.
    EXPECT_EQ(port.pread(false, half_second), 31u);
    EXPECT_EQ(port.fill, 0u);
}

TEST_F(serial_port, partial_record_is_returned_only_once_stale)
{
    serial_t port;
    open_on(port, line, 29, 0);
    line.device_send("abc");
    EXPECT_EQ(read_when_arrived(port, 3, half_second), 0u);

    // Age is counted on the manual clock from the last arrival and must exceed the time-out: at
    // 5,000,000 ticks the read still gives nothing, at 5,000,001 it gives the three bytes.
    clock->advance(half_second);
    EXPECT_EQ(port.pread(false, half_second), 0u) << "exactly the time-out is not yet stale";
    clock->advance(1);
    EXPECT_EQ(port.pread(false, half_second), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(port.buffer), 3), "abc");
}

TEST_F(serial_port, each_port_keeps_its_own_arrival_time)
{
    pty_serial_pair other;
    ASSERT_TRUE(other.ok());
    serial_t tracker, motor;
    open_on(tracker, line, 29, 0);
    open_on(motor, other, 29, 0);

    line.device_send("abc");
    EXPECT_EQ(read_when_arrived(tracker, 3, half_second), 0u);

    // Bytes keep arriving on the other port; they must not keep the first one's partial fresh.
    clock->advance(half_second / 2);
    other.device_send("d");
    EXPECT_EQ(read_when_arrived(motor, 1, half_second), 0u);
    // The tracker's bytes are now half_second + 1 old and so stale, while the motor's partial is
    // renewed by "e". With one arrival time shared by both ports, the tracker's read below would
    // give 0.
    clock->advance(half_second / 2 + 1);
    other.device_send("e");
    EXPECT_EQ(read_when_arrived(motor, 2, half_second), 0u);

    EXPECT_EQ(tracker.pread(false, half_second), 3u);
    EXPECT_EQ(motor.pread(false, half_second), 0u) << "the motor's partial is still fresh";
}

TEST_F(serial_port, waiting_read_on_a_silent_port_gives_nothing_after_the_time_out)
{
    serial_t port;
    open_on(port, line, 29, 0);
    std::uint64_t before = 0;
    program_clock->hundred_ns_time(before);
    EXPECT_EQ(port.pread(true, half_second), 0u);
    std::uint64_t after = 0;
    program_clock->hundred_ns_time(after);
    EXPECT_GE(after - before, half_second);
    // The waiting read itself moves the manual clock on; the margin of 200,000 ticks is 20 ms.
    EXPECT_LT(after - before, half_second + 200'000) << "the wait ends soon after the time-out";
}

// A clock that a loaded machine's scheduler stands behind: once input waits on the line, the
// reading thread is taken to have been held off its core until `held_until`, past its wait's end.
class held_off_clock final : public tick_source {
public:
    held_off_clock(int line, std::uint64_t start, std::uint64_t held_until)
        : line(line), clock(start), held_until(held_until)
    {
    }
    std::uint64_t now() const override
    {
        // A poll with a zero time-out asks whether input is there without waiting or taking any of
        // it, so looking at the time does not disturb the read under test.
        pollfd input{line, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0)
            clock.sleep_until(held_until);
        return clock.now();
    }
    void sleep_until(std::uint64_t ticks) override { clock.sleep_until(ticks); }

private:
    int line;
    // Mutable because now() is const and yet may move the clock on.
    mutable manual_tick_source clock;
    std::uint64_t held_until;
};

// A reply that came while the reading thread was held off its core past its wait's end is read,
// not left behind: a probe that took the wait for silence gave up on a device that had answered
// (a Fastrak's status, 0.25 s late, missed so under a held reader), and the purge before its
// next request dropped the answer.
TEST_F(serial_port, a_reply_that_came_while_the_reader_was_held_past_its_wait_is_read)
{
    struct shape {
        const char* name;
        int length;
        unsigned char terminator;
        std::string reply;
    };
    const shape shapes[] = {
        {"fixed length", 5, 0, "hello"},
        {"terminated", 99999, '\r', "OKAYA896\r"},
    };
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.name);
        pty_serial_pair pair;
        ASSERT_TRUE(pair.ok());
        // The fixture's timestamp is replaced for each shape, after which the member clock points
        // to a deleted source and must not be used; TearDown deletes the last replacement.
        delete program_clock;
        // The clock jumps to 1 s after the start, twice the wait of 0.5 s, so the first look at it
        // after the bytes arrive already finds the wait over.
        program_clock = new timestamp(std::make_unique<held_off_clock>(pair.port_descriptor(), 1'000'000'000,
                                                                       1'000'000'000 + 2 * half_second));
        serial_t port;
        open_on(port, pair, s.length, s.terminator);
        std::thread device([&pair, &s] {
            ::usleep(20'000);
            pair.device_send(s.reply);
        });
        const unsigned got = port.pread(true, half_second);
        // The thread uses pair and s by reference, so it is joined before this turn of the loop
        // ends.
        device.join();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(port.buffer), got), s.reply);
    }
}

TEST_F(serial_port, waiting_read_returns_a_full_buffer_at_once)
{
    serial_t port;
    open_on(port, line, 1000, '\r');
    // The z's contain no terminator, so the full buffer is what ends this read; waiting longer
    // would gain nothing, as there is no room left.
    line.device_send(std::string(serial_t::buffer_size, 'z'));
    ::usleep(20'000);
    std::uint64_t before = 0;
    program_clock->hundred_ns_time(before);
    EXPECT_EQ(port.pread(true, half_second), serial_t::buffer_size);
    std::uint64_t after = 0;
    program_clock->hundred_ns_time(after);
    EXPECT_LT(after - before, half_second);
}

TEST_F(serial_port, waiting_read_collects_a_reply_from_a_device)
{
    scripted_serial_device device({{"P", std::string("hello") + '\x03'}});
    serial_t port;
    ASSERT_TRUE(port.open_port(device.port_path()));
    ASSERT_TRUE(port.set_params(28800, 8, 0, false, false));
    port.set_record_length(99999, 0x03);
    ASSERT_TRUE(port.pwrite("P", 1));
    ASSERT_EQ(port.pread(true, half_second), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(port.buffer), 6), "hello\x03");
    EXPECT_TRUE(device.finished());
}

TEST_F(serial_port, every_byte_value_passes_unchanged_both_ways)
{
    serial_t port;
    open_on(port, line, 7, 0);
    // Bytes that a terminal in its usual mode may translate, swallow or act on: line ends, NUL,
    // XON and XOFF, 0xFF as a parity mark, and DEL.
    const std::vector<std::uint8_t> bytes{'\r', '\n', 0x00, 0x11, 0x13, 0xFF, 0x7F};
    ASSERT_TRUE(port.pwrite(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(line.device_receive(bytes.size(), 2000), bytes);

    line.device_send(bytes);
    ASSERT_EQ(read_when_arrived(port, 7, half_second), 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(port.buffer, port.buffer + 7), bytes);
}

struct speed_case {
    int requested;
    int programmed;
};

class serial_speed : public serial_port, public testing::WithParamInterface<speed_case> {};

TEST_P(serial_speed, is_programmed_on_the_line)
{
    serial_t port;
    ASSERT_TRUE(port.open_port(line.port_path()));
    ASSERT_TRUE(port.set_params(GetParam().requested, 8, 0, false, false));
    // Read back from the terminal rather than from the port, so the value is the one in force on
    // the line.
    EXPECT_EQ(terminal_line_speed(line.port_descriptor()), GetParam().programmed);
}

// 14400, 28800 and the trackers' 1228739 have no termios code and take the arbitrary-rate path.
INSTANTIATE_TEST_SUITE_P(rates, serial_speed,
    testing::Values(speed_case{9600, 9600}, speed_case{19200, 19200}, speed_case{115200, 115200},
                    speed_case{921600, 921600}, speed_case{14400, 14400}, speed_case{28800, 28800},
                    speed_case{1228739, 1228739}));

struct line_case {
    int data_bits;
    unsigned parity;
    bool two_stop_bits;
    bool handshake;
    tcflag_t size;
    bool parity_on;
    bool odd;
};

// The shape is checked on the termios record itself: a pseudo-terminal always reports
// 8 data bits without parity, whatever was asked.
class serial_line_shape : public testing::TestWithParam<line_case> {};

TEST_P(serial_line_shape, follows_the_request)
{
    const line_case& c = GetParam();
    termios t{};
    // The record starts with flags set that the function has to clear, so code that merely added
    // the wanted ones would fail.
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_oflag = OPOST;
    t.c_cflag = CS8 | PARENB | CSTOPB | CRTSCTS;
    set_serial_line_shape(t, c.data_bits, c.parity, c.two_stop_bits, c.handshake);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity_on);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity_on);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.handshake);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

// Parity is 0 for none, 1 for odd and 2 for even. The last row asks for 6 data bits and gets CS7.
INSTANTIATE_TEST_SUITE_P(shapes, serial_line_shape,
    testing::Values(line_case{8, 0, false, false, CS8, false, false},
                    line_case{7, 1, false, false, CS7, true, true},
                    line_case{8, 2, true, false, CS8, true, false},
                    line_case{6, 0, true, true, CS7, false, false}));

TEST_F(serial_port, line_settings_reach_the_terminal)
{
    serial_t port;
    ASSERT_TRUE(port.open_port(line.port_path()));
    ASSERT_TRUE(port.set_params(28800, 8, 1, true, true));
    termios t{};
    ASSERT_EQ(::tcgetattr(line.port_descriptor(), &t), 0);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    // INPCK is checked for the parity request, as the pseudo-terminal does not report parity in
    // its control flags.
    EXPECT_NE(t.c_iflag & INPCK, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    // With both at 0 a read returns at once with what there is, so waiting and time-outs are left
    // to the port's own code.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(terminal_line_speed(line.port_descriptor()), 28800);
}

TEST_F(serial_port, strange_parity_is_reported_and_the_line_still_set)
{
    captured_log log;
    serial_t port;
    ASSERT_TRUE(port.open_port(line.port_path()));
    EXPECT_TRUE(port.set_params(9600, 8, 3, false, false));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Strange parity argument to set_params 3"));
}

TEST_F(serial_port, closed_port_does_nothing_and_reports_failure)
{
    serial_t port;
    // The fields are set by hand on a port that was not opened, so a reset or purge by the calls
    // below would show in them.
    port.record_length = 29;
    port.terminator = '\r';
    port.fill = 2;
    EXPECT_FALSE(port.set_params(9600, 8, 0, false, false));
    EXPECT_FALSE(port.pwrite("x", 1));
    EXPECT_EQ(port.pread(true, half_second), 0u);
    port.set_record_length(5, 0);
    port.send_break();
    port.close_port();
    EXPECT_EQ(port.record_length, 29u);
    EXPECT_EQ(port.terminator, '\r');
    EXPECT_EQ(port.fill, 2u);
}

TEST_F(serial_port, open_of_a_missing_device_fails_quietly)
{
    captured_log log;
    serial_t port;
    EXPECT_FALSE(port.open_port("/dev/quorvane-no-such-port"));
    EXPECT_FALSE(port.is_open());
    // Logged at debug level, so trying a port that is not there raises no error message.
    EXPECT_TRUE(log.contains(wxLOG_Debug, "serial: open_port failed to open /dev/quorvane-no-such-port"));
}

TEST_F(serial_port, open_that_fails_after_opening_releases_the_device)
{
    captured_log log;
    serial_t port;
    // Not a terminal: it opens, but cannot be claimed or purged.
    EXPECT_FALSE(port.open_port("/dev/null"));
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.descriptor(), -1);
    EXPECT_EQ(log.count(wxLOG_Error), 1u);
}

TEST_F(serial_port, reopening_after_close_works)
{
    serial_t port;
    ASSERT_TRUE(port.open_port(line.port_path()));
    port.close_port();
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(port.open_port(line.port_path()));
}

TEST(serial_device_path, maps_com_names_and_keeps_paths)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COM4 is ttyS3. COM0 would have no device
    // below it and, like COMx, is kept as given; com12 shows that the letters' case does not
    // matter.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},       {"COM4", "/dev/ttyS3"},   {"com12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", "COM0"},     {"COMx", "COMx"},
        {"", ""},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(serial_device_path(name), path) << name;
}

}  // namespace
