// The frame grabber's device path: probing and listing, size clamping, devices without a
// video output, TV standard, crossbar ports and their fallback, Doppler rebuilds, property
// pages, rate cap, and the state machine around start and stop.
#include "acquisition/capture_settings_choice.h"
#include "acquisition/dsimagecap.h"
#include "acquisition_test_support.h"
#include "platform/simulated_capture_device.h"

namespace {

// Sets just the name and leaves the other fields at their defaults, which the tests lean on: an
// unmodified device offers composite and S-Video on its crossbar and connects when probed. A test
// then changes the one field it is about.
simulated_capture_config device_named(const char* name)
{
    simulated_capture_config config;
    config.name = name;
    return config;
}

// Holds one simulated system and the grabber built on it. Tests act mostly by writing resources in
// res, to which the grabber reacts within the write, so the result can be checked on the next line
// without any call in between.
class grabber_test : public acquisition_test {
protected:
    // Destroys the grabber first, while the simulated system and the base fixture it works with
    // still exist.
    ~grabber_test() override { grabber.reset(); }

    // The position of a configuration in the vector is the index later given to system->device().
    // The return value is that of construct_DSImageCap alone; the resources are published
    // afterwards even when construction fails, so a test can check what an empty system leaves in
    // them.
    bool build(std::vector<simulated_capture_config> devices)
    {
        system = std::make_shared<simulated_capture_system>(std::move(devices));
        grabber = std::make_unique<DSImageCap>(system, program_time);
        const bool built = grabber->construct_DSImageCap();
        grabber->update_video_resources();
        return built;
    }

    // Reads the names from the published resource rather than from the grabber, so a device that
    // was found but not published would be noticed.
    std::vector<wxString> listed()
    {
        std::vector<wxString> names;
        for (const auto& entry : *res->vid_card_list->read())
            names.push_back(entry.name);
        return names;
    }

    std::shared_ptr<simulated_capture_system> system;
    std::unique_ptr<DSImageCap> grabber;
};

TEST_F(grabber_test, no_device_lists_nothing_and_says_nothing)
{
    log_catcher log;
    EXPECT_FALSE(build({}));
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(log.count(wxLOG_Warning) + log.count(wxLOG_Error), 0);
    EXPECT_EQ(grabber->state(), 1);
    // These three calls have no expectation of their own: in state 1, with no device to work on,
    // they just have to return without crashing.
    grabber->StartGrabber();
    grabber->grab_frame();
    grabber->StopGrabber();
}

TEST_F(grabber_test, only_devices_that_open_and_connect_while_probing_are_listed_quietly)
{
    simulated_capture_config refuses_connection = device_named("Second");
    refuses_connection.fail_connect = true;
    simulated_capture_config refuses_opening = device_named("Third");
    refuses_opening.fail_open = true;
    log_catcher log;
    EXPECT_TRUE(build({device_named("First"), refuses_connection, refuses_opening, device_named("Fourth")}));
    EXPECT_EQ(listed(), (std::vector<wxString>{"First", "Fourth"}));
    // List entries and system devices are numbered separately. With the second and third device
    // dropped, entry 1 of the list ("Fourth") is device 3 of the system, and positions holds that
    // mapping.
    EXPECT_EQ(grabber->devices().positions, (std::vector<int>{0, 3}));
    EXPECT_EQ(log.count(wxLOG_Warning), 0) << "probing reports nothing";
    EXPECT_EQ(grabber->state(), 3) << "the selected device stays connected";
}

TEST_F(grabber_test, the_image_size_is_reduced_to_the_negotiated_size)
{
    simulated_capture_config small = device_named("Small");
    // A single capability leaves the negotiation no choice, so 640 x 480 has to show up in the
    // buffer size, in the published maximum and in the layout of the ring.
    small.capabilities = {{capture_format_yuy2, 640, 480}};
    ASSERT_TRUE(build({small}));
    EXPECT_EQ(res->buf_width->read(), 640);
    EXPECT_EQ(res->buf_height->read(), 480);
    EXPECT_EQ(res->max_video_width->read(), 640);
    EXPECT_EQ(res->max_video_height->read(), 480);
    const dsi_frame_layout layout = grabber->ring()->layout();
    EXPECT_EQ(layout.source_width, 640);
    EXPECT_EQ(layout.crop_width, 640);
}

TEST_F(grabber_test, a_device_without_video_output_is_listed_but_never_streams)
{
    simulated_capture_config other = device_named("Other media");
    other.pin = capture_pin_kind::other_media;
    ASSERT_TRUE(build({other}));
    EXPECT_EQ(listed(), (std::vector<wxString>{"Other media"}));
    // With no video format negotiated, both capture dimensions are 2048, and the device rests in
    // state 2 instead of the state 3 of a connected one.
    EXPECT_EQ(grabber->capture_width(), 2048);
    EXPECT_EQ(grabber->capture_height(), 2048);
    EXPECT_EQ(grabber->state(), 2);
    log_catcher log;
    grabber->StartGrabber();
    EXPECT_EQ(log.count(wxLOG_Warning, "Unable to start streaming video.\nPlease check a video source has been connected."), 1);
    // Zero runs shows that the start was refused before the device was asked, unlike a device that
    // refuses to run by itself.
    EXPECT_EQ(system->device(0).runs(), 0);
}

TEST_F(grabber_test, tv_standard_choice_and_its_publication)
{
    simulated_capture_config pal_b = device_named("PAL B only");
    // With a single supported format, the standard picked during the build must be PAL B.
    pal_b.tv_formats = tv_format_pal_b;
    ASSERT_TRUE(build({pal_b}));
    EXPECT_TRUE(grabber->standard_ok());
    EXPECT_EQ(system->device(0).tv_format(), tv_format_pal_b);
    EXPECT_TRUE(res->vid_stan_ctrl_working->read());

    // NTSC lies outside what the device supports, so the working flag must drop. Going back to a
    // PAL standard must raise it again without a rebuild.
    res->video_standard->write(video_standard_ntsc);
    EXPECT_FALSE(grabber->standard_ok());
    EXPECT_FALSE(res->vid_stan_ctrl_working->read());
    res->video_standard->write(video_standard_pal_4_3);
    EXPECT_TRUE(res->vid_stan_ctrl_working->read());
}

// A missing decoder clears the standard flag and a missing crossbar gives an empty port set, but
// neither keeps the device from reaching state 3.
TEST_F(grabber_test, a_device_without_decoder_works_without_standard)
{
    simulated_capture_config bare = device_named("No decoder");
    bare.has_decoder = false;
    bare.has_crossbar = false;
    ASSERT_TRUE(build({bare}));
    EXPECT_FALSE(res->vid_stan_ctrl_working->read());
    EXPECT_EQ(res->vid_ports_available->read(), 0);
    EXPECT_EQ(grabber->state(), 3);
}

TEST_F(grabber_test, ports_found_on_the_crossbar_are_published_and_composite_is_routed_last)
{
    simulated_capture_config composite_only = device_named("Composite");
    composite_only.crossbar_inputs = {connector_composite};
    ASSERT_TRUE(build({device_named("Both"), composite_only}));
    EXPECT_EQ(res->vid_ports_available->read(), port_composite | port_svideo);
    // Both ports are tried while probing the crossbar, and the last one tried stays routed. That
    // is why composite is the active input although S-Video was found too.
    EXPECT_EQ(system->device(0).routed_input(), connector_composite);
    res->vid_card->write(1);
    EXPECT_EQ(res->vid_ports_available->read(), port_composite);
}

// One switch from a first device with both ports to a second with second_inputs. port_after is the
// value expected in the vid_port resource afterwards, and routed the connector expected on the
// second device's crossbar; they use different constants for the same input.
struct fallback_case {
    const char* name;
    std::vector<int> second_inputs;
    std::int32_t chosen_port;
    std::int32_t port_after;
    int routed;
};

TEST_F(grabber_test, switching_to_a_device_without_the_chosen_port_falls_back)
{
    const fallback_case cases[] = {
        {"S-Video chosen, second has composite only", {connector_composite}, port_svideo, port_composite, connector_composite},
        {"composite chosen, second has S-Video only", {connector_svideo}, port_composite, port_svideo, connector_svideo},
        {"S-Video chosen and present", {connector_composite, connector_svideo}, port_svideo, port_svideo, connector_svideo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simulated_capture_config first = device_named("First");
        // Composite is listed twice here, so a crossbar with a repeated connector type is covered
        // as well.
        first.crossbar_inputs = {connector_composite, connector_svideo, connector_composite};
        simulated_capture_config second = device_named("Second");
        second.crossbar_inputs = c.second_inputs;
        // The resources outlive a round of the loop, so the selection and the list left by the
        // previous round are put back before new devices are probed.
        res->vid_card->write(0);
        res->vid_card_list->read()->clear();
        ASSERT_TRUE(build({first, second}));
        res->vid_port->write(c.chosen_port);
        if (c.second_inputs.size() == 2)  // make the published set differ from the second's
            res->vid_ports_available->write(port_composite);
        res->vid_card->write(1);
        EXPECT_EQ(res->vid_port->read(), c.port_after);
        EXPECT_EQ(system->device(1).routed_input(), c.routed);
        // The grabber must be gone before the next round writes vid_card and clears the list, as
        // it would still react to those writes with the old system.
        grabber.reset();
    }
}

TEST_F(grabber_test, choosing_a_port_the_device_lacks_only_logs_at_debug_level)
{
    simulated_capture_config composite_only = device_named("Composite");
    composite_only.crossbar_inputs = {connector_composite};
    ASSERT_TRUE(build({composite_only}));
    log_catcher log;
    res->vid_port->write(port_svideo);
    EXPECT_EQ(log.count(wxLOG_Debug, "Failed to set crossbar to direct show code 3."), 1);
    EXPECT_EQ(system->device(0).routed_input(), connector_composite) << "the previous route stays";
}

TEST_F(grabber_test, turning_doppler_on_while_running_rebuilds_with_the_doppler_format)
{
    simulated_capture_config device = device_named("Grabber");
    // The two formats differ in size as well, so the rebuild can be seen in the dimensions: 768 x
    // 576 in I420 without Doppler, 640 x 480 in YUY2 with it.
    device.capabilities = {{capture_format_yuy2, 640, 480}, {capture_format_i420, 768, 576}};
    ASSERT_TRUE(build({device}));
    EXPECT_EQ(grabber->ring()->format(), capture_format_i420);
    grabber->StartGrabber();
    ASSERT_EQ(grabber->state(), 4);
    res->buf_doppler->write(true);
    EXPECT_EQ(grabber->state(), 4) << "restarted";
    // One run comes from StartGrabber and one from the restart after the rebuild. The published
    // maximum width has to follow the new format too.
    EXPECT_EQ(system->device(0).runs(), 2);
    EXPECT_EQ(grabber->ring()->format(), capture_format_yuy2);
    EXPECT_EQ(grabber->capture_width(), 640);
    EXPECT_EQ(res->max_video_width->read(), 640);
}

TEST_F(grabber_test, raising_the_property_pages_while_running_stops_shows_and_restarts)
{
    ASSERT_TRUE(build({device_named("Grabber")}));
    grabber->StartGrabber();
    res->vid_show_capture_props->write();
    EXPECT_EQ(system->device(0).property_pages_shown(), 1);
    EXPECT_EQ(system->device(0).stops(), 1);
    EXPECT_EQ(system->device(0).runs(), 2);
    EXPECT_EQ(grabber->state(), 4);
}

TEST_F(grabber_test, the_property_pages_procedure_follows_the_selected_type)
{
    ASSERT_TRUE(build({device_named("Grabber")}));
    // Counts the procedures registered on the property page resource, which shows whether raising
    // it would reach the grabber.
    const auto props_procs = [] { return res->vid_show_capture_props->read_worrylist_length(nullptr); };
    EXPECT_EQ(props_procs(), 1);
    // The entry goes straight into the published list and has no simulated device behind it.
    // Selecting it tests just the reaction to its different type, which must remove the procedure.
    res->vid_card_list->read()->push_back({"Telemed", 12});
    res->vid_card->write(1);
    EXPECT_EQ(props_procs(), 0);
    res->vid_card->write(0);
    EXPECT_EQ(props_procs(), 1);
    // Another resource change must not register the procedure a second time, or one request would
    // show the pages twice.
    res->vid_rate->write(12);
    EXPECT_EQ(props_procs(), 1) << "registered once";
}

TEST_F(grabber_test, changing_the_rate_cap_while_running_restarts_its_interval_from_now)
{
    ASSERT_TRUE(build({device_named("Grabber")}));
    grabber->StartGrabber();
    // Moves the clock 0.5 s past the start, so an interval counted from the stream start would
    // give a different next_due than one counted from now.
    clock->advance(5'000'000);
    res->vid_rate->write(10);
    // Ten frames per second is one per 0.1 s, or 1,000,000 ticks. A rate of 0 gives interval 0,
    // which means no cap.
    EXPECT_EQ(grabber->grabber()->interval(), 1'000'000u);
    EXPECT_EQ(grabber->grabber()->next_due(), clock->now() + 1'000'000);
    res->vid_rate->write(0);
    EXPECT_EQ(grabber->grabber()->interval(), 0u);
}

// The changes are written while streaming, and the ring must take them over without being started
// again by the test. The delay is given in milliseconds and kept in ticks, with negative values
// clamped to 0.
TEST_F(grabber_test, crop_and_delay_changes_reach_the_queue)
{
    ASSERT_TRUE(build({device_named("Grabber")}));
    grabber->StartGrabber();
    res->vid_xpos->write(16);
    res->buf_width->write(320);
    res->vid_group_delay->write(80);
    const dsi_frame_layout layout = grabber->ring()->layout();
    EXPECT_EQ(layout.crop_x, 16);
    EXPECT_EQ(layout.crop_width, 320);
    EXPECT_EQ(grabber->ring()->delay(), 80u * ticks_per_millisecond);
    res->vid_group_delay->write(-20);
    EXPECT_EQ(grabber->ring()->delay(), 0u) << "a negative delay counts as none";
}

TEST_F(grabber_test, stop_and_start_keep_the_connected_device_and_reset_queue_and_record)
{
    ASSERT_TRUE(build({device_named("Grabber")}));
    // Read before the start, because the expected stream start is counted from the moment of the
    // request.
    const std::uint64_t requested = clock->now();
    grabber->StartGrabber();
    EXPECT_EQ(grabber->state(), 4);
    EXPECT_EQ(grabber->grabber()->stream_start(), requested + 1'000'000) << "the stream starts 0.1 s later";
    EXPECT_TRUE(grabber->latest().valid);
    grabber->StopGrabber();
    // Stopping falls back to state 3, not 2: the device stays connected, so the second start needs
    // no new build.
    EXPECT_EQ(grabber->state(), 3);
    EXPECT_FALSE(system->device(0).streaming());
    grabber->StartGrabber();
    EXPECT_EQ(grabber->state(), 4);
    // The first start left a valid record, so frame number 0 and an empty ring show that the
    // second start cleared what the first had left.
    EXPECT_EQ(grabber->latest().frame_no, 0);
    EXPECT_EQ(grabber->ring()->count(), 0u);
    EXPECT_EQ(system->device(0).runs(), 2);
}

TEST_F(grabber_test, a_device_that_refuses_to_run_is_reported)
{
    simulated_capture_config stubborn = device_named("Stubborn");
    stubborn.fail_run = true;
    ASSERT_TRUE(build({stubborn}));
    log_catcher log;
    grabber->StartGrabber();
    EXPECT_EQ(log.count(wxLOG_Warning, "ERROR - Failed to start DSIC grabber."), 1);
    // A failed run leaves the device connected, and just one warning is logged for it.
    EXPECT_EQ(grabber->state(), 3);
}

}  // namespace
