// Start-up of the Polaris against a scripted unit: command sets, tool files, handles,
// warnings, recovery, volumes and the speed change; and the messages of failed commands.
#include "positions/polaris_reply.h"
#include "positions/polaris_startup.h"

#include "captured_log.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// A unit that answers each command from a table (by the command's text up to its CR, or by
// its first word), OKAY otherwise; every reply carries its CRC.
struct scripted_polaris {
    // A key is tried first as the whole command and then as its first word, so "GET
    // Info.Status.New Alerts" wins over "GET". A whole-command key keeps the trailing space, as in
    // "INIT ".
    std::map<std::string, std::string> replies;
    // Keyed by the letter the start-up asks for; a letter with no entry is reported as having no
    // file.
    std::map<char, std::vector<unsigned char>> files;
    // Commands without their CR, in the order sent, with "<reset>" among them so that a test can
    // check the order of both.
    std::vector<std::string> sent;
    std::vector<wxString> boxes;
    std::vector<int> speeds;
    std::uint64_t paused = 0;
    // Compared with the whole command, trailing space included; a first word alone does not match
    // here.
    std::string corrupt;  // a command whose reply's CRC is spoiled
    // Replies given once, before the table's, for commands sent more than once.
    std::map<std::string, std::string> first_replies;
    // Bodies already on their way when the next command goes out (a late RESET, the answer to
    // the carriage return after a reset), and how many commands after the reset the unit,
    // still resetting, does not hear.
    std::deque<std::string> on_the_way;
    // Counts down by one with each exchange; while it is above zero the command's own reply is
    // dropped.
    int unheard = 0;

    // The line: what was on its way comes first, then the command's own reply when heard.
    std::string exchange(const std::string& command)
    {
        // Asked for before the unheard check, so a command the unit misses is still listed in
        // `sent` and still uses up its entry in `first_replies`.
        std::string own = answer(command);
        if (unheard > 0) {
            --unheard;
            own.clear();
        }
        // With nothing ahead of it the command gets its own reply, which is empty if it went
        // unheard. Replies left in `queued` are not looked at here, so a reply the start-up failed
        // to read stays there for a test to find.
        if (on_the_way.empty())
            return own;
        // One waiting body takes the place of the command's reply, which moves to `queued`. With
        // RESET and ERROR01 waiting, a heard INIT returns RESET, and two calls of next_reply()
        // then give ERROR01 and OKAY.
        std::string first = polaris_with_crc(on_the_way.front());
        on_the_way.pop_front();
        if (!own.empty())
            queued.push_back(own);
        return first;
    }
    std::string next_reply()
    {
        // Bodies still on the way were sent before any queued reply, so they must leave first to
        // keep the line's order.
        if (!on_the_way.empty()) {
            std::string first = polaris_with_crc(on_the_way.front());
            on_the_way.pop_front();
            return first;
        }
        // An empty string stands for a wait in which nothing arrived.
        if (queued.empty())
            return {};
        std::string first = queued.front();
        queued.pop_front();
        return first;
    }
    // Commands' own replies that were overtaken by something on the way. They already carry their
    // CRC, whereas `on_the_way` holds bare bodies that get theirs when handed out.
    std::deque<std::string> queued;

    // Records the command and builds its reply: a one-time reply first, then the table by whole
    // text, then the table by first word, then OKAY.
    std::string answer(const std::string& command)
    {
        const std::string text = command.substr(0, command.find('\r'));
        sent.push_back(text);
        // Matched by whole text only and erased once used, so the same command sent again falls
        // through to the table.
        if (const auto once = first_replies.find(text); once != first_replies.end()) {
            const std::string reply = polaris_with_crc(once->second);
            first_replies.erase(once);
            return reply;
        }
        auto found = replies.find(text);
        // A command without a space makes find() return npos, and substr() then yields the whole
        // text, so the second lookup is harmless.
        if (found == replies.end())
            found = replies.find(text.substr(0, text.find(' ')));
        std::string reply = polaris_with_crc(found == replies.end() ? "OKAY" : found->second);
        // The bit is flipped after the CRC was added, so the body no longer agrees with it: OKAY
        // becomes NKAY with OKAY's CRC.
        if (text == corrupt)
            reply[0] ^= 1;
        return reply;
    }

    // The callbacks hold a pointer to this object, so the unit must stay in place and outlive the
    // link and whatever keeps a copy of it. The tests declare the unit before the start-up's
    // result for that order of destruction.
    polaris_link link()
    {
        polaris_link l;
        l.exchange = [this](const std::string& c, std::uint64_t) { return exchange(c); };
        l.read_reply = [](std::uint64_t) { return std::string(); };
        l.next_reply = [this](std::uint64_t) { return next_reply(); };
        l.reset = [this] { sent.push_back("<reset>"); };
        l.set_speed = [this](int baud) { speeds.push_back(baud); };
        // Pauses are added up instead of waited out, which keeps the tests quick and lets them
        // check the total.
        l.pause = [this](std::uint64_t ticks) { paused += ticks; };
        l.tool_file = [this](char letter) -> std::optional<std::vector<unsigned char>> {
            const auto f = files.find(letter);
            if (f == files.end())
                return std::nullopt;
            return f->second;
        };
        l.warning_box = [this](const wxString& m) { boxes.push_back(m); };
        l.status_line = [](const wxString&, int) {};
        return l;
    }

    // Counts the commands that begin with `prefix`: rfind() from position 0 can match only at the
    // start, and each true adds one.
    std::size_t count(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (const auto& s : sent)
            n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Needs the whole command, so "TSTART " must be given with its trailing space.
    bool has(const std::string& text) const { return std::find(sent.begin(), sent.end(), text) != sent.end(); }
};

// A newer unit: TX command set, answers GET, port handles 0A.. for PHRQ.
scripted_polaris newer_unit()
{
    // These keys are single words and so answer the command whatever its arguments; a test
    // overrides one case by adding a longer key.
    scripted_polaris unit;
    unit.replies["TX"] = "ERROR0C";
    unit.replies["GET"] = "Param=1";
    unit.replies["PHRQ"] = "0A";
    unit.replies["PHSR"] = "00";
    return unit;
}

// A unit that answers TX and GET with ERROR01 is driven by port number instead of port handle, as
// in "PENA 1D" against "PENA 0AD".
scripted_polaris older_unit()
{
    scripted_polaris unit;
    unit.replies["TX"] = "ERROR01";
    unit.replies["GET"] = "ERROR01";
    return unit;
}

TEST(polaris_startup, wired_probe_and_passive_pointer_from_their_files)
{
    scripted_polaris unit = newer_unit();
    unit.files['1'] = std::vector<unsigned char>(100, 0x11);
    unit.files['C'] = std::vector<unsigned char>(100, 0x33);
    const auto started = probe_for_polaris(unit.link(), 6, 115200, 1, 3);
    ASSERT_TRUE(started.tracker);
    EXPECT_TRUE(started.answered);
    const tracker_tools tools = started.tracker->tools();
    // The index follows the file's letter: '1' gives 0 and 'C' gives 5, and 'A' gives 3 in the
    // upload test below.
    EXPECT_EQ(tools.probe, 0);
    EXPECT_EQ(tools.pointer, 5);
    EXPECT_EQ(tools.reference, -1);
    EXPECT_TRUE(tools.dedicated_pointer);
    EXPECT_TRUE(unit.has("PHRQ *********001**"));
    EXPECT_TRUE(unit.has("PHRQ *********1****"));
    // Two tools of twelve blocks each. Both are counted under 0A because the table gives that
    // handle to each PHRQ.
    EXPECT_EQ(unit.count("PVWR 0A"), 24u);
    EXPECT_EQ(unit.count("PINIT 0A"), 2u);
    EXPECT_TRUE(unit.has("PENA 0AD"));
    EXPECT_TRUE(unit.has("TSTART "));
    EXPECT_TRUE(unit.has("COMM 50000"));
    // The new speed, then a pause before the first request at it.
    EXPECT_EQ(unit.speeds, std::vector<int>{115200});
    EXPECT_GE(unit.paused, 1'000'000u);
    EXPECT_EQ(unit.sent.front(), "<reset>");
}

TEST(polaris_startup, speed_19200_is_refused_by_a_newer_unit_and_taken_by_an_older)
{
    {
        captured_log log;
        scripted_polaris unit = newer_unit();
        unit.files['1'] = {1};
        EXPECT_FALSE(probe_for_polaris(unit.link(), 6, 19200, 1, 16).tracker);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "The selected serial speed (19200 bps) is not compatable"));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "but NOT a speed of 19200 bps."));
    }
    scripted_polaris unit = older_unit();
    unit.files['1'] = {1};
    EXPECT_TRUE(probe_for_polaris(unit.link(), 6, 19200, 1, 16).tracker);
    EXPECT_TRUE(unit.has("COMM 20000"));
    // Port 1, address 0000, then 64 bytes as 128 hex digits: the file's single byte 01 followed by
    // 63 zero bytes.
    EXPECT_TRUE(unit.has("PVWR 10000" + std::string("01") + std::string(126, '0')));
}

TEST(polaris_startup, an_older_unit_clears_the_definition_of_the_reference_port)
{
    scripted_polaris unit = older_unit();
    unit.files['1'] = {1, 2, 3};
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 4, 16);
    ASSERT_TRUE(started.tracker);
    // Port 2 has no file, yet it is cleared and then enabled with S. The tools count from zero, so
    // port 2 is reference 1.
    EXPECT_TRUE(unit.has("PVCLR 2"));
    EXPECT_EQ(started.tracker->tools().reference, 1);
    EXPECT_TRUE(unit.has("PENA 2S"));
    EXPECT_TRUE(unit.has("PENA 1D"));
}

TEST(polaris_startup, wireless_and_wired_handles_are_placed_from_their_port_locations)
{
    scripted_polaris unit = newer_unit();
    // Reads as a count of 02, then five characters for each handle: 0B with 001 and 1C with 001.
    unit.replies["PHSR"] = "020B0011C001";
    unit.replies["PHINF 0B0020"] = "0000000000000000";
    // Differs from 0B's reply only in the eleventh and twelfth digits, 02 instead of 00, which is
    // what tells the two handles' locations apart.
    unit.replies["PHINF 1C0020"] = "0000000000020000";
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 2);
    ASSERT_TRUE(started.tracker);
    EXPECT_TRUE(unit.has("PINIT 0B"));
    EXPECT_TRUE(unit.has("PENA 1CD"));
}

TEST(polaris_startup, a_port_handle_list_that_is_not_hex_fails_with_its_message)
{
    captured_log log;
    scripted_polaris unit = newer_unit();
    unit.replies["PHSR"] = "Z1";
    EXPECT_FALSE(probe_for_polaris(unit.link(), 6, 9600, 1, 16).tracker);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Comm error: PHSR returned Z1"));
}

TEST(polaris_startup, a_fault_reported_at_init_restores_defaults_then_goes_on)
{
    captured_log log;
    scripted_polaris unit = newer_unit();
    // Given once only: a further INIT gets OKAY from the table, which lets the start-up go on
    // after the defaults are restored.
    unit.first_replies["INIT "] = "ERROR2E";
    unit.replies["GET Info.Status.New Alerts"] = "Info.Status.New Alerts=16777216";
    unit.files['1'] = {1};
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
    EXPECT_TRUE(started.tracker);
    EXPECT_TRUE(unit.has("DFLT *"));
    EXPECT_TRUE(unit.has("SAVE "));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "There has been a non-fatal Polaris parameter fault."));
}

struct fault_case {
    const char* alerts;
    const char* warning;
};

TEST(polaris_startup, fatal_faults_at_init_end_the_start_up_with_their_warning)
{
    // The first three values each have a warning of their own. A number with no meaning assigned
    // (64) and text that is no number (x) must both end in the same "not understood" warning.
    const fault_case cases[] = {
        {"1", "There has been a Polaris fatal parameter fault."},
        {"2", "There has been a Polaris sensor parameter fault."},
        {"8388608", "The Polaris firmware is incompatible."},
        {"64", "but the Alert parameter was not understood."},
        {"x", "but the Alert parameter was not understood."},
    };
    for (const auto& c : cases) {
        captured_log log;
        scripted_polaris unit = newer_unit();
        // Set in the table and not in `first_replies`, so repeating INIT would not clear the
        // fault.
        unit.replies["INIT "] = "ERROR15";
        unit.replies["GET Info.Status.New Alerts"] = std::string("Info.Status.New Alerts=") + c.alerts;
        const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
        EXPECT_FALSE(started.tracker) << c.alerts;
        // The unit did reply, so `answered` holds even though no tracker comes of it; a spoiled
        // CRC or an ERROR01 to INIT leaves it false.
        EXPECT_TRUE(started.answered);
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.alerts;
    }
}

TEST(polaris_startup, replies_with_a_bad_crc_or_an_error_end_the_start_up)
{
    {
        captured_log log;
        scripted_polaris unit = newer_unit();
        unit.corrupt = "INIT ";
        const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
        EXPECT_FALSE(started.answered);
        EXPECT_TRUE(log.contains(wxLOG_Error, "Comm error: INIT returned"));
    }
    captured_log log;
    scripted_polaris unit = newer_unit();
    unit.files['1'] = {1};
    // The first word is enough to match "PINIT 0A". The reply's CRC is good, so this is logged as
    // a "Polaris error", while the spoiled reply above is a "Comm error".
    unit.replies["PINIT"] = "ERROR0D";
    EXPECT_FALSE(probe_for_polaris(unit.link(), 6, 9600, 1, 16).tracker);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Polaris error: PINIT returned ERROR0D(No tool plugged into selected port)"));
}

// A reset that ends late puts the unit's RESET, and its answer to the carriage return sent
// after the reset, ahead of INIT's own reply; a unit still resetting does not hear INIT.
struct late_reset_case {
    const char* name;
    std::vector<std::string> on_the_way;
    int unheard;
    // How many INIT commands the start-up is expected to send.
    std::size_t inits;
};

class polaris_late_reset : public testing::TestWithParam<late_reset_case> {};

TEST_P(polaris_late_reset, passes_over_replies_that_answer_no_init_and_starts)
{
    captured_log log;
    scripted_polaris unit = newer_unit();
    unit.files['1'] = {1};
    unit.on_the_way.assign(GetParam().on_the_way.begin(), GetParam().on_the_way.end());
    unit.unheard = GetParam().unheard;
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
    EXPECT_TRUE(started.tracker);
    EXPECT_TRUE(started.answered);
    EXPECT_EQ(unit.count("INIT "), GetParam().inits);
    // An ERROR01 that came ahead answers the carriage return, so it must not be logged as a
    // failure of INIT.
    EXPECT_FALSE(log.contains(wxLOG_Error, "INIT"));
    // Each later command got its own reply: none was left to answer the next.
    EXPECT_TRUE(unit.queued.empty());
}

// With `unheard` at 0 one INIT is enough, since its OKAY follows the replies ahead of it. With 1
// the first INIT has no reply of its own, so a second must be sent to get OKAY, which makes two.
INSTANTIATE_TEST_SUITE_P(
    replies, polaris_late_reset,
    testing::Values(late_reset_case{"reset_ahead_of_okay", {"RESET"}, 0, 1},
                    late_reset_case{"reset_and_carriage_return_answer_ahead", {"RESET", "ERROR01"}, 0, 1},
                    late_reset_case{"carriage_return_answer_ahead", {"ERROR01"}, 0, 1},
                    late_reset_case{"reset_ended_after_init_came", {"RESET"}, 1, 2},
                    late_reset_case{"reset_ended_within_init", {"RESET", "ERROR01"}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(polaris_startup, an_error_of_inits_own_still_ends_the_start_up_with_its_message)
{
    captured_log log;
    scripted_polaris unit = newer_unit();
    // The same ERROR01 as in the late resets, but with no OKAY behind it, so here it has to count
    // as INIT's own answer.
    unit.replies["INIT "] = "ERROR01";
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
    EXPECT_FALSE(started.tracker);
    EXPECT_FALSE(started.answered);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Polaris error: INIT returned ERROR01(Invalid command)"));
}

TEST(polaris_startup, only_the_first_tool_warning_shows_a_box)
{
    scripted_polaris unit = newer_unit();
    unit.files['1'] = {1};
    unit.files['2'] = {2};
    // Both tools' PENA commands draw the warning, so a box for each would make two; the one shown
    // must name port 1.
    unit.replies["PENA"] = "WARNING03";
    EXPECT_TRUE(probe_for_polaris(unit.link(), 6, 9600, 1, 2).tracker);
    ASSERT_EQ(unit.boxes.size(), 1u);
    EXPECT_EQ(unit.boxes[0], "Polaris system issued a warning on enabling port 1.\nThis tool can be used, but conflicts "
                             "with another unique geometry tool.");
}

TEST(polaris_startup, volume_list_selects_the_first_usable_volume)
{
    scripted_polaris unit = newer_unit();
    unit.files['1'] = {1};
    // A 74-character record: one digit, four seven-digit fields, 42 zeros up to character 71, then
    // "1" and "xx". The fields are in thousandths, so 0002500 is read as 2.5. The fifth field
    // falls in the zeros, which gives parameters[3] its 0.0.
    std::string record = "0" + std::string("0001000") + "0002500" + "0003000" + "0004000" +
                         std::string(71 - 1 - 28, '0') + "1" + "xx";
    unit.replies["SFLIST"] = "1" + record;
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
    ASSERT_TRUE(started.tracker);
    EXPECT_TRUE(unit.has("SET Param.Tracking.Selected Volume=1"));
    const sensor_volume_t volume = started.tracker->volume();
    EXPECT_EQ(volume.kind, 3);
    EXPECT_DOUBLE_EQ(volume.shape, 1.0);
    EXPECT_DOUBLE_EQ(volume.parameters[0], 2.5);
    EXPECT_DOUBLE_EQ(volume.parameters[3], 0.0);
}

TEST(polaris_upload, short_files_fill_twelve_blocks_and_long_ones_are_sent_whole)
{
    // Blocks carry 64 bytes, so 252 bytes fill three and put 60 in the fourth, whose address is 3
    // * 64 = 192, or 00C0. Its last four bytes are padding, the eight zeros checked below, and the
    // digits just before them belong to the file's last byte.
    auto blocks = polaris_upload_commands("0A", std::vector<unsigned char>(252, 0xAB));
    ASSERT_EQ(blocks.size(), 12u);
    EXPECT_EQ(blocks[3].substr(0, 11), "PVWR 0A00C0");
    EXPECT_EQ(blocks[3].substr(blocks[3].size() - 8), "00000000");
    EXPECT_NE(blocks[3].substr(blocks[3].size() - 10, 2), "00");
    // The text before the data is 11 characters long: "PVWR ", a two-character handle and a
    // four-digit address.
    for (std::size_t b = 4; b < 12; ++b)
        EXPECT_EQ(blocks[b].substr(11), std::string(128, '0')) << b;
    // 1024 bytes make 16 blocks, the last at 15 * 64 = 960, or 03C0. The one-character port
    // shortens the text before the data to 10.
    blocks = polaris_upload_commands("A", std::vector<unsigned char>(1024, 0x5C));
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_EQ(blocks[15].substr(0, 10), "PVWR A03C0");
    std::string full;
    for (int i = 0; i < 64; ++i)
        full += "5C";
    EXPECT_EQ(blocks[15].substr(10), full);
}

TEST(polaris_upload, a_file_longer_than_the_tool_memory_is_refused_by_name)
{
    captured_log log;
    scripted_polaris unit = newer_unit();
    // One byte more than the 1024 that still upload above. The refusal is a warning about this
    // file alone: the start-up goes on and takes 'A' as the probe.
    unit.files['1'] = std::vector<unsigned char>(1025, 1);
    unit.files['A'] = std::vector<unsigned char>(10, 1);
    const auto started = probe_for_polaris(unit.link(), 6, 9600, 1, 16);
    ASSERT_TRUE(started.tracker);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "polaris1.rom"));
    EXPECT_EQ(started.tracker->tools().probe, 3);
}

TEST(polaris_error, error_replies_are_decoded_without_their_crc)
{
    // ERROR26 is within the known codes but has an empty text, unlike 00, ZZ and a missing code,
    // which are out of range. A reply that does not begin with ERROR is logged as a "Comm error",
    // its line break shown as a space.
    const struct {
        std::string reply;
        const char* logged;
    } cases[] = {
        {polaris_with_crc("ERROR0D"), "Polaris error: PINIT returned ERROR0D(No tool plugged into selected port)"},
        {polaris_with_crc("ERROR26"), "Polaris error: PINIT returned ERROR26()"},
        {polaris_with_crc("ERROR00"), "Polaris error: PINIT returned ERROR00(Error out of range)"},
        {polaris_with_crc("ERRORZZ"), "Polaris error: PINIT returned ERRORZZ(Error out of range)"},
        {"ERROR", "Polaris error: PINIT returned ERROR(Error out of range)"},
        {"garbage\nmore\r", "Comm error: PINIT returned garbage more"},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so a message from an earlier one cannot satisfy the check.
        captured_log log;
        polaris_error(c.reply, "PINIT");
        EXPECT_TRUE(log.contains(wxLOG_Error, c.logged)) << c.logged;
    }
}

}  // namespace
