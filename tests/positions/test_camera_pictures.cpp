// The trackers' camera pictures: the Polaris snapshot read through the real serial port from
// the simulated Polaris, and the Optitrack cameras from the simulated Motive API; sizes,
// colours, cancelling part-way and replies that cannot be used.
#include "platform/simulated_motive.h"
#include "positions/camera_pictures.h"
#include "positions/sensor_report_ui.h"

#include "captured_log.h"
#include "tracker_line_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// A progress window that the user cancels after `allowed` updates (-1: never).
class recording_ui final : public sensor_report_ui {
public:
    void progress_start(const wxString& t, const wxString& message, int max) override
    {
        title = t;
        first_message = message;
        maximum = max;
        ++opened;
    }
    // The current call is counted before the comparison: with allowed at 15, calls 1 to 15 return
    // true and the 16th false. The count never shrinks, so a cancel also holds for later calls.
    bool progress_update(int value, const wxString& message) override
    {
        values.push_back(value);
        last_message = message;
        return allowed < 0 || static_cast<int>(values.size()) <= allowed;
    }
    void progress_end() override { ++closed; }
    void show_report(const wxString&, const tracker_picture&) override {}

    int allowed = -1;
    wxString title, first_message, last_message;
    int maximum = 0, opened = 0, closed = 0;
    std::vector<int> values;
};

bool pixel_is(const tracker_picture& picture, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::uint8_t* p = picture.at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

// The step is the length divided by the limit, rounded up: 1280 / 500 gives 3, 500 / 500 stays 1
// and 501 / 500 already needs 2, since at step 1 it would exceed the limit by one.
TEST(decimation, keeps_rows_within_the_port_buffer_and_requests_within_bounds)
{
    EXPECT_EQ(decimation_step(1280, 500), 3);
    EXPECT_EQ(decimation_step(1024, 250), 5);
    EXPECT_EQ(decimation_step(500, 500), 1);
    EXPECT_EQ(decimation_step(501, 500), 2);
    EXPECT_EQ(decimation_step(1, 250), 1);
}

// --- Polaris ------------------------------------------------------------------------------------

// Over a thousand rows at the unit's fastest line speed, on the real clock (seconds).
class polaris_pictures : public tracker_line_test {
protected:
    polaris_pictures() : tracker_line_test(line_clock::real) {}

    static constexpr int line_speed = 1228739;

    // The port opens after start because its path comes from the running line. The model is set
    // here whatever the caller's config says, so callers change just sizes and replies.
    tracker_picture fetch(simulated_tracker_config config = {})
    {
        config.model = simulated_tracker_model::polaris;
        start(config);
        EXPECT_TRUE(port.open_port(wxString(line->port_path())));
        port.set_params(line_speed, 8, 0, false, false);
        return polaris_camera_images(polaris_serial_queries(port), ui);
    }

    // The search is case-sensitive and includes the space, so the SET Cmd.VGet commands that
    // prepare the rows are not counted.
    std::size_t row_requests() const
    {
        const std::string sent = received(port);
        std::size_t count = 0;
        for (std::size_t at = sent.find("VGET "); at != std::string::npos; at = sent.find("VGET ", at + 1))
            ++count;
        return count;
    }

    void TearDown() override
    {
        port.close_port();
        tracker_line_test::TearDown();
    }

    serial_t port;
    recording_ui ui;
};

// Width: 1280 at stride 3 gives 426 whole samples, the last at 425 * 3 = 1275, hence End X; two
// sensors and a separator column make 2 * 426 + 1 = 853. Height: 1024 at step 5 gives 204 rows;
// three frames and two separator rows make 3 * 204 + 2 = 614. Requests: 3 frames * 2 sensors * 204
// rows = 1224.
TEST_F(polaris_pictures, a_1280_by_1024_sensor_gives_853_by_614_in_1224_row_requests)
{
    const tracker_picture picture = fetch();
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width, 853);
    EXPECT_EQ(picture.height, 614);
    EXPECT_EQ(row_requests(), 1224u);
    EXPECT_EQ(ui.title, "Polaris sensor report");
    EXPECT_EQ(ui.first_message, "Currently retrieving images from Polaris");
    EXPECT_EQ(ui.maximum, 6 * 204);
    EXPECT_EQ(ui.closed, 1);
    const std::string sent = received(port);
    // Checks that each command was sent, not their order. The VGET entry asks for the last row:
    // 03f7 is 203 * 5 = 1015 in hex, followed by sensor 01 and frame 02.
    for (const char* command : {"SET Cmd.VSnap.Illuminated Frame=1\r", "SET Cmd.VSnap.Background Frame=1\r",
                                "DSTOP \r", "DSTART \r", "VSNAP \r", "SET Cmd.VGet.Threshold.Shutter Time=768\r",
                                "SET Cmd.VGet.Start X=0\r", "SET Cmd.VGet.End X=1275\r", "SET Cmd.VGet.Stride=3\r",
                                "SET Cmd.VGet.Color Depth=8\r", "SET Cmd.VGet.Sample Option=2\r", "VGET 03f70102\r"})
        EXPECT_NE(sent.find(command), std::string::npos) << command;
}

TEST_F(polaris_pictures, samples_are_coloured_by_their_frame_thresholds)
{
    simulated_tracker_config config;
    config.polaris_sensor_width = 500;
    config.polaris_sensor_height = 250;
    const tracker_picture picture = fetch(config);
    ASSERT_EQ(picture.width, 1001);
    ASSERT_EQ(picture.height, 752);
    // Thresholds of the simulated unit: trigger 151, 152, 153 for frames 0, 1, 2; background 60.
    for (int f = 0; f < 3; ++f)
        for (int s = 0; s < 2; ++s)
            for (int k : {0, 7, 249})
                for (int x : {0, 13, 260, 499}) {
                    const std::uint8_t v = simulated_polaris_sample(f, s, k, x);
                    // At this size both steps are 1, so a pixel is one sample. Each sensor takes
                    // 500 columns and a separator, each frame 250 rows and a separator: sample 13
                    // of row 7, sensor 1, frame 2 lies at (501 + 13, 502 + 7).
                    const int px = s * 501 + x, py = f * 251 + k;
                    // Above the trigger a sample keeps its value in red alone, above the
                    // background in green alone, otherwise in all three as grey. The trigger rises
                    // with the frame: 152 is red in frame 0 but green in frame 1, so a threshold
                    // taken from the wrong frame can show.
                    if (v > 151 + f)
                        EXPECT_TRUE(pixel_is(picture, px, py, v, 0, 0)) << f << s << k << x;
                    else if (v > 60)
                        EXPECT_TRUE(pixel_is(picture, px, py, 0, v, 0)) << f << s << k << x;
                    else
                        EXPECT_TRUE(pixel_is(picture, px, py, v, v, v)) << f << s << k << x;
                }
    // Separators: the middle column and the rows between the frames.
    EXPECT_TRUE(pixel_is(picture, 500, 10, 224, 224, 224));
    EXPECT_TRUE(pixel_is(picture, 10, 250, 224, 224, 224));
    EXPECT_TRUE(pixel_is(picture, 900, 501, 224, 224, 224));
}

// The full picture takes 3 * 2 * 10 = 60 rows. The update comes before each request, so 15 true
// answers give 15 requests: the ten rows of frame 0's left sensor, then rows 0 to 4 of its right
// one. After the cancel the updates go on, without requests.
TEST_F(polaris_pictures, a_cancel_part_way_keeps_what_was_fetched_and_leaves_the_rest_grey)
{
    simulated_tracker_config config;
    config.polaris_sensor_width = 40;
    config.polaris_sensor_height = 10;
    ui.allowed = 15;
    const tracker_picture picture = fetch(config);
    ASSERT_EQ(picture.width, 81);
    ASSERT_EQ(picture.height, 32);
    EXPECT_EQ(row_requests(), 15u);
    EXPECT_EQ(ui.values.size(), 60u);  // the window still counts every row
    const std::uint8_t v = simulated_polaris_sample(0, 1, 4, 20);
    // This holds for any fetched value, even 224: that lies above the trigger and would be drawn
    // as (224, 0, 0), not as grey.
    EXPECT_FALSE(pixel_is(picture, 41 + 20, 4, 224, 224, 224)) << int(v);
    for (int x : {0, 20, 39})
        EXPECT_TRUE(pixel_is(picture, 41 + x, 5, 224, 224, 224));  // frame 0, right sensor, row 5: not fetched
    EXPECT_TRUE(pixel_is(picture, 3, 11 + 2, 224, 224, 224));     // frame 1: not fetched
}

struct unusable_case {
    const char* name;
    const char* command;
    const char* reply;
    bool logged;
};

class unusable_snapshot : public polaris_pictures, public testing::WithParamInterface<unusable_case> {};

TEST_P(unusable_snapshot, gives_an_empty_picture_and_no_row_request)
{
    simulated_tracker_config config;
    config.polaris_replies[GetParam().command] = GetParam().reply;
    captured_log log;
    EXPECT_TRUE(fetch(config).empty());
    EXPECT_EQ(row_requests(), 0u);
    EXPECT_EQ(ui.opened, 0);
    EXPECT_EQ(log.count(wxLOG_Error) > 0, GetParam().logged);
}

// An error is logged for an ERROR reply and for a parameter without a valid number under the key
// asked for. A snapshot reply that cannot be decoded or has the wrong number of frames or sensors,
// and a number that is no usable size, are refused silently.
INSTANTIATE_TEST_SUITE_P(
    replies, unusable_snapshot,
    testing::Values(unusable_case{"two_snapshot_frames", "VSNAP ", "0000000002020000000100000000020000000003", false},
                    unusable_case{"one_sensor", "VSNAP ", "0000000003010000000100000000020000000003", false},
                    unusable_case{"snapshot_truncated_at_a_shutter", "VSNAP ", "00000000030200000001000000000200", false},
                    unusable_case{"snapshot_frames_not_hex", "VSNAP ", "00000000G30200000001000000000200000000030", false},
                    unusable_case{"snapshot_refused", "VSNAP ", "ERROR16", true},
                    unusable_case{"diagnostics_refused", "DSTART ", "ERROR16", true},
                    unusable_case{"width_not_a_number", "GET Cmd.VGet.Sensor.Width", "Cmd.VGet.Sensor.Width=12x4", true},
                    unusable_case{"width_of_another_key", "GET Cmd.VGet.Sensor.Width", "Cmd.VGet.Sensor.Height=500", true},
                    unusable_case{"huge_width", "GET Cmd.VGet.Sensor.Width", "Cmd.VGet.Sensor.Width=99999999", false},
                    unusable_case{"zero_height", "GET Cmd.VGet.Sensor.Height", "Cmd.VGet.Sensor.Height=0", false},
                    unusable_case{"trigger_empty", "GET Cmd.VGet.Threshold.Trigger", "Cmd.VGet.Threshold.Trigger=", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(polaris_pictures, a_row_whose_count_differs_is_skipped_and_an_error_row_ends_the_picture)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::polaris;
    config.polaris_sensor_width = 40;
    config.polaris_sensor_height = 10;
    start(config);
    ASSERT_TRUE(port.open_port(wxString(line->port_path())));
    port.set_params(line_speed, 8, 0, false, false);
    polaris_query_link link = polaris_serial_queries(port);
    // Copied out before link.record is replaced: the replacement calls this copy, whereas calling
    // link.record there would call itself without end.
    const auto serial_record = link.record;
    std::string error_at;
    // Capturing error_at by reference lets the test choose the failing row later, after the same
    // link has fetched a first picture.
    link.record = [&](const std::string& command, unsigned length, std::uint64_t timeout) {
        std::string row = serial_record(command, length, timeout);
        if (command == "VGET 00050000\r")
            row[2] = static_cast<char>(row[2] + 1);
        if (command == error_at)
            row = "ERROR01";
        return row;
    };
    const tracker_picture picture = polaris_camera_images(link, ui);
    ASSERT_EQ(picture.width, 81);
    // All 3 * 2 * 10 rows were asked for once: the row with the wrong count is not asked for again
    // and does not end the fetch.
    EXPECT_EQ(row_requests(), 60u);
    EXPECT_TRUE(pixel_is(picture, 5, 5, 224, 224, 224));
    EXPECT_FALSE(pixel_is(picture, 5, 4, 224, 224, 224));

    // Row 2 of frame 0's right sensor, the 13th request. Unlike a cancel, an error discards the 12
    // rows already fetched.
    error_at = "VGET 00020100\r";
    captured_log log;
    EXPECT_TRUE(polaris_camera_images(link, ui).empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "VGET"));
    EXPECT_EQ(ui.closed, 2);
}

// --- Optitrack ----------------------------------------------------------------------------------

class optitrack_pictures : public testing::Test {
protected:
    tracker_picture fetch(const std::string& profile)
    {
        char name[] = "/tmp/qv_cameras_XXXXXX";
        const std::string folder = ::mkdtemp(name);
        const std::string path = folder + "/quorvane.motive";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the profile is loaded.
        std::ofstream(path) << profile;
        motive.TT_Initialize();
        motive.TT_LoadProfile(path);
        std::filesystem::remove_all(folder);
        return optitrack_camera_images(motive, ui);
    }

    simulated_motive motive{{}, [](int, std::uint64_t) { return simulated_pose{}; }, [] { return std::uint64_t{0}; }};
    recording_ui ui;
};

// The grey expected in a half-size tile: the mean of a 2 by 2 block of the frame, rounded down.
// Tile pixel (123, 45) averages columns 246 and 247 of rows 90 and 91.
std::uint8_t tile_grey(int camera, int x, int y)
{
    int sum = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            sum += simulated_motive::frame_pixel(camera, 2 * x + dx, 2 * y + dy);
    return static_cast<std::uint8_t>(sum / 4);
}

// Tiles are 320 by 240 with one pixel between them: 3 * 320 + 2 = 962 columns and 2 * 240 + 1 =
// 481 rows. The fourth camera starts the second row at (0, 241); the two places after it stay
// grey.
TEST_F(optitrack_pictures, four_cameras_tile_three_to_a_row)
{
    std::string profile;
    for (int c = 0; c < 4; ++c)
        profile += "camera cam" + std::to_string(c) + " 640 480 3\n";
    const tracker_picture picture = fetch(profile);
    ASSERT_EQ(picture.width, 962);
    ASSERT_EQ(picture.height, 481);
    EXPECT_EQ(ui.title, "Optitrack camera frames");
    EXPECT_EQ(ui.first_message, "Currently retrieving images from Optitrack cameras");
    EXPECT_EQ(ui.maximum, 4);
    EXPECT_EQ(ui.last_message, "Currently retrieving image 4 from Optitrack Camera");
    for (int camera = 0; camera < 4; ++camera)
        for (auto [x, y] : {std::pair{0, 0}, {123, 45}, {319, 239}}) {
            const std::uint8_t g = tile_grey(camera, x, y);
            EXPECT_TRUE(pixel_is(picture, (camera % 3) * 321 + x, (camera / 3) * 241 + y, g, g, g)) << camera;
        }
    EXPECT_TRUE(pixel_is(picture, 320, 10, 200, 200, 200));  // between tiles
    EXPECT_TRUE(pixel_is(picture, 321 + 5, 241 + 5, 200, 200, 200));  // no fifth camera
    EXPECT_TRUE(pixel_is(picture, 961, 480, 200, 200, 200));
    EXPECT_TRUE(motive.order_faults().empty());
}

TEST_F(optitrack_pictures, one_camera_has_no_border)
{
    const tracker_picture picture = fetch("camera only 640 480 0\n");
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
}

// Cameras b and c stay grey for different reasons: b is asked and has no frame, while for c the
// third update answers false before it is asked. Hence two calls of TT_CameraFrameBuffer.
TEST_F(optitrack_pictures, a_camera_without_a_frame_or_after_a_cancel_stays_grey)
{
    ui.allowed = 2;
    const tracker_picture picture = fetch("camera a 64 48 0\ncamera b 64 48 0 noframe\ncamera c 64 48 0\n");
    ASSERT_EQ(picture.width, 3 * 33 - 1);
    const std::uint8_t g = tile_grey(0, 3, 3);
    EXPECT_TRUE(pixel_is(picture, 3, 3, g, g, g));
    EXPECT_TRUE(pixel_is(picture, 33 + 3, 3, 200, 200, 200));
    EXPECT_TRUE(pixel_is(picture, 66 + 3, 3, 200, 200, 200));
    EXPECT_EQ(motive.calls("TT_CameraFrameBuffer"), 2);
}

// Halving a camera one pixel wide leaves 1 / 2 = 0 columns, so there is nothing to draw. The
// opened count adds up over the three fetches, so the one check at the end covers them all.
TEST_F(optitrack_pictures, no_cameras_or_impossible_sizes_give_no_picture)
{
    EXPECT_TRUE(fetch("body a 3 0\n").empty());
    EXPECT_TRUE(fetch("camera huge 100000 480 0\n").empty());
    EXPECT_TRUE(fetch("camera thin 1 480 0\n").empty());
    EXPECT_EQ(ui.opened, 0);
}

}  // namespace
