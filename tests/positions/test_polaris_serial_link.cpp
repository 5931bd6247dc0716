// The Polaris start-up's line over a real port: replies reach the program as a loaded host hands
// them over, several in one read or cut at a read's deadline, and each is still read whole.
#include "positions/polaris_reply.h"
#include "positions/polaris_serial_link.h"
#include "positions/serial.h"
#include "resources/manual_tick_source.h"
#include "resources/timestamp.h"

#include "captured_log.h"
#include "pty_serial_pair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t tenth_second = 1'000'000;

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

// A unit on the device side of a pseudo-terminal: each command (up to its CR) is answered by
// `answer`, which puts the reply's bytes on the line itself, at once or in pieces.
class polaris_on_a_line {
public:
    using answer_t = std::function<void(const std::string& command, pty_serial_pair& line)>;

    explicit polaris_on_a_line(answer_t answer) : answer(std::move(answer))
    {
        worker = std::thread([this] { run(); });
    }
    ~polaris_on_a_line()
    {
        running = false;
        worker.join();
    }
    polaris_on_a_line(const polaris_on_a_line&) = delete;
    polaris_on_a_line& operator=(const polaris_on_a_line&) = delete;

    pty_serial_pair line;

private:
    void run()
    {
        std::string inbox;
        while (running) {
            pollfd input{line.device_descriptor(), POLLIN, 0};
            if (::poll(&input, 1, 1) <= 0)
                continue;
            for (const std::uint8_t byte : line.device_receive()) {
                if (byte != '\r') {
                    inbox.push_back(static_cast<char>(byte));
                    continue;
                }
                answer(inbox, line);
                inbox.clear();
            }
        }
    }

    answer_t answer;
    std::atomic<bool> running{true};
    std::thread worker;
};

class polaris_serial_link_test : public testing::Test {
protected:
    void SetUp() override
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000'000);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
    }
    void TearDown() override
    {
        delete program_clock;
        program_clock = nullptr;
    }

    // The link over `unit`'s line, the reset left out (the unit is as its reset left it).
    polaris_link open_link(polaris_on_a_line& unit)
    {
        EXPECT_TRUE(unit.line.ok());
        EXPECT_TRUE(port.open_port(unit.line.port_path()));
        EXPECT_TRUE(port.set_params(9600, 8, 0, false, false));
        polaris_link link = polaris_serial_link(port, ".", [this](const wxString& m) { boxes.push_back(m); });
        link.reset = [] {};
        link.pause = [](std::uint64_t) {};
        link.status_line = [](const wxString&, int) {};
        link.tool_file = [](char letter) -> std::optional<std::vector<unsigned char>> {
            if (letter != '1')
                return std::nullopt;
            return std::vector<unsigned char>{1};
        };
        return link;
    }

    manual_tick_source* clock = nullptr;
    serial_t port;
    std::vector<wxString> boxes;
};

// A newer unit's answers to the start-up's commands, OKAY where none is named.
std::string newer_unit_reply(const std::string& command)
{
    static const std::map<std::string, std::string> replies = {
        {"TX", "ERROR0C"}, {"GET", "Param=1"}, {"PHRQ", "0A"}, {"PHSR", "00"}, {"SFLIST", "0"}};
    const auto found = replies.find(command.substr(0, command.find(' ')));
    return polaris_with_crc(found == replies.end() ? "OKAY" : found->second);
}

// What a unit whose reset ended late has on the line when INIT's answer leaves: its RESET, its
// answer to the carriage return that ended the reset, then INIT's own, handed over in one piece
// or cut anywhere between reads.
struct late_init_case {
    const char* name;
    std::vector<std::string> before_okay;
    std::size_t cut;  // bytes of the whole that arrive before the rest (0: all at once)
};

class polaris_serial_link_init : public polaris_serial_link_test,
                                 public testing::WithParamInterface<late_init_case> {};

TEST_P(polaris_serial_link_init, a_unit_whose_replies_arrive_together_starts)
{
    const late_init_case& c = GetParam();
    polaris_on_a_line unit([&c](const std::string& command, pty_serial_pair& line) {
        if (command != "INIT ") {
            line.device_send(newer_unit_reply(command));
            return;
        }
        std::string all;
        for (const std::string& body : c.before_okay)
            all += polaris_with_crc(body);
        all += polaris_with_crc("OKAY");
        const std::size_t cut = c.cut == 0 ? all.size() : c.cut;
        line.device_send(all.substr(0, cut));
        ::usleep(20'000);
        line.device_send(all.substr(cut));
    });
    captured_log log;
    const polaris_link link = open_link(unit);
    const polaris_startup started = probe_for_polaris(link, 6, 9600, 1, 16);
    EXPECT_TRUE(started.answered);
    EXPECT_TRUE(started.tracker);
    EXPECT_FALSE(log.contains(wxLOG_Error, "INIT")) << "no error of INIT's";
}

INSTANTIATE_TEST_SUITE_P(
    replies, polaris_serial_link_init,
    testing::Values(late_init_case{"reset_and_okay_at_once", {"RESET"}, 0},
                    late_init_case{"reset_carriage_return_answer_and_okay_at_once", {"RESET", "ERROR01"}, 0},
                    late_init_case{"carriage_return_answer_and_okay_at_once", {"ERROR01"}, 0},
                    late_init_case{"cut_inside_reset", {"RESET", "ERROR01"}, 4},
                    late_init_case{"cut_inside_the_second_reply", {"RESET", "ERROR01"}, 14},
                    late_init_case{"cut_before_okays_carriage_return", {"RESET", "ERROR01"}, 29}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply whose first bytes come within the wait and whose CR comes after it is read whole: cut
// at the wait's end it would answer nothing and its rest would answer the next request.
TEST_F(polaris_serial_link_test, a_reply_whose_carriage_return_comes_after_the_wait_is_read_whole)
{
    std::atomic<std::uint64_t> asked{0};
    const std::string okay = polaris_with_crc("OKAY");
    polaris_on_a_line unit([&](const std::string& command, pty_serial_pair& line) {
        if (command != "INIT ") {
            line.device_send(newer_unit_reply(command));
            return;
        }
        line.device_send(okay.substr(0, 4));
        // The rest leaves once the program's wait is over.
        while (clock_now() <= asked + tenth_second)
            ::usleep(500);
        line.device_send(okay.substr(4));
    });
    const polaris_link link = open_link(unit);
    asked = clock_now();
    EXPECT_EQ(link.exchange("INIT \r", tenth_second), okay);
    EXPECT_EQ(link.exchange("TX \r", tenth_second), polaris_with_crc("ERROR0C")) << "the next reply is its own";
}

}  // namespace
