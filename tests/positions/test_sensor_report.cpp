// The position-sensor status report: each tracker family's text from its replies (scripted
// for the edge cases, and through the real serial port from the simulated trackers), the
// pictures it shows, and polling that carries on afterwards.
#include "platform/simulated_motive.h"
#include "positions/posinfo.h"
#include "positions/sensor_report.h"
#include "positions/sensor_report_ui.h"

#include "captured_log.h"
#include "tracker_line_fixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

// Scripted replies of a magnetic tracker, by request; several replies to one request are
// given in turn.
struct scripted_tracker {
    std::map<std::string, std::vector<std::string>> replies;
    std::map<std::string, std::size_t> asked;

    // The returned function holds a pointer to this object, so the tracker has to outlive every
    // call made through it.
    magnetic_exchange exchange()
    {
        return [this](const std::string& request, unsigned) {
            const auto found = replies.find(request);
            if (found == replies.end())
                return std::string();
            const std::size_t n = asked[request]++;
            // A request asked more often than scripted gets an empty string, as an unknown request
            // does, which stands for a tracker that stays silent. With two replies scripted, the
            // third asking is empty.
            return n < found->second.size() ? found->second[n] : std::string();
        };
    }
};

// The parameter goes out as a raw byte: examine(10) is 'O' then 0x0A, and examine('#') is 'O' then
// 35.
std::string examine(int parameter)
{
    return {'O', static_cast<char>(parameter)};
}

// Lays the header in bytes 0-2 and flags_and_error in bytes 5-8 of 55 blanks. The argument must be
// exactly four characters, as replace() puts in the whole string and another length would change
// the record's size, which the 54-byte case shows to be refused.
std::string fastrak_record(const char* flags_and_error)
{
    std::string record(55, ' ');
    record.replace(0, 3, "21S");
    record.replace(5, 4, flags_and_error);
    return record;
}

// --- Fastrak, Bird, Liberty/Patriot -----------------------------------------------------------

struct magnetic_case {
    const char* name;
    int family;  // sensor_t
    std::map<std::string, std::vector<std::string>> replies;
    std::string text;
};

class magnetic_reports : public testing::TestWithParam<magnetic_case> {};

TEST_P(magnetic_reports, read_as_the_tracker_answers)
{
    scripted_tracker tracker{GetParam().replies, {}};
    wxString text;
    switch (GetParam().family) {
    case sensor_fastrak:
        text = fastrak_status_report(tracker.exchange());
        break;
    case sensor_bird:
        text = bird_status_report(tracker.exchange(), 36.0f);
        break;
    default:
        text = liberty_status_report(tracker.exchange());
        break;
    }
    EXPECT_EQ(text, GetParam().text);
}

const std::string bird_tail_no_errors = " The tracker is in run mode.\n Flow is XON.\n Factory test is not enabled.\n"
                                        " Sync mode isenabled.\n Not in CRT sync mode.\n Normal address mode.\n"
                                        " Not in host sync mode.\n The tracker is running.\n Tracker has been "
                                        "initialised.\n This is a master tracker.\n Maximum position is 36 inches.\n";

// Fills 224 bytes with '0', then sets the header in bytes 0-1 and the raw flag byte at 28. The
// table cuts off one byte or changes byte 0 to get records that must be refused.
std::string liberty_record(char flags)
{
    std::string record(224, '0');
    record[0] = 'L';
    record[1] = 'Y';
    record[28] = flags;
    return record;
}

// Byte strings with a zero in them are built from character lists, as a literal would end at the
// zero. In the Fastrak flags digit, 7 gives binary, cm, compensation on and non-continuous, and 8
// just continuous. The bird's first status byte holds stream mode in bit 0 and the output mode
// above it: 0x12 is point mode with output 9, 0x0F stream mode with output 7, quaternions. Error
// codes are read until a 0, so of 9, 99, 0, 5 the last is not reported. A sensor byte of 0x00
// gives no line, hence sensors 1, 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    families, magnetic_reports,
    testing::Values(
        magnetic_case{"fastrak_54_bytes", sensor_fastrak, {{"S", {fastrak_record("7000").substr(0, 54)}}},
                      "Polhemus Fastrak detected.\n\nUnexpected Fastrak status record.\n"},
        magnetic_case{"fastrak_wrong_header", sensor_fastrak, {{"S", {"x" + fastrak_record("7000").substr(1)}}},
                      "Polhemus Fastrak detected.\n\nUnexpected Fastrak status record.\n"},
        magnetic_case{"fastrak_flags_not_a_digit", sensor_fastrak, {{"S", {fastrak_record("x000")}}},
                      "Polhemus Fastrak detected.\n\nUnexpected Fastrak status record.\n"},
        magnetic_case{"fastrak_with_an_error", sensor_fastrak, {{"S", {fastrak_record("7120")}}},
                      "Polhemus Fastrak detected.\n\nFastrak status:\n Station number 1\n Binary format.\n Units in cm\n"
                      " Compensation on\n Non-continuous transmit mode.\n Latest error: Receiver out of motion box\n"},
        magnetic_case{"fastrak_code_without_a_text", sensor_fastrak, {{"S", {fastrak_record("8000")}}},
                      "Polhemus Fastrak detected.\n\nFastrak status:\n Station number 1\n Ascii format.\n Units in "
                      "inches\n Compensation off\n Continuous transmit mode.\n"},
        magnetic_case{"fastrak_code_not_digits", sensor_fastrak, {{"S", {fastrak_record("11x0")}}},
                      "Polhemus Fastrak detected.\n\nFastrak status:\n Station number 1\n Binary format.\n Units in "
                      "inches\n Compensation off\n Non-continuous transmit mode.\n"},
        magnetic_case{"bird_one_byte", sensor_bird, {{examine(0), {"x"}}},
                      "Bird or Star detected.\n\nUnexpected Flock status record.\n"},
        magnetic_case{"bird_output_mode_0_and_errors_9_99_0",
                      sensor_bird,
                      {{examine(0), {std::string{'\x00', '\xF0'}}},
                       {examine('#'), {std::string{'\x01'}}},
                       {examine(10), {"\x09", "\x63", std::string{'\x00'}, "\x05"}},
                       {examine('$'), {std::string{'\x40', '\x00', '\x20', '\x80'}}}},
                      "Bird or Star detected.\n\nTracker status:\n Point mode selected.\n"
                      " The tracker is in run mode.\n Flow is XON.\n Factory test is not enabled.\n Sync mode "
                            "isenabled.\n Not in CRT sync mode.\n Normal address mode.\n Not in host sync mode.\n The "
                            "tracker is running.\n Tracker has been initialised.\n This is a master tracker.\n Maximum "
                            "position is 36 inches.\n The tracker is in group mode.\n\nErrors detected:\n Latest error: "
                      "Bird is not initialised\n Previous error: unkown (error code is 99)\n\nSensor status:\n "
                            "Sensor 1 is running.\n Sensor 3 found.\n Sensor 4 is powered on.\n"},
        magnetic_case{"bird_output_mode_9_is_not_named", sensor_bird,
                      {{examine(0), {std::string{'\x12', '\xD0'}}}},
                      "Bird or Star detected.\n\nTracker status:\n Point mode selected.\n" + bird_tail_no_errors
                          + "\nNo errors have been detected.\n\nSensor status:\n"},
        magnetic_case{"bird_quaternions_in_stream_mode", sensor_bird,
                      {{examine(0), {std::string{'\x0F', '\xD0'}}}, {examine(10), {std::string{'\x00'}}}},
                      "Bird or Star detected.\n\nTracker status:\n Stream mode selected.\n Quaternion outputs "
                      "selected.\n" + bird_tail_no_errors + "\nNo errors have been detected.\n\nSensor status:\n"},
        magnetic_case{"liberty_223_bytes", sensor_liberty, {{"\x1A\x0D", {liberty_record('\x07').substr(0, 223)}}},
                      "Polhemus Liberty/Patriot detected.\n\nUnexpected Liberty/Patriot status record.\n"},
        magnetic_case{"liberty_wrong_model", sensor_liberty, {{"\x1A\x0D", {"Q" + liberty_record('\x07').substr(1)}}},
                      "Polhemus Liberty/Patriot detected.\n\nUnexpected Liberty/Patriot status record.\n"},
        magnetic_case{"liberty", sensor_liberty, {{"\x1A\x0D", {liberty_record('\x05')}}},
                      "Polhemus Liberty/Patriot detected.\n\nLiberty/Patriot status:\n Ascii format\n Units in cm\n "
                      "Continuous transmit mode\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Polaris fields -------------------------------------------------------------------------------

TEST(polaris_report_fields, processor_status_and_features)
{
    // A set bit that has no text, such as 0x40, leaves the status OK, while 0x10001 sets bits 0
    // and 16 and gets a line for each.
    EXPECT_EQ(polaris_processor_status(0x80), "Polaris processor status:\n TIU not present.\n");
    EXPECT_EQ(polaris_processor_status(0x40), "Polaris processor status OK.\n");
    EXPECT_EQ(polaris_processor_status(0x10001),
              "Polaris processor status:\n EEPROM code checksum failure.\n ROM code checksum failure.\n");
    // 0x12 has bits 1 and 4 set, which answer for the second and fifth of the five features; the
    // clear bits are reported too, as not available.
    EXPECT_EQ(polaris_features(0x12), "\nPolaris supported features list:\n Active tool ports not available.\n Passive "
                                      "tool ports available.\n Multiple camera parameters not available.\n Tool-in-port "
                                      "detection from current sensing not available.\n Active wireless tool ports "
                                      "available.\n");
}

// Builds the 63 characters of an occupied tool's reply: type 8, manufacturer 12, revision 3,
// serial number 8, status 2, markers 8, part number 20 and port 2. The markers have to be eight
// hex digits, or the later fields move and the offsets used in the tests below no longer hold.
std::string tool_block(const char* markers)
{
    return std::string("0A310001") + "NDI         " + "003" + "3404C7D1" + "31" + markers + "8700339             "
           + "11";
}

TEST(polaris_report_fields, a_tool_block_reports_its_markers_and_cable)
{
    std::size_t next = 0;
    // The type 0A310001 reads as 10.1 with 3 switches and 1 LED. The marker word 40000000 sets bit
    // 30 alone, the cable break, so the marker test itself still passes.
    const wxString broken = polaris_tool_block(tool_block("40000000"), 0, true, 'A', next);
    // The block has 63 characters and next comes back as 64: the reader steps over one separator
    // too, so next can serve as the start of the following block.
    EXPECT_EQ(next, 64u);
    EXPECT_EQ(broken, " Status for Port A:\n  Tool type 10.1, with 3 switch(es) and 1 LED(s).\n  Tool manufacturer ID NDI\n"
                      "  Tool revision 003\n  Tool serial number 3404C7D1\n  Tool plugged in, initialized and "
                      "enabled.\n  All markers passed electrical current testing.\n  Break in cable/burnt out marker.\n"
                      "  Tool part number 8700339             \n  Tool-in-port switch present.\n  Tool tracking LED "
                      "present.\n");
    const wxString fine = polaris_tool_block(tool_block("00000000"), 0, true, '1', next);
    EXPECT_NE(fine.find("  All markers passed electrical current testing.\n  Marker/cable testing OK.\n"),
              wxString::npos);
    // 80000005 sets bits 0 and 2, naming markers 0 and 2, and bit 31, the short circuit. Matching
    // on into the part number line shows that no other line comes between.
    const wxString failed = polaris_tool_block(tool_block("80000005"), 0, true, '1', next);
    EXPECT_NE(failed.find("  Marker 0 failed electrical current testing.\n  Marker 2 failed electrical current "
                          "testing.\n  Short circuit in marker/cable.\n  Tool part"),
              wxString::npos);
}

TEST(polaris_report_fields, a_tool_block_cut_short_or_not_hex_gives_no_text)
{
    const std::string block = tool_block("00000000");
    std::size_t next = 0;
    // The cuts fall before and inside the type, inside the serial number and the markers, and at
    // 62, one character short of the whole block; none may give a partial text.
    for (std::size_t length : {0u, 1u, 7u, 30u, 40u, 62u})
        EXPECT_TRUE(polaris_tool_block(block.substr(0, length), 0, true, '1', next).empty()) << length;
    // Offsets 0, 2 and 6 lie in the tool type, 31 in the status and 35 in the markers, and 62 is
    // the block's last character.
    for (std::size_t at : {0u, 2u, 6u, 31u, 35u, 62u}) {
        std::string spoiled = block;
        spoiled[at] = 'Z';
        EXPECT_TRUE(polaris_tool_block(spoiled, 0, true, '1', next).empty()) << at;
    }
}

TEST(polaris_report_fields, random_cuts_and_mutations_never_read_outside_the_reply)
{
    const std::string blocks = tool_block("40000005") + "UNOCCUPIED " + tool_block("00000000");
    std::mt19937 random(4321);
    const char alphabet[] = "0123456789ABCDEFZ U\n";
    for (int run = 0; run < 3000; ++run) {
        std::string mutated = blocks;
        // The bound is drawn afresh at each check, so a run makes from one to four changes, with
        // four the rarest.
        for (int change = 0; change < 1 + static_cast<int>(random() % 4); ++change)
            mutated[random() % mutated.size()] = alphabet[random() % (sizeof alphabet - 1)];
        if (random() % 3 == 0)
            mutated.resize(random() % mutated.size());
        std::size_t next = 0;
        // The start is drawn from 0 to size + 1, so reading also begins at the end of the reply
        // and one past it, and a reply cut to nothing is tried as well.
        const wxString text = polaris_tool_block(mutated, random() % (mutated.size() + 2), random() % 2, '1', next);
        if (!text.empty()) {
            // A block that ends the reply has no separator behind it, so next may lie one past the
            // end but no further.
            EXPECT_LE(next, mutated.size() + 1);
        }
        polaris_parameter(mutated, "Cmd.VGet.Sensor.Width");
    }
}

// --- Through the position-sensor layer -------------------------------------------------------------

class recording_report final : public sensor_report_ui {
public:
    void progress_start(const wxString&, const wxString&, int) override { ++windows; }
    bool progress_update(int, const wxString&) override { return true; }
    void progress_end() override {}
    void show_report(const wxString& t, const tracker_picture& p) override
    {
        text = t;
        picture = p;
        ++shown;
    }

    wxString text;
    tracker_picture picture;
    int shown = 0, windows = 0;
};

// A Polaris report takes hundreds of exchanges: on the real clock, at a fast line speed.
class report_through_the_layer : public tracker_line_test {
protected:
    report_through_the_layer() : tracker_line_test(line_clock::real) {}

    void SetUp() override
    {
        tracker_line_test::SetUp();
        // The installed pointer is to a member of this fixture, which is why TearDown takes it
        // back.
        install_sensor_report_ui(&ui);
    }
    void TearDown() override
    {
        // The order matters: the report UI is withdrawn, then the layer is destroyed while the
        // base fixture's line still stands, and the base is torn down last. Left to its own
        // destructor, the layer would go after the base's teardown.
        install_sensor_report_ui(nullptr);
        layer.reset();
        tracker_line_test::TearDown();
    }

    // Starts the simulated tracker and writes the settings before it constructs the layer, which
    // looks for its tracker as it is made; a setting written later would not take part in the
    // detection. The reference is good until TearDown resets the layer.
    posinfo& make_layer(simulated_tracker_config config, int kind, int probe_tool)
    {
        start(config);
        res->serial_port->write(wxString(line->port_path()));
        res->pos_detect->write(static_cast<pos_detect_t>(kind));
        // The same number reads differently by family: 1 gives port 1 on the Polaris, while 0
        // gives tool 1 on the Optitrack.
        res->polaris_port->write(static_cast<polaris_port_t>(probe_tool));
        res->serial_speed->write(115200);
        layer = std::make_unique<posinfo>();
        return *layer;
    }

    posinfo& make_polaris(simulated_tracker_config config = {})
    {
        // The model and sensor size are set whatever the caller passed; a sensor of 40 by 20 keeps
        // the picture, and with it the number of exchanges, small.
        config.model = simulated_tracker_model::polaris;
        config.polaris_sensor_width = 40;
        config.polaris_sensor_height = 20;
        return make_layer(config, pos_detect_polaris, 1);
    }

    std::string sent_since(std::size_t from) const
    {
        return received(layer->port()).substr(from);
    }

    recording_report ui;
    std::unique_ptr<posinfo> layer;
};

TEST_F(report_through_the_layer, a_polaris_reports_status_features_tools_and_its_cameras)
{
    make_polaris();
    ASSERT_EQ(layer->found(), sensor_polaris);
    // Marks where the detection traffic ends, so that the checks of order below see the report's
    // commands alone.
    const std::size_t before = received(layer->port()).size();
    layer->sensor_diagnostics();
    ASSERT_EQ(ui.shown, 1);
    EXPECT_EQ(ui.text.substr(0, 40), "Polaris detected (positions on port 1).\n");
    for (const char* part : {"Polaris processor status OK.\n", "\nPolaris supported features list:\n Active tool ports "
                                                               "available.\n Passive tool ports available.\n",
                             "\nPolaris tool information:\n Status for Port 1:\n  Tool type 10.0, with 0 switch(es) "
                             "and 0 LED(s).\n  Tool manufacturer ID QUORVANE\n",
                             "\nPolaris infrared diagnostics (see images):\n"})
        EXPECT_NE(ui.text.find(part), wxString::npos) << part << "\nin\n" << ui.text;
    // The size follows from the 40 by 20 sensor: 2 * 40 + 1 = 81 across and 3 * 20 + 2 = 62 down.
    EXPECT_EQ(ui.picture.width, 81);
    EXPECT_EQ(ui.picture.height, 62);
    const std::string sent = sent_since(before);
    // Tracking is stopped before anything is asked and started again by the last command, whose
    // text "TSTART \r" is the 8 characters compared.
    EXPECT_EQ(sent.rfind("TSTOP \r", 0), 0u);
    EXPECT_EQ(sent.substr(sent.size() - 8), "TSTART \r");
    EXPECT_LT(sent.find("DSTART \r"), sent.find("VSNAP \r"));
}

struct polaris_reply_case {
    const char* name;
    const char* command;
    const char* reply;
    const char* present;  // in the text
    const char* absent;   // not in the text
};

class polaris_report_replies : public report_through_the_layer,
                               public testing::WithParamInterface<polaris_reply_case> {};

TEST_P(polaris_report_replies, change_only_their_own_step)
{
    const auto& c = GetParam();
    make_polaris();
    ASSERT_EQ(layer->found(), sensor_polaris);
    // Replaced after detection, so the layer finds its Polaris with regular replies and the report
    // is what meets the altered one.
    line->replace_reply(c.command, c.reply);
    captured_log log;
    layer->sensor_diagnostics();
    // An empty string in present or absent skips that check.
    if (*c.present) {
        EXPECT_NE(ui.text.find(c.present), wxString::npos) << ui.text;
    }
    if (*c.absent) {
        EXPECT_EQ(ui.text.find(c.absent), wxString::npos) << ui.text;
    }
    const std::string sent = received(layer->port());
    // Whatever step failed, tracking must be started again at the end, or later polling would get
    // no positions.
    EXPECT_EQ(sent.substr(sent.size() - 8), "TSTART \r");
}

// FF0A001 announces 255 handles but lists one, and that one is still reported. UNOCCUPIED keeps
// the tools heading with no port below it, while a count of 00 or one that is not hex drops the
// heading too. A refused SSTAT or DSTART loses its own section and the rest of the report goes on.
INSTANTIATE_TEST_SUITE_P(
    replies, polaris_report_replies,
    testing::Values(
        polaris_reply_case{"processor_status_error", "SSTAT 0007", "ERROR01", "Polaris supported features list",
                           "processor status"},
        polaris_reply_case{"processor_status_not_hex", "SSTAT 0007", "00G000", "Polaris supported features list",
                           "processor status"},
        polaris_reply_case{"tiu_missing", "SSTAT 0007", "000080", "Polaris processor status:\n TIU not present.\n", ""},
        polaris_reply_case{"no_handles", "PHSR ", "00", "Polaris supported features list", "Polaris tool information"},
        polaris_reply_case{"handle_count_not_hex", "PHSR ", "X1", "Polaris supported features list",
                           "Polaris tool information"},
        polaris_reply_case{"more_handles_than_listed", "PHSR ", "FF0A001", "Status for Port 1:", ""},
        polaris_reply_case{"unoccupied_handle", "PHINF 0A002F", "UNOCCUPIED", "Polaris tool information:\n",
                           "Status for Port"},
        polaris_reply_case{"diagnostics_refused", "DSTART ", "ERROR16", "Polaris tool information",
                           "infrared diagnostics"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(report_through_the_layer, samples_keep_coming_after_a_report_taken_while_polling)
{
    make_polaris();
    std::vector<std::uint64_t> times;
    struct listener {
        std::vector<std::uint64_t>* times;
        void take() { times->push_back(res->position_capture_event->read()->time); }
    } taker{&times};
    pmf_functor<listener> proc(&taker, &listener::take);
    res->position_capture_event->read(&proc);
    ASSERT_TRUE(layer->polling());
    auto poll = [this] {
        // One turn of polling: the device must have heard the whole request, the reader then gets
        // 25 ms, and writing idle_event lets the layer deliver what has come.
        line->wait_until_heard(layer->port().bytes_written, 2000);
        // The reader thread asks and reads in its own time.
        ::poll(nullptr, 0, 25);
        res->idle_event->write();
    };
    for (int i = 0; i < 3; ++i)
        poll();
    layer->sensor_diagnostics();
    EXPECT_TRUE(layer->polling());
    // Counted after the report, so that samples from before it cannot make up for missing ones.
    const std::size_t before = times.size();
    // Six turns are allowed for three samples, since a turn may pass without one; the loop ends
    // early once three are in.
    for (int i = 0; i < 6 && times.size() < before + 3; ++i)
        poll();
    EXPECT_GE(times.size(), before + 3);
    EXPECT_EQ(res->alert_string->read(), "Polaris tool OK");
    // The functor is local, so it is taken off the event before it goes out of scope.
    res->position_capture_event->remove_proc(&proc);
}

TEST_F(report_through_the_layer, a_fastrak_reports_its_status_record)
{
    simulated_tracker_config config;
    make_layer(config, pos_detect_fastrak, 0);
    ASSERT_EQ(layer->found(), sensor_fastrak);
    layer->sensor_diagnostics();
    EXPECT_EQ(ui.text, "Polhemus Fastrak detected.\n\nFastrak status:\n Station number 1\n Binary format.\n Units in "
                       "inches\n Compensation off\n Non-continuous transmit mode.\n");
    EXPECT_TRUE(ui.picture.empty());
}

TEST_F(report_through_the_layer, a_trakstar_reports_its_status_word_and_sensors)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::trakstar;
    // The second sensor has no power and gets no line: the text goes from sensor 1 to sensor 3,
    // each number staying with its place.
    config.sensors_powered = {true, false, true};
    make_layer(config, pos_detect_star, 1);
    ASSERT_EQ(layer->found(), sensor_bird);
    layer->sensor_diagnostics();
    EXPECT_TRUE(ui.text.StartsWith("Bird or Star detected.\n\nTracker status:\n Point mode selected.\n Position/angle "
                                   "outputs selected.\n The tracker is in run mode.\n"))
        << ui.text;
    EXPECT_TRUE(ui.text.EndsWith("\nNo errors have been detected.\n\nSensor status:\n Sensor 1 is running.\n Sensor 3 "
                                 "is running.\n"))
        << ui.text;
}

TEST_F(report_through_the_layer, a_liberty_reports_its_output_settings)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::liberty;
    make_layer(config, pos_detect_patriot, 0);
    ASSERT_EQ(layer->found(), sensor_liberty);
    layer->sensor_diagnostics();
    EXPECT_EQ(ui.text, "Polhemus Liberty/Patriot detected.\n\nLiberty/Patriot status:\n Binary format\n Units in cm\n "
                       "Non-continuous transmit mode\n");
}

TEST_F(report_through_the_layer, without_a_sensor_the_box_says_so_and_shows_no_picture)
{
    simulated_tracker_config config;
    make_layer(config, pos_detect_optitrack, 1);  // no Motive library here
    ASSERT_EQ(layer->found(), sensor_none);
    layer->sensor_diagnostics();
    EXPECT_EQ(ui.text, "No position sensor available.");
    EXPECT_TRUE(ui.picture.empty());
    EXPECT_EQ(ui.windows, 0);
}

TEST_F(report_through_the_layer, an_optitrack_reports_cameras_and_bodies_with_its_picture)
{
    char name[] = "/tmp/qv_report_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    // Bodies are numbered by their order in the file, so pen is tool 3; the second body has no
    // line of its own yet counts among the 3. The cameras' last figures, 6 and 5, come back as the
    // markers each can see.
    std::ofstream(folder + "/quorvane.motive") << "body probe 4 0\nbody - 3 1\nbody pen 5 -\ncamera left 64 48 6\n"
                                                  "camera right 64 48 5\n";
    res->exec_dir->write(wxString(folder));
    simulated_motive motive({}, [](int, std::uint64_t) { return simulated_pose{}; }, [this] { return now(); });
    // The library and the folder have to be in place before the layer is made, as it looks for the
    // Optitrack on construction.
    install_motive_library(&motive);
    simulated_tracker_config config;
    res->polaris_pointer->write(polaris_port_tool_3);
    make_layer(config, pos_detect_optitrack, 0);
    ASSERT_EQ(layer->found(), sensor_optitrack);
    EXPECT_EQ(layer->tools().pointer, 2);
    motive.TT_Update();
    layer->sensor_diagnostics();
    EXPECT_EQ(ui.text, "Optitrack detected (positions from tool 1), (pointer from tool 3).\n\n"
                       "System contains 2 cameras and 3 trackable rigid bodies.\n"
                       "4 (potential) markers currently visible.\n\n"
                       "Camera 0 'left' can see 6 (potential) markers.\n"
                       "Camera 1 'right' can see 5 (potential) markers.\n\n"
                       "Tool 1 'probe' with 4 markers is enabled and visible.\n"
                       "Tool 3 'pen' with 5 markers is enabled and not seen.\n"
                       "\nOptitrack infrared camera diagnostics - see images.\n");
    // Each 64 by 48 camera image is halved: 32 + 1 + 32 = 65 across and 24 down.
    EXPECT_EQ(ui.picture.width, 65);
    EXPECT_EQ(ui.picture.height, 24);
    // The layer goes first, so that its closing calls are among those checked for order and it no
    // longer uses motive, a local object. The front() below is evaluated on failure alone, when
    // the list has an entry.
    layer.reset();
    EXPECT_TRUE(motive.order_faults().empty()) << motive.order_faults().front();
    install_motive_library(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
