#include "real_time_recording.h"

#include "busy_gui_thread.h"

#include "acquisition/dsimagecap.h"
#include "acquisition/frame_publication.h"
#include "acquisition/qv_video_capture.h"
#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "platform/simulated_capture_device.h"
#include "platform/simulated_tracker_line.h"
#include "positions/live_pos.h"
#include "positions/pose_history.h"
#include "positions/posinfo.h"
#include "positions/program_clock_now.h"
#include "positions/recording_control.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/contour_object.h"

#include "fake_recording_tools.h"
#include "loaded_machine.h"
#include "published_poses.h"
#include "timed_line_writes.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::uint64_t outage_ticks = ticks_per_second;  // 1 s
constexpr std::uint64_t near_outage_ticks = ticks_per_second / 10;
constexpr int frame_width = 64;
constexpr int frame_height = 48;

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

struct saved_frame {
    std::uint64_t time;
    pose_t pose;
};

std::vector<saved_frame> buffered_frames()
{
    std::vector<saved_frame> frames;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(frame_buffer->images.size()); ++i)
        if (const pose_handle pose = frame_buffer->positioncp(i))
            frames.push_back({frame_buffer->timestamp(i), *pose.pose()});
    return frames;
}

// Writes the data set and reads it back into the frame buffer.
bool save_and_read_back(const wxString& folder)
{
    const wxString path = wxFileName(folder, "real_time.qv").GetFullPath();
    res->ascii_filename->write(wxFileName(path));
    res->bin_im_filename->write("real_time.qvi");
    if (!try_write_quorvane_file(path))
        return false;
    clear_data();
    res->buf_frames->write(0);
    return try_read_quorvane_file(path);
}

double distance_mm(const pose_t& pose, const simulated_pose& want)
{
    return 10.0 * std::hypot(pose.x - want.x, pose.y - want.y, pose.z - want.z);
}

// The session itself, on the resource record and frame buffer made by the caller.
void record(const real_time_recording_setup& setup, const wxString& folder, real_time_recording_figures& figures)
{
    const probe_path path = circle_path_from(clock_now());
    device_measurements measured;
    // The simulated device is hardware of its own: it keeps its rights; the program gives them up.
    const std::unique_ptr<simulated_tracker_line> line = kit_tracker_line(setup, measured.noting(path), clock_now);
    timed_line_writes line_writes(*line, clock_now);

    res->buf_width->write(frame_width);
    res->buf_height->write(frame_height);
    res->cal_date->write("12 Dec 2026");
    res->serial_port->write(wxString(line->port_path()));
    res->serial_speed->write(setup.baud);
    res->pos_detect->write(static_cast<pos_detect_t>(setup.detect));
    res->polaris_port->write(static_cast<polaris_port_t>(1));
    res->temp_calib->write(static_cast<long>(kit_device_latency / 10'000));
    posinfo layer;
    figures.tracker_found = layer.found() != sensor_none;
    if (!figures.tracker_found)
        return;
    line_writes.hold_writes(setup.hold_max, setup.seed);
    // Loaded from here on: the tracker is read on a thread started when the pairer listens.
    busy_processes others(setup.busy_cores);
    without_real_time_rights ordinary_user(setup.no_real_time);
    figures.real_time_refused = real_time_refused();

    simulated_capture_config grabber;
    grabber.capabilities = {{capture_format_i420, frame_width, frame_height}};
    auto system = std::make_shared<simulated_capture_system>(std::vector<simulated_capture_config>{grabber});
    std::vector<std::unique_ptr<image_source_backend>> backends;
    backends.push_back(std::make_unique<DSImageCap>(system, program_time));
    qv_video_capture front(std::move(backends));
    fake_tools tools;
    std::unique_ptr<recording_control> control;
    live_pos_hooks hooks;
    hooks.end_sweep = [&control] { control->end_sweep(); };
    hooks.press_clear_tool = [&control] { control->press_clear_tool(); };
    live_pos pairer(std::move(hooks));
    control = std::make_unique<recording_control>(tools);
    // The stop waits for the frames captured before it, as the program's does.
    installed_recording_backlog() = [&front, &pairer](std::uint64_t before) {
        return recording_backlog{front.backlog_before(before), pairer.frames_waiting_before(before)};
    };
    res->vid_rate->write(0);

    // The views paint for 20 ms to 200 ms at a time, mostly about 50 ms.
    std::mt19937 draw(setup.seed);
    std::lognormal_distribution<double> spell(std::log(50.0), 0.6);
    const auto run_for = [&](std::uint64_t ticks, const std::function<void(std::uint64_t)>& at) {
        const std::uint64_t began = clock_now();
        for (std::uint64_t now = began; now - began < ticks; now = clock_now()) {
            if (at)
                at(now);
            paint_for(std::clamp(spell(draw), 20.0, 200.0));
            idle_between_paints();
        }
    };
    run_for(ticks_per_second / 2, {});
    published_poses published;
    delivered_frames delivered;
    tools.set_down(recording_tool::record, true);
    control->record(true);
    const auto recording_ticks = static_cast<std::uint64_t>(setup.seconds * static_cast<double>(ticks_per_second));
    line_outage outage(*line, setup.outage, clock_now() + recording_ticks / 2);
    run_for(recording_ticks, [&outage](std::uint64_t now) { outage.step(now); });
    tools.set_down(recording_tool::record, false);
    control->record(false);
    const recording_outcome outcome = control->last_recording();
    control.reset();
    installed_recording_backlog() = {};

    const sent_frames sent{system->device(0).sent_stamps(), outcome.from, outcome.until};
    measure_saved_recording(folder, path, published, outage, measured, delivered, sent, figures);
    std::snprintf(figures.farthest_sample, sizeof figures.farthest_sample, "%s",
                  describe_farthest_sample(published, path, line->exchanges()).c_str());
}

}  // namespace

probe_path circle_path_from(std::uint64_t start)
{
    return [start](int, std::uint64_t ticks) {
        return circle_path(static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(start));
    };
}

std::unique_ptr<simulated_tracker_line> kit_tracker_line(const real_time_recording_setup& setup, probe_path path,
                                                         std::function<std::uint64_t()> clock)
{
    simulated_tracker_config config;
    config.model = setup.model;
    config.latency = kit_device_latency;
    config.polaris_frame_rate = setup.polaris_rate;
    config.late_stretch_max = setup.late_stretch_max;
    config.late_stretch_seed = setup.seed;
    return std::make_unique<simulated_tracker_line>(make_tracker_simulator(config, std::move(path)), std::move(clock));
}

probe_path device_measurements::noting(probe_path path)
{
    return [this, path = std::move(path)](int sensor, std::uint64_t ticks) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            taken.push_back(ticks);
        }
        return path(sensor, ticks);
    };
}

std::vector<std::uint64_t> device_measurements::times() const
{
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<std::uint64_t> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void line_outage::step(std::uint64_t now)
{
    if (!wanted)
        return;
    if (silenced == 0 && now >= at) {
        line.set_fault(tracker_reply_fault::silence);
        silenced = now;
    } else if (silenced != 0 && answering == 0 && now >= silenced + outage_ticks) {
        line.set_fault(tracker_reply_fault::none);
        answering = now;
    }
}

delivered_frames::delivered_frames()
    : since(program_clock_now()), listener(res->video_capture_event, [this] {
          if (const vid_stat_t* frame = res->video_capture_event->read())
              times.push_back(frame->time);
      })
{
}

void count_sent_frames(const sent_frames& sent, real_time_recording_figures& figures)
{
    std::vector<std::uint64_t> saved;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(frame_buffer->images.size()); ++i)
        saved.push_back(frame_buffer->timestamp(i));
    std::sort(saved.begin(), saved.end());
    std::vector<std::uint64_t> window;
    std::copy_if(sent.stamps.begin(), sent.stamps.end(), std::back_inserter(window),
                 [&](std::uint64_t t) { return t >= sent.from && t < sent.until; });
    std::sort(window.begin(), window.end());
    figures.sent_while_recording = window.size();
    figures.sent_saved = static_cast<std::size_t>(std::count_if(
        window.begin(), window.end(), [&](std::uint64_t t) { return std::binary_search(saved.begin(), saved.end(), t); }));
    figures.saved_outside_recording = static_cast<std::size_t>(std::count_if(
        saved.begin(), saved.end(), [&](std::uint64_t t) { return !std::binary_search(window.begin(), window.end(), t); }));
}

double saved_fraction(const real_time_recording_figures& figures)
{
    if (figures.grabbed_frames == 0)
        return 1.0;
    return static_cast<double>(figures.grabbed_frames_saved) / static_cast<double>(figures.grabbed_frames);
}

namespace {

struct stretch {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool contains(std::uint64_t t) const { return t > from && t < to; }
};

// The stretch between the published samples around the outage's start: none without an outage.
stretch unsampled_stretch(const published_poses& published, std::uint64_t silenced)
{
    stretch gap;
    if (silenced == 0)
        return gap;
    for (std::size_t i = 1; i < published.poses.size(); ++i)
        if (published.poses[i].time >= silenced) {
            gap = {published.poses[i - 1].time, published.poses[i].time};
            break;
        }
    return gap;
}

// The stretch in which the device measured nothing, around the middle of its silence. A request
// the device took as the silence began or ended may still be answered, with a frame measured
// before the request came; none of the middle is.
stretch unmeasured_stretch(const std::vector<std::uint64_t>& times, std::uint64_t silenced)
{
    stretch gap;
    if (silenced == 0)
        return gap;
    const std::uint64_t middle = silenced + outage_ticks / 2;
    const auto after = std::upper_bound(times.begin(), times.end(), middle);
    gap.from = after == times.begin() ? 0 : *std::prev(after);
    gap.to = after == times.end() ? UINT64_MAX : *after;
    return gap;
}

// The first seen sample of `t` or later.
std::vector<timed_pose>::const_iterator first_seen_from(const published_poses& published, std::uint64_t t)
{
    return std::lower_bound(published.poses.begin(), published.poses.end(), t,
                            [](const timed_pose& p, std::uint64_t time) { return p.time < time; });
}

// Whether two seen samples bracket `t` with no missing one between them, no further apart than
// the pairer takes.
bool bracketed(const published_poses& published, std::uint64_t t)
{
    const std::vector<timed_pose>& poses = published.poses;
    const auto after = first_seen_from(published, t);
    if (after == poses.end() || after == poses.begin())
        return after != poses.end() && after->time == t;
    const std::uint64_t from = std::prev(after)->time, to = after->time;
    if (to - from > live_pos::widest_bracket(published.nominal_spacing))
        return false;
    return std::none_of(published.missing.begin(), published.missing.end(),
                        [&](std::uint64_t m) { return m > from && m < to; });
}

// The published samples of the second either side of `t`, seen and missing, in a history as the
// pairer keeps them, with the source's spacing and the pairer's widest bracket.
std::unique_ptr<pose_history> published_history_around(const published_poses& published, std::uint64_t t)
{
    const auto near = [t](std::uint64_t time) { return time + ticks_per_second > t && time < t + ticks_per_second; };
    std::vector<pos_stat_t> samples;
    for (const timed_pose& p : published.poses)
        if (near(p.time))
            samples.push_back({p.time, make_pose_handle(std::make_unique<pose_t>(p.pose)), pos_seen});
    for (const std::uint64_t m : published.missing)
        if (near(m))
            samples.push_back({m, pose_handle{}, pos_not_seen});
    std::stable_sort(samples.begin(), samples.end(),
                     [](const pos_stat_t& a, const pos_stat_t& b) { return a.time < b.time; });
    auto history = std::make_unique<pose_history>();
    history->set_source_spacing(published.nominal_spacing);
    history->set_widest_bracket(live_pos::widest_bracket(published.nominal_spacing));
    for (const pos_stat_t& sample : samples)
        history->store_pose(sample);
    return history;
}

// Whether the samples bracketing `t` lie further apart than one and a half of the source's
// spacings: a sample or more was lost between them.
bool across_a_gap(const published_poses& published, std::uint64_t t)
{
    const std::vector<timed_pose>& poses = published.poses;
    const auto after = first_seen_from(published, t);
    if (after == poses.end() || after == poses.begin() || after->time == t)
        return false;
    return 2 * (after->time - std::prev(after)->time) > 3 * published.nominal_spacing;
}

// Whether the pairer poses `t`, bracketed across a gap: only where the path, as the samples on
// either side show it, bends little enough that the straight line between the two keeps near it.
// On a busy machine the samples' stamps put them up to about a millimetre off the path, and the
// bend read over a few milliseconds takes that in magnified: right after the outage (missing
// samples before the gap, so the bend read after it alone) a frame whose chord lay 0.2 mm off
// the path was refused, as the pairer refuses whatever it reads as straying over 1 mm.
bool posed_across_a_gap(const published_poses& published, std::uint64_t t)
{
    pose_handle pose;
    std::int64_t latency = 0;
    std::int32_t status = pos_not_seen;
    return published_history_around(published, t)->pose_at_time(t, pose, latency, status) && status != pos_not_seen;
}

}  // namespace

void measure_saved_recording(const wxString& folder, const probe_path& path, const published_poses& published,
                             const line_outage& outage, const device_measurements& measured,
                             const delivered_frames& delivered, const sent_frames& sent,
                             real_time_recording_figures& figures)
{
    figures.saved = save_and_read_back(folder);
    count_sent_frames(sent, figures);
    std::vector<double> errors;
    const std::uint64_t silenced = outage.silenced;
    // A silence not yet over when recording stopped lasts to the end.
    const std::uint64_t answering = outage.answering != 0 ? outage.answering : UINT64_MAX - near_outage_ticks;
    const std::vector<saved_frame> saved = buffered_frames();
    const stretch gap = unsampled_stretch(published, silenced);
    const stretch unmeasured = unmeasured_stretch(measured.times(), silenced);
    figures.unsampled_ms = static_cast<double>(gap.to - gap.from) / 1e4;
    const auto recorded = [&](std::uint64_t t) { return t >= sent.from && t < sent.until && !gap.contains(t); };
    const auto was_saved = [&](std::uint64_t t) {
        return std::any_of(saved.begin(), saved.end(), [t](const saved_frame& f) { return f.time == t; });
    };
    for (std::uint64_t t : sent.stamps)
        if (recorded(t)) {
            ++figures.grabbed_frames;
            figures.grabbed_frames_saved += static_cast<std::size_t>(was_saved(t));
            figures.grabbed_frames_handed_over += static_cast<std::size_t>(
                std::find(delivered.times.begin(), delivered.times.end(), t) != delivered.times.end());
        }
    for (std::uint64_t t : delivered.times) {
        if (!recorded(t) || !bracketed(published, t))
            continue;
        if (across_a_gap(published, t) && !posed_across_a_gap(published, t)) {
            ++figures.bent_gap_frames;
            continue;
        }
        ++figures.pairable_frames;
        figures.pairable_frames_saved += static_cast<std::size_t>(was_saved(t));
    }
    for (const saved_frame& frame : saved) {
        errors.push_back(distance_mm(frame.pose, path(0, frame.time)));
        // Near either end of the stretch a frame may lie between a sample and the one before
        // it, its stamp a little later than the device's measurement: bracketed, it is no gap.
        if (unmeasured.contains(frame.time) && !bracketed(published, frame.time))
            ++figures.frames_in_outage;
        if (silenced != 0 && frame.time + near_outage_ticks >= silenced && frame.time <= answering + near_outage_ticks)
            ++figures.frames_near_outage;
    }
    std::vector<double> sample_errors;
    for (const timed_pose& p : published.poses)
        sample_errors.push_back(distance_mm(p.pose, path(0, p.time)));
    figures.sample_p95_mm = percentile(sample_errors, 0.95);
    figures.sample_max_mm = percentile(sample_errors, 1.0);
    figures.frames = errors.size();
    figures.median_mm = percentile(errors, 0.5);
    figures.p95_mm = percentile(errors, 0.95);
    figures.max_mm = percentile(errors, 1.0);
}

std::string describe_farthest_sample(const published_poses& published, const probe_path& path,
                                     const std::vector<simulated_exchange>& exchanges)
{
    const auto off = [&path](const timed_pose& p) { return distance_mm(p.pose, path(0, p.time)); };
    const auto farthest = std::max_element(published.poses.begin(), published.poses.end(),
                                           [&off](const timed_pose& a, const timed_pose& b) { return off(a) < off(b); });
    if (farthest == published.poses.end() || exchanges.empty())
        return "no published sample";
    const auto carried = std::min_element(exchanges.begin(), exchanges.end(), [&](const auto& a, const auto& b) {
        return distance_mm(farthest->pose, path(0, a.measured)) < distance_mm(farthest->pose, path(0, b.measured));
    });
    const auto ms = [stamp = farthest->time](std::uint64_t t) {
        return wxString::Format("%+.1f", (static_cast<double>(t) - static_cast<double>(stamp)) / 1e4);
    };
    const auto exchange_text = [&](const simulated_exchange& e) {
        return wxString::Format("request %s, measured %s, reply %s", ms(e.request_sent), ms(e.measured),
                                ms(e.reply_begins));
    };
    wxString text = wxString::Format("farthest sample %.2f mm off; its pose's exchange (%.2f mm from it): %s",
                                     off(*farthest), distance_mm(farthest->pose, path(0, carried->measured)),
                                     exchange_text(*carried));
    if (carried != exchanges.begin())
        text += "; the one before: " + exchange_text(*std::prev(carried));
    if (std::next(carried) != exchanges.end())
        text += "; the one after: " + exchange_text(*std::next(carried));
    text += "; missing samples within 0.5 s:";
    for (const std::uint64_t m : published.missing)
        if (m + 5'000'000 > farthest->time && m < farthest->time + 5'000'000)
            text += " " + ms(m);
    return text.ToStdString();
}

real_time_recording_figures run_real_time_recording(const real_time_recording_setup& setup)
{
    program_clock = new timestamp;
    res = new resource_record;
    frame_buffer = new dynabuf;
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    install_line_codecs();
    init_object_list(res->object->current_value());
    wxString folder = wxFileName::CreateTempFileName("qv_real_time");
    wxRemoveFile(folder);
    real_time_recording_figures figures;
    if (wxFileName::Mkdir(folder)) {
        record(setup, folder, figures);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    base_res_t::discard_pending_writes();
    delete frame_buffer;
    frame_buffer = nullptr;
    clear_line_codec_slots();
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    return figures;
}
