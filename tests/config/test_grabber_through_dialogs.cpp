// A new user's road with the simulated frame grabber: the source is chosen and the crop set in
// the image configuration dialog of the real main frame, and the live frames then have that
// size and show the simulator's pattern from that offset.
#include "acquisition/dsimagecap.h"
#include "acquisition/frame_publication.h"
#include "acquisition/qv_video_capture.h"
#include "acquisition/vid_stat.h"
#include "config_dialog_fixture.h"
#include "platform/simulated_capture_device.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <wx/choice.h>
#include <wx/slider.h>

#include <chrono>
#include <thread>

namespace {

constexpr std::uint64_t period = 400'000;  // 25 frames per second

class frame_checker final : public base_functor {
public:
    void operator()() override
    {
        const vid_stat_t* record = res->video_capture_event->read();
        if (!record || !record->valid)
            return;
        ++frames;
        width = record->width;
        height = record->height;
        const std::uint8_t* image = record->frame.image();
        first_pixel = image[0];
        // The pattern moves by one per frame: compare each pixel with the first.
        wrong = 0;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                wrong += static_cast<std::uint8_t>(image[r * width + c] - image[0]) !=
                         static_cast<std::uint8_t>(c + 2 * r);
    }
    int frames = 0, width = 0, height = 0, wrong = 0;
    std::uint8_t first_pixel = 0;
};

TEST(grabber_through_dialogs, the_chosen_source_delivers_frames_of_the_crop_set_in_the_dialog)
{
    qv_test::frame_fixture fixture;
    // The program probes its image sources before it builds the main window.
    simulated_capture_config grabber;
    grabber.name = "Simulated grabber";
    grabber.capabilities = {{capture_format_i420, 160, 120}};
    auto system = std::make_shared<simulated_capture_system>(std::vector<simulated_capture_config>{grabber});
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    std::vector<std::unique_ptr<image_source_backend>> backends;
    backends.push_back(std::make_unique<DSImageCap>(system, program_time));
    auto* capture = static_cast<DSImageCap*>(backends.back().get());
    auto front = std::make_unique<qv_video_capture>(std::move(backends));
    fixture.build_frame();
    config_controls& c = *current_config_controls();

    ASSERT_EQ(c.video_card->GetCount(), 1u);
    EXPECT_EQ(c.video_card->GetString(0), "Simulated grabber");
    choose_image_source(0);
    EXPECT_EQ(res->max_video_width->read(), 160);
    EXPECT_EQ(c.video_width->GetMax(), 160);

    const auto move = [](wxSlider* slider, int position) {
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    };
    move(c.video_width, 100);
    move(c.video_height, 60);
    move(c.video_xoffset, 30);
    move(c.video_yoffset, 40);
    EXPECT_EQ(res->buf_width->read(), 100);
    EXPECT_EQ(res->vid_ypos->read(), 40);

    frame_checker live;
    res->video_capture_event->add_proc(&live);
    simulated_capture_device& device = system->device(0);
    for (int i = 0; i < 12; ++i) {
        fixture.clock_source->advance(period);
        const std::uint64_t start = capture->grabber()->stream_start();
        const std::uint64_t now = fixture.clock_source->now();
        const std::uint64_t due = now < start ? 0 : (now - start) / period + 1;
        for (int wait = 0; wait < 5000 && device.slots_passed() < due; ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int pass = 0; pass < 3; ++pass)
            res->idle_event->write();
    }
    device.set_stalled(true);
    fixture.clock_source->advance(3 * period);
    for (int pass = 0; pass < 10; ++pass)
        res->idle_event->write();
    res->video_capture_event->remove_proc(&live);

    ASSERT_GT(live.frames, 0);
    EXPECT_EQ(live.width, 100);
    EXPECT_EQ(live.height, 60);
    EXPECT_EQ(live.wrong, 0);
    // The first pixel is the simulator's pixel (30, 40) of some frame n: 30 + 80 + n.
    EXPECT_LT(static_cast<std::uint8_t>(live.first_pixel - (30 + 2 * 40)), 64);
    fixture.destroy_frame();
    front.reset();
}

} // namespace
