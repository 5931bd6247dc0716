// The whole recording road without windows: the simulated frame grabber and a simulated
// Fastrak on a pseudo-terminal following a known path, the position layer, the pairer and the
// recorder fill the frame buffer, the data set is saved and read back, and every frame keeps
// its image, time stamp and sweep, with a pose on the path at its time.
#include "acquisition/dsimagecap.h"
#include "acquisition/frame_publication.h"
#include "acquisition/qv_video_capture.h"
#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "platform/simulated_capture_device.h"
#include "positions/live_pos.h"
#include "positions/posinfo.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "segmentation/contour_object.h"

#include "captured_log.h"
#include "fake_recording_tools.h"
#include "position_layer_fixture.h"

#include <wx/filename.h>

#include <chrono>
#include <thread>

#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t step = 20 * one_ms;     // the tracker's poll period
constexpr std::uint64_t second = 1000 * one_ms;
constexpr int frame_width = 64;
constexpr int frame_height = 48;

// Moving from the start, held still from 2 s to 4 s, then moving on: linear in each phase.
simulated_pose road_path(int, std::uint64_t ticks)
{
    const double t = static_cast<double>(ticks - clock_start) / static_cast<double>(second);
    const double moving = t < 2.0 ? t : t < 4.0 ? 2.0 : t - 2.0;
    simulated_pose p;
    p.x = 5.0 + 2.0 * moving;
    p.y = -3.0 - 1.0 * moving;
    p.z = 10.0 + 0.5 * moving;
    p.azimuth = 20.0 + 10.0 * moving;
    p.elevation = 5.0 - 4.0 * moving;
    p.roll = -30.0 + 6.0 * moving;
    return p;
}

struct frame_copy {
    std::vector<std::uint8_t> image;
    std::uint64_t time;
    pose_t pose;
};

class recording_road : public position_layer {
protected:
    void SetUp() override
    {
        position_layer::SetUp();
        frame_buffer = new dynabuf;
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        install_line_codecs();
        init_object_list(res->object->current_value());
        folder = wxFileName::CreateTempFileName("qv_road");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));

        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        res->cal_date->write("12 Dec 2026");
        layer_setup setup;
        setup.path = road_path;
        make_layer(setup);
        ASSERT_EQ(res->position_source->read(), sensor_fastrak);

        simulated_capture_config grabber;
        grabber.capabilities = {{capture_format_i420, frame_width, frame_height}};
        system = std::make_shared<simulated_capture_system>(std::vector<simulated_capture_config>{grabber});
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<DSImageCap>(system, program_time));
        capture = static_cast<DSImageCap*>(backends.back().get());
        front = std::make_unique<qv_video_capture>(std::move(backends));
        ASSERT_EQ(res->vid_card_list->read()->size(), 1u);

        live_pos_hooks hooks;
        hooks.cue = [this](pairing_cue cue) { cues.push_back({cue, clock->now()}); };
        hooks.end_sweep = [this] { control->end_sweep(); };
        hooks.press_clear_tool = [this] { control->press_clear_tool(); };
        pairer = std::make_unique<live_pos>(std::move(hooks));
        control = std::make_unique<recording_control>(tools);
    }
    void TearDown() override
    {
        control.reset();
        pairer.reset();
        front.reset();
        layer.reset();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        clear_line_codec_slots();
        position_layer::TearDown();
    }

    // One poll period at a time: the reader and the tracker finish their exchange at each
    // moment the clock stops (a loaded machine only makes them take longer in real time), the
    // grabber sends what fell due, and an idle pass hands samples and frames over.
    void run_until(std::uint64_t ticks_from_start)
    {
        while (clock->now() < clock_start + ticks_from_start) {
            run_for(step);
            wait_until_grabber_sent();
            res->idle_event->write();
        }
    }
    void wait_until_grabber_sent()
    {
        if (!system->device(0).streaming())
            return;
        const std::uint64_t start = capture->grabber()->stream_start();
        const std::uint64_t now = clock->now();
        const std::uint64_t due = now < start ? 0 : (now - start) / 400'000 + 1;
        for (int i = 0; i < 5000 && system->device(0).slots_passed() < due; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    void press_record()
    {
        tools.set_down(recording_tool::record, true);
        control->record(true);
        ASSERT_TRUE(res->recording_now->read());
    }
    void release_record()
    {
        tools.set_down(recording_tool::record, false);
        control->record(false);
    }

    std::vector<frame_copy> buffered_frames() const
    {
        std::vector<frame_copy> frames;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(frame_buffer->images.size()); ++i) {
            const image_handle image = frame_buffer->imagecp(i);
            const pose_handle pose = frame_buffer->positioncp(i);
            frame_copy copy{{}, frame_buffer->timestamp(i), pose ? *pose.pose() : pose_t{}};
            if (image)
                copy.image.assign(image.image(), image.image() + image.image_size());
            frames.push_back(std::move(copy));
        }
        return frames;
    }

    // Saves the data set, empties the buffer and reads the data set back.
    void save_and_read_back(const wxString& name)
    {
        const wxString path = wxFileName(folder, name + ".qv").GetFullPath();
        res->ascii_filename->write(wxFileName(path));
        res->bin_im_filename->write(name + ".qvi");
        ASSERT_TRUE(try_write_quorvane_file(path));
        clear_data();
        res->buf_frames->write(0);
        ASSERT_EQ(frame_buffer->images.size(), 0u);
        ASSERT_TRUE(try_read_quorvane_file(path));
    }

    static void expect_on_path(const frame_copy& frame)
    {
        const simulated_pose want = road_path(0, frame.time);
        EXPECT_NEAR(frame.pose.x, want.x, 0.02) << frame.time;
        EXPECT_NEAR(frame.pose.y, want.y, 0.02) << frame.time;
        EXPECT_NEAR(frame.pose.z, want.z, 0.02) << frame.time;
        EXPECT_NEAR(frame.pose.azimuth, want.azimuth, 0.2) << frame.time;
        EXPECT_NEAR(frame.pose.elevation, want.elevation, 0.2) << frame.time;
        EXPECT_NEAR(frame.pose.roll, want.roll, 0.2) << frame.time;
    }

    void expect_read_back_as_recorded(const std::vector<frame_copy>& recorded, const std::vector<std::int32_t>& sweeps)
    {
        const std::vector<frame_copy> read = buffered_frames();
        ASSERT_EQ(read.size(), recorded.size());
        EXPECT_EQ(res->buf_frames->read(), static_cast<std::int32_t>(recorded.size()));
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].time, recorded[i].time) << i;
            EXPECT_EQ(read[i].image, recorded[i].image) << i;
            expect_on_path(read[i]);
        }
        std::vector<std::int32_t> ends;
        for (const sweep_record& s : res->sweeps->read()->sweeps)
            ends.push_back(s.last_frame);
        EXPECT_EQ(ends, sweeps);
    }

    std::shared_ptr<simulated_capture_system> system;
    DSImageCap* capture = nullptr;
    std::unique_ptr<qv_video_capture> front;
    std::unique_ptr<live_pos> pairer;
    fake_tools tools;
    std::unique_ptr<recording_control> control;
    std::vector<std::pair<pairing_cue, std::uint64_t>> cues;
    wxString folder;
};

TEST_F(recording_road, full_speed_then_gated_recordings_are_saved_and_read_back_as_recorded)
{
    res->vid_rate->write(0);
    run_until(200 * one_ms);
    press_record();
    run_until(1800 * one_ms);
    release_record();
    const std::vector<frame_copy> full_speed = buffered_frames();
    // 25 frames a second for 1.6 s, less the frames still waiting for their group delay.
    ASSERT_GE(full_speed.size(), 35u);
    EXPECT_LE(full_speed.size(), 41u);
    for (const frame_copy& frame : full_speed) {
        EXPECT_EQ(frame.image.size(), static_cast<std::size_t>(frame_width * frame_height));
        expect_on_path(frame);
    }
    for (std::size_t i = 1; i < full_speed.size(); ++i)
        EXPECT_EQ(full_speed[i].time - full_speed[i - 1].time, 400'000u) << "no frame is missed";
    save_and_read_back("full_speed");
    expect_read_back_as_recorded(full_speed, {static_cast<std::int32_t>(full_speed.size() - 1)});

    // Gated: the probe held still from 2 s arms nothing until the ready cue and the first move at 4 s.
    clear_data();
    res->buf_frames->write(0);
    res->vid_rate->write(-1);
    run_until(2100 * one_ms);
    press_record();
    run_until(5000 * one_ms);
    release_record();
    const std::vector<frame_copy> gated = buffered_frames();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].first, pairing_cue::ready);
    EXPECT_GE(cues[0].second, clock_start + 3100 * one_ms) << "1.001 s after recording began while still";
    ASSERT_GE(gated.size(), 15u);
    for (const frame_copy& frame : gated) {
        EXPECT_GT(frame.time, clock_start + 4 * second) << "nothing is kept before the ready cue and the move";
        expect_on_path(frame);
    }
    save_and_read_back("gated");
    expect_read_back_as_recorded(gated, {static_cast<std::int32_t>(gated.size() - 1)});
}

// The tracker is pulled out mid-recording and plugged in again: the frames recorded stay and
// are saved with their poses, and recording goes on once the port is back.
TEST_F(recording_road, a_tracker_pulled_out_mid_recording_keeps_the_frames_and_records_again_when_it_returns)
{
    // The port is named by a link, as the system names a USB adapter.
    char name[] = "/tmp/qv_road_port_XXXXXX";
    const std::string ports = ::mkdtemp(name);
    const std::string link = ports + "/ttyUSB0";
    ASSERT_EQ(::symlink(line->port_path().c_str(), link.c_str()), 0);
    res->serial_port->write(wxString(link));
    ASSERT_EQ(res->position_source->read(), sensor_fastrak);

    res->vid_rate->write(0);
    run_until(200 * one_ms);
    press_record();
    run_until(1000 * one_ms);
    const std::size_t before_pull = buffered_frames().size();
    ASSERT_GE(before_pull, 10u);

    captured_log log;
    line.reset();
    ::unlink(link.c_str());
    const wxString lost_text = wxString::Format("the tracker on %s was disconnected", link);
    for (int pass = 0; pass < 400 && res->alert_string->read() != lost_text; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        run_until(clock->now() - clock_start + step);
    }
    ASSERT_EQ(res->alert_string->read(), lost_text);
    EXPECT_FALSE(res->recording_now->read()) << "the recording stops as a stop of imaging stops it";
    EXPECT_FALSE(tools.is_down(recording_tool::record));
    // The device stays away a while: the frames stay, nothing is recorded, nothing is shown in a box.
    run_until(clock->now() - clock_start + 1000 * one_ms);
    const std::vector<frame_copy> kept = buffered_frames();
    EXPECT_GE(kept.size(), before_pull);
    for (const frame_copy& frame : kept)
        expect_on_path(frame);
    EXPECT_EQ(log.count(wxLOG_Error) + log.count(wxLOG_Warning), 0u);
    ASSERT_FALSE(res->sweeps->read()->sweeps.empty());
    save_and_read_back("pulled_out");
    expect_read_back_as_recorded(kept, {static_cast<std::int32_t>(kept.size() - 1)});

    // Plugged in again: the port is probed and a new recording is made from it.
    plug_in_again(simulated_tracker_config{}, road_path);
    ASSERT_EQ(::symlink(line->port_path().c_str(), link.c_str()), 0);
    run_until(clock->now() - clock_start + 600 * one_ms);
    EXPECT_EQ(res->position_source->read(), sensor_fastrak);
    EXPECT_EQ(res->alert_string->read(), "Fastrak successfully initialised");
    clear_data();
    res->buf_frames->write(0);
    const std::uint64_t replugged = clock->now();
    press_record();
    run_until(clock->now() - clock_start + 1000 * one_ms);
    release_record();
    const std::vector<frame_copy> again = buffered_frames();
    ASSERT_GE(again.size(), 15u);
    for (const frame_copy& frame : again) {
        EXPECT_GT(frame.time, replugged);
        expect_on_path(frame);
    }
    save_and_read_back("plugged_in_again");
    expect_read_back_as_recorded(again, {static_cast<std::int32_t>(again.size() - 1)});
    ::unlink(link.c_str());
    ::rmdir(ports.c_str());
}

} // namespace
