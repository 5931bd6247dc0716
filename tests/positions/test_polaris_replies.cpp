// The Polaris's tracking replies: bounded parsing of the TX and GX formats, the status
// checks, alerts and poses, and unusable replies of every kind.
#include "positions/polaris_reply.h"
#include "positions/polaris_tracker.h"
#include "positions/relative_pose.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_value_types.h"
#include "resources/timestamp.h"

#include "captured_log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The transformation of a seen tool: quaternion fields ("+10000"), translation fields
// ("+001000"), an error field and the eight-digit port status.
std::string seen(const char* q0, const char* qx, const char* qy, const char* qz, const char* x, const char* y,
                 const char* z, const char* port_status = "00000031")
{
    // Wrapping the first field in std::string makes the rest string concatenation, as two bare
    // char pointers cannot be added. The result is 59 characters: 24 of quaternion (four signed
    // fields of 6), 21 of translation (three of 7), 6 of error and 8 of port status. Later tests
    // cut and overwrite it at fixed offsets, so no field may change its width.
    return std::string(q0) + qx + qy + qz + x + y + z + "+00123" + port_status;
}

// Offsets used further down: 0 is the sign of the first quaternion field, 24 to 44 the
// translation, 45 to 50 the error field, 51 to 58 the port status.
const std::string identity_at_origin = seen("+10000", "+00000", "+00000", "+00000", "+000000", "+000000", "+000000");

// One tool's entry before framing. The data goes into the reply as it stands, so a MISSING entry
// has to bring its own eight-digit port status.
struct tx_entry {
    int handle;
    std::string data;
};

// A TX reply: handle count, entries each with a frame number and line feed, system status.
std::string tx_reply(const std::vector<tx_entry>& entries, const char* system_status = "0000")
{
    // Holds one two-digit hex field at a time, first the count and then each handle; 0x0A gives
    // "0A".
    char head[8];
    std::snprintf(head, sizeof head, "%02X", static_cast<unsigned>(entries.size()));
    std::string body = head;
    for (const auto& e : entries) {
        std::snprintf(head, sizeof head, "%02X", static_cast<unsigned>(e.handle));
        body += head + e.data;
        // rfind with position 0 matches at the start alone. An UNOCCUPIED or DISABLED entry goes
        // straight to its line feed without a frame number, which makes it shorter than a seen or
        // MISSING one; the parser has to cope with both lengths.
        if (e.data.rfind("UNOCCUPIED", 0) != 0 && e.data.rfind("DISABLED", 0) != 0)
            body += "0000ABCD";
        body += "\n";
    }
    // The CRC covers the count, all the entries and the system status. It comes last, as hex
    // digits before the closing carriage return, so size() - 2 is the last CRC digit in the tests
    // that spoil it.
    return polaris_with_crc(body + system_status);
}

// What the tracker last put on the status line. The counter goes up with every call of the
// callback, also when the text is the same as before, so it measures how often the line is
// written.
struct status_shown {
    wxString text;
    int colour = -1;
    int times = 0;
};

// One decoded reply, copied out so that a test can look at it after the call. As the tests use it,
// result 0 means a sample was read, 1 that this exchange gave none and the next may, and -1 that
// tracking stops.
struct decoded {
    int result;
    pos_stat_t probe, pointer;
    bool probe_wanted, pointer_wanted;
};

// A tracker on ports of the given roles (handles 0x0A, 0x0B, 0x0C in TX mode).
struct polaris_fixture {
    // A port of -1 leaves that role without a tool. By default the probe is alone, in TX mode and
    // without alerts.
    explicit polaris_fixture(int probe, int reference = -1, int pointer = -1, bool tx = true, bool alerts = false)
    {
        polaris_setup setup;
        setup.tx_mode = tx;
        setup.alerts = alerts;
        setup.probe_port = probe;
        setup.reference_port = reference;
        setup.pointer_port = pointer;
        // The handle follows from the role and not from the port number: a pointer on port 2 or on
        // port 5 answers as 0x0C either way. Replies in the tests are written with these three
        // handles.
        setup.probe_handle = probe >= 0 ? 0x0A : -1;
        setup.reference_handle = reference >= 0 ? 0x0B : -1;
        setup.pointer_handle = pointer >= 0 ? 0x0C : -1;
        // The callback keeps a pointer to this fixture and writes into its shown member, so the
        // fixture has to stay where it was built for as long as the tracker lives.
        tracker = std::make_unique<polaris_tracker>(setup, [this](const wxString& text, int colour) {
            shown.text = text;
            shown.colour = colour;
            ++shown.times;
        });
    }

    // Runs one reply through the tracker with both the probe and the pointer wanted. State in the
    // tracker carries over from call to call, which the tests on runs of errors and on the held
    // status text rely on.
    decoded decode(const std::string& reply, const std::string& alert_reply = {})
    {
        decoded d{};
        // The samples refer to the two records in d, so what the tracker writes is there after the
        // call. The wanted flags live in samples itself and are copied back below.
        tracker_samples samples{d.probe, d.pointer, true, true};
        // The last argument is called by the tracker when it asks the unit for its alerts. It
        // captures alert_reply by reference, which is enough because it is used during this call.
        d.result = tracker->decode_reply(reply, samples, [&] { return alert_reply; });
        d.probe_wanted = samples.probe_wanted;
        d.pointer_wanted = samples.pointer_wanted;
        return d;
    }

    std::unique_ptr<polaris_tracker> tracker;
    status_shown shown;
};

TEST(polaris_crc, matches_the_reference_check_value_and_guards_the_reply)
{
    // 0xBB3D is the published check value of the common CRC-16 (reflected polynomial 0x8005, start
    // value 0) over the digits 1 to 9.
    EXPECT_EQ(polaris_crc16("123456789"), 0xBB3Du);
    const std::string good = polaris_with_crc("OKAY");
    ASSERT_TRUE(polaris_checked_body(good));
    EXPECT_EQ(*polaris_checked_body(good), "OKAY");
    std::string flipped = good;
    flipped[1] = 'L';
    EXPECT_FALSE(polaris_checked_body(flipped));
    // Dropping the last character removes the carriage return while the body and the CRC digits
    // stay whole; the reply must still be refused. The lone carriage return below is too short to
    // hold a CRC.
    EXPECT_FALSE(polaris_checked_body(good.substr(0, good.size() - 1)));
    EXPECT_FALSE(polaris_checked_body("\r"));
}

TEST(polaris_tx, unit_quaternion_and_translation_give_the_pose_in_centimetres)
{
    polaris_fixture f(0);
    // Translation fields count hundredths of a millimetre and poses are in centimetres, so a field
    // is divided by 1000: "+001000" is 10.00 mm or 1.0 cm, and "-000250" is -0.25 cm.
    const auto d = f.decode(tx_reply({{0x0A, seen("+10000", "+00000", "+00000", "+00000", "+001000", "-000250", "+000000")}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.probe.status, pos_seen);
    ASSERT_TRUE(d.probe.pose);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->x, 1.0f);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->y, -0.25f);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->z, 0.0f);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->azimuth, 0.0f);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->elevation, 0.0f);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->roll, 0.0f);
    EXPECT_EQ(d.pointer.status, pos_not_seen);
    EXPECT_EQ(f.tracker->status(), polaris_tool_ok);
}

TEST(polaris_tx, a_quarter_turn_about_z_is_an_azimuth_of_ninety_degrees)
{
    polaris_fixture f(0);
    // A turn by an angle has the cosine of half of it in the first field and the sine in the axis
    // field. For 90 degrees about z both are 0.7071, sent as "+07071".
    const auto d = f.decode(tx_reply({{0x0A, seen("+07071", "+00000", "+00000", "+07071", "+000000", "+000000", "+000000")}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_NEAR(d.probe.pose.pose()->azimuth, 90.0, 1e-3);
    EXPECT_NEAR(d.probe.pose.pose()->elevation, 0.0, 1e-3);
    EXPECT_NEAR(d.probe.pose.pose()->roll, 0.0, 1e-3);
}

TEST(polaris_tx, probe_relative_to_reference_and_pointer_come_from_their_own_handles)
{
    polaris_fixture f(0, 1, 5);
    const std::string probe = seen("+10000", "+00000", "+00000", "+00000", "+001000", "+000000", "+000000");
    const std::string reference = seen("+07071", "+00000", "+00000", "+07071", "+000000", "+000500", "+000000");
    const std::string pointer = seen("+10000", "+00000", "+00000", "+00000", "-000300", "+000000", "+000100");
    // The entries come in the order pointer, reference, probe, so a tracker that went by position
    // instead of by handle would mix up the roles.
    const auto d = f.decode(tx_reply({{0x0C, pointer}, {0x0B, reference}, {0x0A, probe}}));
    ASSERT_EQ(d.result, 0);
    // The expectation comes from relative_pose itself: this checks that the tracker hands it the
    // right two poses in the right order, not the geometry inside it. The probe is 1 cm along x,
    // the reference 0.5 cm along y and turned by 90 degrees.
    const pose_t expected = relative_pose(pose_t{1.0f, 0, 0, 0, 0, 0}, pose_t{0, 0.5f, 0, 90.0f, 0, 0});
    EXPECT_NEAR(d.probe.pose.pose()->x, expected.x, 1e-3);
    EXPECT_NEAR(d.probe.pose.pose()->y, expected.y, 1e-3);
    EXPECT_NEAR(d.probe.pose.pose()->azimuth, expected.azimuth, 1e-2);
    // The pointer is not taken relative to the reference: its own -300 hundredths of a millimetre
    // come out as -0.3 cm.
    EXPECT_FLOAT_EQ(d.pointer.pose.pose()->x, -0.3f);
    EXPECT_FLOAT_EQ(d.pointer.pose.pose()->z, 0.1f);
    EXPECT_TRUE(d.probe_wanted);
    EXPECT_TRUE(d.pointer_wanted);
}

TEST(polaris_tx, missing_probe_without_pointer_leaves_both_records_unseen)
{
    polaris_fixture f(0);
    const auto d = f.decode(tx_reply({{0x0A, "MISSING00000031"}}));
    // With no pointer set up, a missing probe leaves nothing to report, so the result is 1. In the
    // next test a pointer is seen while the probe is unplugged, and the result is 0.
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.probe.status, pos_not_seen);
    EXPECT_EQ(d.pointer.status, pos_not_seen);
    EXPECT_EQ(f.tracker->status(), polaris_tool_unseen);
    EXPECT_EQ(f.shown.text, "Polaris tool cannot be seen by sensor");
    EXPECT_EQ(f.shown.colour, alert_error);
}

TEST(polaris_tx, an_unplugged_tool_is_missing_and_later_entries_and_status_still_read)
{
    polaris_fixture f(0, -1, 2);
    const std::string pointer = seen("+10000", "+00000", "+00000", "+00000", "+000700", "+000000", "+000000");
    auto d = f.decode(tx_reply({{0x0A, "UNOCCUPIED"}, {0x0C, pointer}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.probe.status, pos_not_seen);
    EXPECT_EQ(d.pointer.status, pos_seen);
    EXPECT_FLOAT_EQ(d.pointer.pose.pose()->x, 0.7f);
    // The system status after the short entry is still found: a sync error stops tracking.
    d = f.decode(tx_reply({{0x0A, "UNOCCUPIED"}, {0x0C, pointer}}, "0001"));
    // If the short UNOCCUPIED entry were skipped by the length of a full one, the system status
    // would be read from the wrong place and this fault would be lost.
    EXPECT_EQ(d.result, -1);
}

TEST(polaris_tx, a_disabled_entry_with_further_fields_does_not_misalign_the_next)
{
    polaris_fixture f(0);
    // Handle 0x01 belongs to no role, so its being disabled does not stop tracking. The eight
    // zeros after the word have to be passed over up to the line feed, or the probe's entry would
    // be read from the middle of this one.
    const auto d = f.decode(tx_reply({{0x01, "DISABLED00000000"}, {0x0A, identity_at_origin}}));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.probe.status, pos_seen);
}

TEST(polaris_tx, a_disabled_role_stops_tracking_with_its_warning)
{
    captured_log log;
    polaris_fixture f(0);
    const auto d = f.decode(tx_reply({{0x0A, "DISABLED"}}));
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(f.tracker->status(), polaris_port_disabled);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "One of the polaris ports is disabled."));
}

struct port_status_case {
    const char* port_status;
    int result;
    int probe_status;
    int polaris;
    const char* line;
    int colour;
};

class polaris_port_status : public ::testing::TestWithParam<port_status_case> {};

TEST_P(polaris_port_status, sets_the_probe_status_and_the_status_line)
{
    const auto& c = GetParam();
    polaris_fixture f(0);
    f.tracker->show_status();
    const auto d = f.decode(
        tx_reply({{0x0A, seen("+10000", "+00000", "+00000", "+00000", "+000000", "+000000", "+000000", c.port_status)}}));
    EXPECT_EQ(d.result, c.result);
    // The row with result -1 has a 0 in probe_status as a filler, which is not compared.
    if (c.result == 0) {
        EXPECT_EQ(d.probe.status, c.probe_status);
    }
    EXPECT_EQ(f.tracker->status(), c.polaris);
    EXPECT_EQ(f.shown.text, c.line);
    EXPECT_EQ(f.shown.colour, c.colour);
}

// The rows differ from the good 0x31 by single bits. Adding 0x80 gives B1, partly out; adding 0x40
// gives 71, out of volume; with both, F1, out of volume wins. Taking 0x10 away gives 21, a port
// not initialised, which stops tracking while the tool's state and its line stay at OK.
INSTANTIATE_TEST_SUITE_P(
    cases, polaris_port_status,
    ::testing::Values(port_status_case{"00000031", 0, pos_seen, polaris_tool_ok, "Polaris tool OK", alert_none},
                      port_status_case{"000000B1", 0, pos_partly_out, polaris_tool_partly_out,
                                       "Polaris tool partially out of volume", alert_warning},
                      port_status_case{"00000071", 0, pos_out_of_volume, polaris_tool_out, "Polaris tool out of volume",
                                       alert_warning},
                      port_status_case{"000000F1", 0, pos_out_of_volume, polaris_tool_out, "Polaris tool out of volume",
                                       alert_warning},
                      port_status_case{"00000021", -1, 0, polaris_tool_ok, "Polaris tool OK", alert_none}),
    [](const auto& info) { return std::string("port_status_") + info.param.port_status; });

TEST(polaris_tx, a_port_not_initialised_names_its_letter_and_status)
{
    captured_log log;
    // Port 3 is the first passive port, and the message names it A instead of by number. The
    // status in the message is in hex, without leading zeros.
    polaris_fixture f(3);
    const auto d = f.decode(
        tx_reply({{0x0A, seen("+10000", "+00000", "+00000", "+00000", "+000000", "+000000", "+000000", "00000021")}}));
    EXPECT_EQ(d.result, -1);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Polaris port A not enabled correctly - port status is 21."));
}

struct system_case {
    const char* system_status;
    int result;
    int polaris;
    const char* warning;
};

class polaris_system_status : public ::testing::TestWithParam<system_case> {};

TEST_P(polaris_system_status, low_byte_faults_stop_or_skip_the_sample)
{
    const auto& c = GetParam();
    captured_log log;
    polaris_fixture f(0);
    const auto d = f.decode(tx_reply({{0x0A, identity_at_origin}}, c.system_status));
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(f.tracker->status(), c.polaris);
    if (c.result == 1) {
        EXPECT_EQ(d.probe.status, pos_not_seen);
        EXPECT_EQ(d.pointer.status, pos_not_seen);
    }
    // An empty warning in the table means the log is not checked, not that nothing may be logged.
    if (*c.warning) {
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
    }
}

// Several bits at once show the order of precedence: 000F has every low bit set and reports the
// sync error, and 000C is 0008 with 0004 and reports the processing exception, although 0004 alone
// is a CRC error. The sync error stops tracking (-1), the others cost one sample (1).
INSTANTIATE_TEST_SUITE_P(
    cases, polaris_system_status,
    ::testing::Values(system_case{"0001", -1, polaris_sync_error, "There has been a Polaris communication sync error."},
                      system_case{"000F", -1, polaris_sync_error, ""},
                      system_case{"0002", 1, polaris_infrared, ""}, system_case{"000C", 1, polaris_processing_exception, ""},
                      system_case{"0004", 1, polaris_crc_error, ""},
                      // Without alerts the high byte is not looked at.
                      system_case{"0300", 0, polaris_tool_ok, ""}),
    [](const auto& info) { return std::string("system_status_") + info.param.system_status; });

struct alert_case {
    const char* bits;
    const char* warning;
};

class polaris_alerts : public ::testing::TestWithParam<alert_case> {};

TEST_P(polaris_alerts, a_pending_alert_is_read_and_the_first_matching_bit_warns)
{
    const auto& c = GetParam();
    captured_log log;
    polaris_fixture f(0, -1, -1, true, true);
    // System status 0100 has the lowest bit of the high byte set, which makes a tracker with
    // alerts on ask for the alert word. The second argument is the unit's answer to that question.
    const auto d = f.decode(tx_reply({{0x0A, identity_at_origin}}, "0100"),
                            polaris_with_crc(std::string("Info.Status.New Alerts=") + c.bits));
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(f.tracker->status(), polaris_alert);
    EXPECT_EQ(f.shown.text, "Polaris issued an alert");
    EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
}

// The alert word is decimal text. 6291460 is 0x400000 + 0x200000 + 4, so cable, bump and voltage
// bits are all set and the voltage is the one reported. "12x" must be refused whole instead of
// being read as 12, and it stops tracking like a real alert.
INSTANTIATE_TEST_SUITE_P(
    cases, polaris_alerts,
    ::testing::Values(alert_case{"4", "Polaris input voltage is outside operating range."},
                      alert_case{"6291460", "Polaris input voltage"},  // 0x600004: voltage comes first
                      alert_case{"33554432", "There has been a Polaris hardware failure."},
                      alert_case{"256", "Polaris temperature is outside functional range."},
                      alert_case{"1048576", "Polaris battery is low or not connected."},
                      alert_case{"2097152", "Polaris seems to have been bumped."},
                      alert_case{"4194304", "There has been a Polaris cable fault."},
                      alert_case{"12x", "The Polaris alert query got no readable reply."}),
    [](const auto& info) { return std::string("alert_bits_") + info.param.bits; });

TEST(polaris_tx, a_warm_unit_marks_the_samples_out_of_volume_and_goes_on)
{
    polaris_fixture f(0, -1, -1, true, true);
    // 0200 is the next bit of the high byte, for temperature. The sample is kept with result 0,
    // but its status changes from seen to out of volume although the port status is a good
    // 00000031.
    const auto d = f.decode(tx_reply({{0x0A, identity_at_origin}}, "0200"));
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.probe.status, pos_out_of_volume);
    EXPECT_EQ(f.tracker->status(), polaris_temperature);
    EXPECT_EQ(f.shown.text, "Polaris outside optimal temperature range");
    EXPECT_EQ(f.shown.colour, alert_warning);
}

// The unit refuses a request the line spoilt: the exchange is missing and the next request
// goes out. The first refusal of a run is logged as the unit said it, the others are not
// repeated where the user sees them; a good reply ends the run.
TEST(polaris_reply, an_error_reply_is_logged_once_a_run_and_the_next_request_goes_out)
{
    captured_log log;
    polaris_fixture f(0, -1, -1, false);
    for (int twice = 0; twice < 2; ++twice) {
        // The error reply carries a matching CRC, so it counts as the unit's own word. GX mode is
        // chosen in the fixture because the logged text names the command that was refused.
        const auto d = f.decode(polaris_with_crc("ERROR0D"));
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.probe.status, pos_not_seen);
    }
    EXPECT_EQ(log.count(wxLOG_Error), 1u);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Polaris error: GX returned ERROR0D(No tool plugged into selected port)"));
    // Noise that begins as an error report does is garbled, not the unit's word.
    std::string spoilt = polaris_with_crc("ERROR0D");
    // Index 5 is the first digit of the error code, so the text becomes ERROR1D while the CRC is
    // still that of ERROR0D and no longer fits.
    spoilt[5] = '1';
    EXPECT_EQ(f.decode(spoilt).result, 1);
    EXPECT_EQ(log.count(wxLOG_Error), 1u);
    EXPECT_EQ(f.shown.text, "Polaris communication crc error");
}

// Cut short, or handed over in pieces too far apart on a busy machine: the exchange is missing,
// the status line says so, and no box stops the user; the next good reply is read.
TEST(polaris_reply, a_reply_without_its_carriage_return_is_a_missing_exchange_said_on_the_status_line)
{
    captured_log log;
    polaris_fixture f(0);
    const std::string reply = tx_reply({{0x0A, identity_at_origin}});
    const auto cut = f.decode(reply.substr(0, reply.size() - 1));
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(cut.probe.status, pos_not_seen);
    EXPECT_EQ(f.shown.text, "There has been a Polaris communication timeout");
    EXPECT_EQ(f.shown.colour, alert_warning);
    EXPECT_EQ(log.count(wxLOG_Warning) + log.count(wxLOG_Error), 0u);
    // The same tracker reads the complete reply straight afterwards: the cut one leaves nothing
    // behind that spoils the next exchange.
    EXPECT_EQ(f.decode(reply).result, 0);
}

TEST(polaris_reply, a_corrupted_crc_makes_the_reply_unusable_and_says_so)
{
    polaris_fixture f(0);
    std::string reply = tx_reply({{0x0A, identity_at_origin}});
    // The last character is the carriage return, so this changes the last CRC digit, to 1 if it
    // was 0 and to 0 otherwise. It is sure to differ, whatever the CRC happens to be.
    reply[reply.size() - 2] = reply[reply.size() - 2] == '0' ? '1' : '0';
    const auto d = f.decode(reply);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.probe.status, pos_not_seen);
    EXPECT_EQ(f.shown.text, "Polaris communication crc error");
    EXPECT_EQ(f.shown.colour, alert_error);
}

// A manual program clock for the test's life.
struct manual_program_clock {
    // Installs the clock in the global program_clock and takes it down again at the end of the
    // scope, leaving a null pointer. Two of these must not be alive at once, as both would own the
    // same global.
    manual_program_clock()
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000'000);
        // The raw pointer is taken before the source moves into the timestamp, which owns it from
        // then on. It stays valid until the destructor deletes the clock.
        ticks = source.get();
        program_clock = new timestamp(std::move(source));
    }
    ~manual_program_clock()
    {
        delete program_clock;
        program_clock = nullptr;
    }
    manual_tick_source* ticks;
};

TEST(polaris_status_line, a_garbled_reply_s_text_is_held_two_seconds_against_the_tool_s_state)
{
    // Declared before the fixture, so that the clock is there when the tracker is built and is
    // deleted after the tracker is gone.
    manual_program_clock clock;
    polaris_fixture f(0);
    const std::string good = tx_reply({{0x0A, identity_at_origin}});
    std::string bad = good;
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    // Three seconds at 60 replies a second, one in seven spoilt on the line.
    for (int reply = 0; reply < 180; ++reply) {
        // Replies 3, 10, 17 and so on up to 178 are the spoilt ones, 26 out of 180, each with good
        // ones in between that would put the tool's state back.
        f.decode(reply % 7 == 3 ? bad : good);
        clock.ticks->advance(10'000'000 / 60);
    }
    // Without the hold the line would change 50 times; with it, once in two seconds at most.
    EXPECT_LE(f.shown.times, 4);
    // Reply 179, the last, is good again, but it follows the spoilt 178 by a sixtieth of a second,
    // so the error text is still held.
    EXPECT_EQ(f.shown.text, "Polaris communication crc error");
    // Good replies again: within two seconds the tool's state comes back.
    for (int reply = 0; reply < 125; ++reply) {
        f.decode(good);
        // A second is 10,000,000 ticks, and one step is 166,666 of them after integer division.
        // 125 steps make 20,833,250 ticks, just over the two seconds of the hold.
        clock.ticks->advance(10'000'000 / 60);
    }
    EXPECT_EQ(f.shown.text, "Polaris tool OK");
    // A fault that stops tracking is said at once.
    f.decode(bad);
    // The clock does not move between the spoilt reply and this one, so the sync error has to
    // replace a text whose hold has just begun.
    f.decode(tx_reply({{0x0A, identity_at_origin}}, "0001"));
    EXPECT_EQ(f.shown.text, "Polaris system communication sync error");
}

// --- GX -----------------------------------------------------------------------------------

// A GX block of 51 characters and a line feed.
std::string gx_block(const std::string& transformation)
{
    // Keeps quaternion, translation and error field (24 + 21 + 6) and drops the port status, as GX
    // sends the statuses of a group of ports together after their blocks.
    return transformation.substr(0, 51) + "\n";
}

TEST(polaris_gx, passive_tool_a_is_found_after_the_wired_blocks_and_their_statuses)
{
    // The probe is on passive port 3 and the pointer on wired port 0. The passive port adds 8000
    // to the option 0001, and the reply then has a second group of three ports after the wired
    // one.
    polaris_fixture f(3, -1, 0, false);
    EXPECT_EQ(f.tracker->gx_option(), "8001");
    const std::string wired = gx_block(seen("+10000", "+00000", "+00000", "+00000", "+000200", "+000000", "+000000"));
    const std::string passive = gx_block(seen("+10000", "+00000", "+00000", "+00000", "+000900", "+000000", "+000000"));
    // Each group is three port entries followed by four status pairs. The first pair is no port's,
    // and the ports follow backwards, so the 31 at the end belongs to the first port of its group.
    const std::string body = wired + "MISSING\n" + "DISABLED\n" + "00" + "00" + "00" + "31" + "\n" + passive +
                             "MISSING\n" + "MISSING\n" + "00" + "00" + "00" + "31" + "\n";
    const auto d = f.decode(polaris_with_crc(body));
    ASSERT_EQ(d.result, 0);
    EXPECT_FLOAT_EQ(d.probe.pose.pose()->x, 0.9f);
    EXPECT_FLOAT_EQ(d.pointer.pose.pose()->x, 0.2f);
}

TEST(polaris_gx, wired_ports_with_option_0001)
{
    // The third port is the seen one and its 31 is the second pair, which pins down the backward
    // order of the statuses.
    std::string body = "MISSING\nDISABLED\n" +
                       gx_block(seen("+10000", "+00000", "+00000", "+00000", "-000150", "+000000", "+000000")) +
                       "00" + "31" + "00" + "00" + "\n";
    const auto reply = parse_polaris_gx(body, 0x0001);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ports[0].kind, polaris_port_report::missing);
    EXPECT_EQ(reply->ports[1].kind, polaris_port_report::disabled);
    EXPECT_EQ(reply->ports[2].kind, polaris_port_report::seen);
    // The parsed report is still in millimetres: -150 hundredths are -1.5. The change to
    // centimetres happens later, in the tracker.
    EXPECT_DOUBLE_EQ(reply->ports[2].t[0], -1.5);
    EXPECT_EQ(reply->ports[2].status, 0x31);
}

TEST(polaris_gx, the_skipped_sections_move_the_passive_ports)
{
    const std::string wired = "MISSING\nMISSING\nMISSING\n00000000\n";
    const std::string passive = gx_block(identity_at_origin) + "MISSING\nMISSING\n00000031\n";
    // The three further option bits in 0x800F put more sections between the wired and the passive
    // group: 37 characters, then three entries (MISSING, one of 22 characters, DISABLED), then 25
    // characters. The filler letters show that their content is not read, but a count wrong by one
    // would put the passive blocks out of step.
    const std::string body = wired + std::string(37, 'x') + "MISSING\n" + std::string(22, 'y') + "DISABLED\n" +
                             std::string(25, 'z') + passive;
    const auto reply = parse_polaris_gx(body, 0x800F);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ports[3].kind, polaris_port_report::seen);
    EXPECT_EQ(reply->ports[3].status, 0x31);
}

// --- malformed replies ----------------------------------------------------------------------

TEST(polaris_malformed, every_truncation_of_a_reply_is_unusable_never_a_sample)
{
    const std::string body = "02" "0A" + identity_at_origin + "0000ABCD\n" "0CMISSING000000310000ABCD\n" "0000";
    // Indexed by port: port 0 has handle 0x0A, port 2 has 0x0C, and -1 marks a port without a
    // tool.
    const int handles[6] = {0x0A, -1, 0x0C, -1, -1, -1};
    // The whole body has to parse first, or the refusals below would prove nothing about the cuts.
    ASSERT_TRUE(parse_polaris_tx(body, handles));
    for (std::size_t length = 0; length < body.size(); ++length)
        EXPECT_FALSE(parse_polaris_tx(body.substr(0, length), handles)) << "cut at " << length;
    polaris_fixture f(0, -1, 2);
    for (std::size_t length = 0; length < body.size(); ++length) {
        // Each cut gets a fresh matching CRC, so it passes the check and it is the parser that has
        // to refuse it.
        const auto d = f.decode(polaris_with_crc(body.substr(0, length)));
        EXPECT_EQ(d.result, 1) << "cut at " << length;
        EXPECT_EQ(d.probe.status, pos_not_seen);
    }
}

struct malformed_case {
    const char* name;
    std::string body;
};

TEST(polaris_malformed, bad_fields_are_refused_not_read_as_numbers)
{
    const int handles[6] = {0x0A, -1, -1, -1, -1, -1};
    std::string non_hex_status = "010A" + identity_at_origin + "0000ABCD\n00G0";
    std::string bad_sign = identity_at_origin;
    bad_sign[0] = ' ';
    std::string bad_digit = identity_at_origin;
    bad_digit[27] = 'x';
    std::string bad_port_status = identity_at_origin;
    bad_port_status[58] = 'Z';
    // Each body departs from a sound one-entry reply in one respect. In the first, FF announces
    // 255 entries where one follows. The quaternion 1, 1, 0, 0 has length 1.41, and -300100 is
    // 3001 mm, just past the 3000 mm that the next test accepts.
    const std::vector<malformed_case> cases = {
        {"huge count", "FF0A" + identity_at_origin + "0000ABCD\n0000"},
        {"count not hex", "Q10A" + identity_at_origin + "0000ABCD\n0000"},
        {"handle not hex", "01ZA" + identity_at_origin + "0000ABCD\n0000"},
        {"system status not hex", non_hex_status},
        {"quaternion sign", "010A" + bad_sign + "0000ABCD\n0000"},
        {"translation digit", "010A" + bad_digit + "0000ABCD\n0000"},
        {"port status", "010A" + bad_port_status + "0000ABCD\n0000"},
        {"short transformation", "010A+10000+00000\n0000"},
        {"missing without status", "010AMISSING\n0000"},
        {"no line feed", "010A" + identity_at_origin + "0000ABCD0000"},
        {"error field not digits", "010A" + std::string(identity_at_origin).replace(46, 1, "x") + "0000ABCD\n0000"},
        {"entry one longer", "010A" + identity_at_origin + "0000ABCD0\n0000"},
        {"missing one longer", "010AMISSING000000310000ABCD0\n0000"},
        {"more after the system status", "010A" + identity_at_origin + "0000ABCD\n00000"},
        {"quaternion not unit", "010A" + seen("+10000", "+10000", "+00000", "+00000", "+000000", "+000000", "+000000")
                                    + "0000ABCD\n0000"},
        {"quaternion zero", "010A" + seen("+00000", "+00000", "+00000", "+00000", "+000000", "+000000", "+000000")
                                 + "0000ABCD\n0000"},
        {"beyond the camera's reach", "010A" + seen("+10000", "+00000", "+00000", "+00000", "+000000", "+000000", "-300100")
                                          + "0000ABCD\n0000"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parse_polaris_tx(c.body, handles)) << c.name;
    // Three GX bodies that end early: no statuses after the blocks, a 0x0002 section of 36
    // characters instead of 37, and a third block cut at 40 of its 51.
    EXPECT_FALSE(parse_polaris_gx("MISSING\nMISSING\nMISSING\n", 0x0001));
    EXPECT_FALSE(parse_polaris_gx("MISSING\nMISSING\nMISSING\n00000031\n" + std::string(36, 'x'), 0x0003));
    EXPECT_FALSE(parse_polaris_gx("MISSING\nMISSING\n" + identity_at_origin.substr(0, 40), 0x0001));
}

TEST(polaris_malformed, the_unit_s_own_rounding_and_reach_are_read)
{
    const int handles[6] = {0x0A, -1, -1, -1, -1, -1};
    // A half turn about x and y, each component rounded to four decimals; three metres away.
    const std::string rounded = seen("+07071", "+07071", "+00000", "+00000", "+000000", "+000000", "-300000");
    // 0.7071 squared twice gives 0.99998, so the check for a unit quaternion needs some tolerance.
    // This test and the refusals above bound the limits from both sides.
    const auto reply = parse_polaris_tx("010A" + rounded + "0000ABCD\n0000", handles);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ports[0].kind, polaris_port_report::seen);
    EXPECT_DOUBLE_EQ(reply->ports[0].t[2], -3000.0);
}

TEST(polaris_malformed, a_reply_with_a_matching_crc_that_the_unit_never_sends_is_garbled)
{
    polaris_fixture f(0);
    pos_stat_t probe, pointer;
    // The tracker is called directly here because decoded does not keep the garbled flag.
    tracker_samples samples{probe, pointer, true, true};
    const std::string far = seen("+10000", "+00000", "+00000", "+00000", "+000000", "+000000", "-900000");
    const int result = f.tracker->decode_reply(tx_reply({{0x0A, far}}), samples, [] { return std::string(); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(samples.garbled);
    EXPECT_EQ(probe.status, pos_not_seen);
    EXPECT_FALSE(probe.pose);
}

TEST(polaris_malformed, random_mutations_and_cuts_never_read_outside_the_reply)
{
    const std::string body = "03" "0A" + identity_at_origin + "0000ABCD\n" "0BMISSING000000310000ABCD\n" "0CUNOCCUPIED\n" "0000";
    // The fixed seed gives the same mutations in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Made of characters that occur in real replies, so that many mutations still look like
    // fields, signs and line ends. The terminating null is left out when drawing, by the sizeof
    // less one.
    const char alphabet[] = "0123456789ABCDEF+-MDU\n\r ";
    polaris_fixture f(0, 1, 2, true, true);
    for (int run = 0; run < 3000; ++run) {
        std::string mutated = body;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            mutated[random() % mutated.size()] = alphabet[random() % (sizeof alphabet - 1)];
        // About a third of the replies are also cut, to a length from 0 to one less than the
        // whole.
        if (random() % 3 == 0)
            mutated.resize(random() % mutated.size());
        // Half of them with a matching CRC, so the parser itself is tested.
        const std::string reply = run % 2 ? polaris_with_crc(mutated) : mutated + "0000\r";
        // Mutations can set the alert bit in the system status, so a well-formed answer with no
        // alerts is at hand for the query.
        const auto d = f.decode(reply, polaris_with_crc("Info.Status.New Alerts=0"));
        EXPECT_TRUE(d.result == -1 || d.result == 0 || d.result == 1);
        if (d.result == 0) {
            // A result of 0 may rest on the pointer alone, so an unseen probe is allowed; with any
            // other status the probe must have a pose.
            EXPECT_TRUE(d.probe.status == pos_not_seen || d.probe.pose);
        }
    }
}

}  // namespace
