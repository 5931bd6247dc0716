/*
 * Runs one session from set-up to figures in a single function. It installs the global clock and
 * resources, puts the simulated tracker on its line, writes the settings and then builds the
 * position layer over them. If the tracker is found, the loop alternates a painting spell, the
 * hand-over of the frames that fell due during it and an idle pass, while listeners collect
 * samples, published poses and paired poses. The errors and gaps are worked out from those
 * collections after the loop, before the layer and the line are torn down.
 */
#include "real_time_tracking.h"

#include "busy_gui_thread.h"
#include "published_poses.h"
#include "timed_line_writes.h"

#include "acquisition/vid_stat.h"
#include "platform/simulated_tracker_line.h"
#include "positions/live_pos.h"
#include "positions/pose_queue.h"
#include "positions/posinfo.h"
#include "positions/tracker_reader.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr unsigned fastrak_reply_bytes = 29;
constexpr std::uint64_t frame_period = 100'000;  // a frame every 10 ms

// Ticks are 100 ns long, so 10,000,000 make a second: the `frame_period` of 100,000 gives 0.01.
double seconds_of(std::uint64_t ticks)
{
    return static_cast<double>(ticks) / 1e7;
}

// Reads the global clock, so it may be called only between the creation and the deletion of
// `program_clock`. The simulated line holds this function as its clock.
std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

// The factor 10 takes the poses' centimetres to millimetres: 0.3 off in x and 0.4 in y is 5 mm.
double distance_mm(const pose_t& pose, const simulated_pose& want)
{
    return 10.0 * std::hypot(pose.x - want.x, pose.y - want.y, pose.z - want.z);
}

// Paired frames inside a stretch between two seen samples wider than `widest`. A stretch with
// a missing sample in it is left alone: the event dropped samples there that the pairer had.
std::size_t paired_across_gaps(const std::vector<sample>& samples, const std::vector<timed_pose>& pairs,
                               std::uint64_t widest)
{
    std::size_t across = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const sample& before = samples[i - 1];
        const sample& after = samples[i];
        // The difference is unsigned. Stamps out of order would wrap to a huge gap and pass this
        // test, but no pair's time can then lie between them, so they add nothing.
        if (before.status != pos_seen || after.status != pos_seen || after.time - before.time <= widest)
            continue;
        across += static_cast<std::size_t>(std::count_if(pairs.begin(), pairs.end(), [&](const timed_pose& p) {
            return p.time > before.time && p.time < after.time;
        }));
    }
    return across;
}

}  // namespace

real_time_tracking_figures run_real_time_tracking(int baud, double seconds, unsigned seed)
{
    // Whatever uses these two globals lives in the block below, so that it is destroyed before
    // they are deleted.
    program_clock = new timestamp;
    res = new resource_record;
    real_time_tracking_figures figures;
    {
        const std::uint64_t start = clock_now();
        simulated_tracker_config config;
        config.latency = kit_device_latency;
        // A time before `start` wraps in the unsigned subtraction, and the cast turns it back into
        // a small negative offset: 5 ticks early gives -5.
        auto path = [start](int, std::uint64_t ticks) { return circle_path(static_cast<std::int64_t>(ticks - start)); };
        simulated_tracker_line line(make_tracker_simulator(config, path), clock_now);
        timed_line_writes line_writes(line, clock_now);
        // The settings are in place before the layer is built, because `found()` is asked straight
        // after it with no wait between.
        res->serial_port->write(wxString(line.port_path()));
        res->serial_speed->write(baud);
        res->pos_detect->write(pos_detect_fastrak);
        // Written in milliseconds: 10,000 ticks make one.
        res->temp_calib->write(static_cast<long>(kit_device_latency / 10'000));
        res->vid_rate->write(0);
        posinfo layer;
        figures.tracker_found = layer.found() == sensor_fastrak;
        if (figures.tracker_found) {
            published_poses collector;
            sample_listener every_sample(res->position_capture_event);
            live_pos pairer;
            paired_poses paired(res->live_pos_capture_event);
            vid_stat_t record;
            // The views paint for 20 ms to 200 ms at a time, mostly about 50 ms.
            std::mt19937 draw(seed);
            // The median is 50 ms, and about two thirds of the draws fall between 27 and 91 ms;
            // the clamp below cuts off the tails.
            std::lognormal_distribution<double> spell(std::log(50.0), 0.6);
            const std::uint64_t began = clock_now();
            std::uint64_t next_frame = began;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> paints;
            // At least one spell runs, and the time is checked only after a whole pass, so the
            // session can overrun `seconds` by about one spell.
            do {
                const std::uint64_t painting = clock_now();
                paint_for(std::clamp(spell(draw), 20.0, 200.0));
                paints.emplace_back(painting, clock_now());
                // The frames grabbed meanwhile, handed over as the image source does after a paint.
                for (; next_frame + frame_period <= clock_now(); next_frame += frame_period) {
                    // A frame goes out once a full period has passed since its stamp: 35 ms into
                    // the run, those of 0, 10 and 20 ms have gone and that of 30 ms waits.
                    record.time = next_frame;
                    ++record.frame_no;
                    res->video_capture_event->write(&record);
                    ++figures.frames;
                }
                idle_between_paints();
            } while (seconds_of(clock_now() - began) < seconds);
            figures.widest_bracket_ms =
                seconds_of(live_pos::widest_bracket(published_pose_queue().nominal_spacing())) * 1e3;

            std::vector<double> errors;
            for (std::size_t i = 0; i < collector.poses.size(); ++i) {
                const timed_pose& p = collector.poses[i];
                errors.push_back(distance_mm(p.pose, path(0, p.time)));
                // The first pose has no predecessor. The subtraction is unsigned, so the figure
                // relies on poses being published in time order.
                if (i > 0)
                    figures.largest_gap_ms =
                        std::max(figures.largest_gap_ms, seconds_of(p.time - collector.poses[i - 1].time) * 1e3);
            }
            figures.samples = collector.poses.size();
            figures.samples_during_paints = static_cast<std::size_t>(
                std::count_if(collector.poses.begin(), collector.poses.end(), [&paints](const timed_pose& p) {
                    return std::any_of(paints.begin(), paints.end(),
                                       [&p](const auto& spell) { return p.time >= spell.first && p.time <= spell.second; });
                }));
            figures.p95_mm = percentile(errors, 0.95);
            figures.max_mm = percentile(errors, 1.0);

            std::vector<double> frame_errors;
            for (const timed_pose& p : paired.pairs)
                frame_errors.push_back(distance_mm(p.pose, path(0, p.time)));
            figures.frames_paired = paired.pairs.size();
            figures.frame_p95_mm = percentile(frame_errors, 0.95);
            figures.frame_max_mm = percentile(frame_errors, 1.0);
            figures.frames_paired_across_gaps = paired_across_gaps(
                every_sample.samples, paired.pairs,
                static_cast<std::uint64_t>(figures.widest_bracket_ms * 1e4));
        }
        // The request's byte and the reply's on the line.
        const double exchange_ms = seconds_of(transmission_ticks(fastrak_reply_bytes + 1, baud)) * 1e3;
        // The slower of the two sets the pace: the exchange on a slow line, the device's own
        // measuring on a fast one.
        figures.device_period_ms = std::max(exchange_ms, seconds_of(tracker_measurement_period(sensor_fastrak)) * 1e3);
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    return figures;
}
