// Frames paired with the samples of every source, through the position-sensor layer and the
// pairer, on a manual clock: a serial tracker's reader thread, or the Optitrack poll on the
// idle pass, held back 300 ms leaves a stretch without samples, and no frame of a time inside
// it gets a pose, whatever the source; the frames around it are paired with the path.
#include "acquisition/vid_stat.h"
#include "positions/live_pos.h"

#include "position_layer_fixture.h"

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t held_back = 300 * one_ms;
constexpr std::uint64_t step = 10 * one_ms;
// Frames are handed over this long after their time, as the image source's group delay does.
constexpr std::uint64_t frame_delay = 15 * one_ms;

struct source_case {
    const char* name;
    simulated_tracker_model model;
    int kind;
    bool optitrack = false;
};

class pairing_held_back : public optitrack_layer, public testing::WithParamInterface<source_case> {
protected:
    // The source found and the pairer listening (which starts the polling).
    void start_source()
    {
        const source_case& c = GetParam();
        if (c.optitrack) {
            path = moving_path;
            make_optitrack("body probe 4 0\n", 1, 0, 0);
            ASSERT_EQ(layer->found(), sensor_optitrack);
        } else {
            layer_setup setup;
            setup.tracker.model = c.model;
            // A Polaris measures at each request here, so that its poses lie on the path.
            setup.tracker.polaris_frame_rate = 0;
            setup.kind = c.kind;
            make_layer(setup);
            ASSERT_NE(layer->found(), sensor_none);
        }
        res->vid_rate->write(0);
        pairer = std::make_unique<live_pos>();
        listener = std::make_unique<paired_poses>(res->live_pos_capture_event);
        listen_to_probe();
        ASSERT_TRUE(pairer->listening());
    }
    // The clock moves on `ticks`; the reader (or the poll) and the device answer; then the
    // frames grabbed meanwhile are handed over once they are old enough.
    void run_for(std::uint64_t ticks)
    {
        idle_after(ticks);
        for (; next_frame + frame_delay <= now(); next_frame += step / 2) {
            record.time = next_frame;
            ++record.frame_no;
            res->video_capture_event->write(&record);
            frames.push_back(next_frame);
        }
    }

    void TearDown() override
    {
        listener.reset();
        pairer.reset();
        optitrack_layer::TearDown();
    }

    std::unique_ptr<live_pos> pairer;
    std::unique_ptr<paired_poses> listener;
    vid_stat_t record;
    std::uint64_t next_frame = 0;
    std::vector<std::uint64_t> frames;
};

TEST_P(pairing_held_back, no_frame_inside_the_stretch_gets_a_pose)
{
    start_source();
    for (int i = 0; i < 10; ++i)
        idle_after(step);
    next_frame = now();
    for (int i = 0; i < 20; ++i)
        run_for(step);
    run_for(held_back);
    for (int i = 0; i < 20; ++i)
        run_for(step);
    // Samples after the last frame, and the passes that pair the frames still waiting.
    for (int i = 0; i < 5; ++i)
        idle_after(step);
    publish_all();
    ASSERT_EQ(pairer->frames_waiting(), 0u);

    // The stretch: between the seen samples furthest apart.
    const std::vector<sample> seen = probe_listener->seen();
    ASSERT_GE(seen.size(), 20u);
    std::uint64_t before = 0, after = 0;
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i].time - seen[i - 1].time > after - before) {
            before = seen[i - 1].time;
            after = seen[i].time;
        }
    ASSERT_GE(after - before, held_back - step);
    std::size_t inside = 0;
    for (const std::uint64_t t : frames) {
        const bool in_stretch = t > before && t < after;
        inside += in_stretch ? 1 : 0;
        const bool paired = std::any_of(listener->pairs.begin(), listener->pairs.end(),
                                        [t](const timed_pose& p) { return p.time == t; });
        if (in_stretch)
            EXPECT_FALSE(paired) << "the frame " << (t - before) / one_ms << " ms into the stretch got a pose";
        else
            EXPECT_TRUE(paired) << "the frame " << (t - frames.front()) / one_ms << " ms after the first, outside the "
                                << "stretch, got no pose";
    }
    EXPECT_GE(inside, 50u);
    // A magnetic tracker's samples are its latest frames, stamped half a frame before: a pair
    // lies on the path within that half frame of its time.
    const std::uint64_t slack = GetParam().optitrack ? one_ms : half_frame(GetParam().model);
    for (const timed_pose& p : listener->pairs)
        expect_pose_near_its_time(p.pose, p.time, slack, moving_path, 0, 0.02, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    sources, pairing_held_back,
    testing::Values(source_case{"fastrak", simulated_tracker_model::fastrak, pos_detect_fastrak},
                    source_case{"liberty", simulated_tracker_model::liberty, pos_detect_patriot},
                    source_case{"patriot", simulated_tracker_model::patriot, pos_detect_patriot},
                    source_case{"flock", simulated_tracker_model::flock, pos_detect_flock},
                    source_case{"minibird", simulated_tracker_model::minibird, pos_detect_mini},
                    source_case{"laserbird", simulated_tracker_model::laserbird, pos_detect_laser},
                    source_case{"trakstar", simulated_tracker_model::trakstar, pos_detect_star},
                    source_case{"polaris", simulated_tracker_model::polaris, pos_detect_polaris},
                    source_case{"optitrack", simulated_tracker_model::fastrak, pos_detect_optitrack, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
