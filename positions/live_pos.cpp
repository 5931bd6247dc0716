#include "positions/live_pos.h"

#include "acquisition/flapping.h"
#include "acquisition/frame_publication.h"
#include "acquisition/vid_stat.h"
#include "positions/image_source_selection.h"
#include "positions/pose_queue.h"
#include "positions/program_clock_now.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t still_ticks = 10'010'000;  // 1.001 s
constexpr double still_sq = 0.04;                  // 2 mm, squared
constexpr double latency_limit_ms = 80.0;
constexpr int least_group_delay = 50;

bool gated(int rate_mode)
{
    return rate_mode == -1 || rate_mode == -2 || rate_mode == -4;
}

double distance_sq(const point3& a, const point3& b)
{
    const point3 d = point3_sub(a, b);
    return point3_dot(d, d);
}

}  // namespace

live_pos::live_pos(live_pos_hooks hooks) : hooks_(std::move(hooks))
{
    settings_proc_ = std::make_unique<pmf_functor<live_pos>>(this, &live_pos::settings_changed);
    video_proc_ = std::make_unique<pmf_functor<live_pos>>(this, &live_pos::on_video_capture);
    position_proc_ = std::make_unique<pmf_functor<live_pos>>(this, &live_pos::on_position_capture);
    pointer_proc_ = std::make_unique<pmf_functor<live_pos>>(this, &live_pos::on_pointer_capture);
    idle_proc_ = std::make_unique<pmf_functor<live_pos>>(this, &live_pos::on_idle);

    const std::optional<int> type = selected_source_type();
    if (type)
        res->vid_card->read(settings_proc_.get());
    if (type == 2)
        res->vid_buffers->read(settings_proc_.get());
    read_span();

    for (base_res_t* setting : {static_cast<base_res_t*>(res->buf_width), static_cast<base_res_t*>(res->buf_height),
                                static_cast<base_res_t*>(res->vid_rate), static_cast<base_res_t*>(res->vid_move_thresh),
                                static_cast<base_res_t*>(res->xscale), static_cast<base_res_t*>(res->yscale),
                                static_cast<base_res_t*>(res->xtrans), static_cast<base_res_t*>(res->ytrans),
                                static_cast<base_res_t*>(res->ztrans), static_cast<base_res_t*>(res->azimuth),
                                static_cast<base_res_t*>(res->elevation), static_cast<base_res_t*>(res->roll)})
        setting->add_proc(settings_proc_.get());
    width_ = static_cast<int>(res->buf_width->read());
    height_ = static_cast<int>(res->buf_height->read());
    rate_mode_ = static_cast<int>(res->vid_rate->read());
    read_move_threshold();
    read_calibration();

    if (res->live_pos_capture_event->read_worrylist_length(settings_proc_.get()) > 0) {
        hook_capture_events();
        listening_ = true;
    }
}

live_pos::~live_pos()
{
    if (listening_)
        unhook_capture_events();
    res->live_pos_capture_event->remove_worrylist_watcher(settings_proc_.get());
    for (base_res_t* setting : setting_resources())
        setting->remove_proc(settings_proc_.get());
}

std::vector<base_res_t*> live_pos::setting_resources() const
{
    return {res->vid_buffers, res->buf_width, res->buf_height, res->vid_rate, res->vid_move_thresh,
            res->xscale,      res->yscale,    res->xtrans,     res->ytrans,   res->ztrans,
            res->azimuth,     res->elevation, res->roll,       res->vid_card};
}

void live_pos::read_span()
{
    // A source with few buffers would give a span below the least delay: the least holds.
    span_ms_ = selected_source_type() == 2
                   ? std::max(least_group_delay, static_cast<int>((res->vid_buffers->read() - 2) * 1000 / 30))
                   : 1000;
}

void live_pos::read_move_threshold()
{
    const double t = res->vid_move_thresh->read();
    move_sq_ = t * t;
    move_sq_small_ = move_sq_ * 0.1;
    move_sq_large_ = move_sq_ * 100.0;
}

void live_pos::read_calibration()
{
    calibration_mtx_ = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                     res->azimuth->read(), res->elevation->read(), res->roll->read());
    xscale_ = res->xscale->read();
    yscale_ = res->yscale->read();
}

void live_pos::settings_changed()
{
    if (res->vid_card->has_changed() || res->vid_buffers->has_changed()) {
        read_span();
        if (res->vid_group_delay->read() > span_ms_) {
            res->vid_group_delay->write_no_changeprocs(span_ms_);
            base_res_t::make_pending_writes_happen();
        }
    }
    if (res->vid_rate->has_changed())
        rate_mode_ = static_cast<int>(res->vid_rate->read());
    if (res->vid_move_thresh->has_changed())
        read_move_threshold();
    if (res->buf_width->has_changed() || res->buf_height->has_changed()) {
        width_ = static_cast<int>(res->buf_width->read());
        height_ = static_cast<int>(res->buf_height->read());
    }
    if (res->xtrans->has_changed() || res->ytrans->has_changed() || res->ztrans->has_changed()
        || res->azimuth->has_changed() || res->elevation->has_changed() || res->roll->has_changed()
        || res->xscale->has_changed() || res->yscale->has_changed())
        read_calibration();
    update_listening();
}

void live_pos::update_listening()
{
    const bool wanted = res->live_pos_capture_event->read_worrylist_length(nullptr) > 0;
    if (wanted && !listening_) {
        probe_history_.forget_times();
        res->vid_group_delay->write_no_changeprocs(least_group_delay);
        base_res_t::make_pending_writes_happen();
        hook_capture_events();
        still_since_ = 0;
        listening_ = true;
    } else if (!wanted && listening_) {
        unhook_capture_events();
        listening_ = false;
    }
}

void live_pos::hook_capture_events()
{
    published_pose_queue().open();
    res->video_capture_event->add_proc(video_proc_.get());
    res->position_capture_event->add_proc(position_proc_.get());
    res->pointer_capture_event->add_proc(pointer_proc_.get());
    res->idle_event->add_proc(idle_proc_.get());
}

void live_pos::unhook_capture_events()
{
    res->video_capture_event->remove_proc(video_proc_.get());
    res->position_capture_event->remove_proc(position_proc_.get());
    res->pointer_capture_event->remove_proc(pointer_proc_.get());
    res->idle_event->remove_proc(idle_proc_.get());
    published_pose_queue().close();
    waiting_frames_.clear();
}

// A straight line across a gap g strays from a probe swept at speed v round a turn of radius r
// by v² g² / (8 r): across one lost sample of a 20 Hz tracker it kept within 2 mm of a 5 cm
// circle swept at 30 cm/s, across three it lay 5-9 mm off. Two spacings of a fast tracker are
// shorter than a busy machine often holds its reader back, yet a line that short strays by
// what the motion allows, not by the tracker's rate: across 50 ms, 0.56 mm on that circle, a
// quarter of what a saved pose may be off. Such gaps are bridged whatever the source's rate.
std::uint64_t live_pos::widest_bracket(std::uint64_t nominal_spacing)
{
    constexpr std::uint64_t spacings = 2;
    constexpr std::uint64_t never_narrower = 500'000;  // 50 ms
    // No spacing known, no source's: no bound.
    if (nominal_spacing == 0)
        return 0;
    return std::max(spacings * nominal_spacing, never_narrower);
}

// The events carry one sample a pass; the queue has every sample published since the last
// take, of both sensors.
void live_pos::take_queued_samples()
{
    pose_queue& queue = published_pose_queue();
    const std::uint64_t spacing = queue.nominal_spacing();
    const std::uint64_t widest = widest_bracket(spacing);
    for (pose_history* history : {&probe_history_, &pointer_history_}) {
        history->set_widest_bracket(widest);
        history->set_source_spacing(spacing);
    }
    for (const pos_stat_t& sample : queue.take(pose_sensor::probe))
        probe_history_.store_pose(sample);
    for (const pos_stat_t& sample : queue.take(pose_sensor::pointer))
        pointer_history_.store_pose(sample);
}

void live_pos::on_position_capture()
{
    take_queued_samples();
    pair_waiting_frames();
}

void live_pos::on_pointer_capture()
{
    take_queued_samples();
    pair_waiting_frames();
}

// The samples the reader published last may have come without an event of their own (a
// tracker lost right after): frames waiting for them take them from the queue here too.
void live_pos::on_idle()
{
    take_queued_samples();
    pair_waiting_frames();
}

std::size_t live_pos::frames_waiting_before(std::uint64_t time) const
{
    return static_cast<std::size_t>(std::count_if(waiting_frames_.begin(), waiting_frames_.end(),
                                                  [time](const waiting_frame& w) { return w.frame.time < time; }));
}

void live_pos::on_video_capture()
{
    const vid_stat_t* frame = res->video_capture_event->read();
    if (frame == nullptr)
        return;
    waiting_frames_.push_back({*frame, program_clock_now()});
    pair_waiting_frames();
}

// A frame is paired once the probe's history covers its time: a sample of its time or later,
// seen or missing, is in (and across a gap whose bend only the next sample can tell, that
// one). Without a tracker no sample will come; a frame that has waited its
// longest is paired with what there is.
bool live_pos::ready_to_pair(std::uint64_t frame_time, std::uint64_t arrived, std::uint64_t now) const
{
    return probe_history_.covers(frame_time) || res->position_source->read() == sensor_none
           || now - arrived >= longest_frame_wait;
}

// Frames are paired in the order they came. One pair is published a pass: the event's
// listeners run after the procedure that wrote it, so a second pair written in the same pass
// would take the first one's place before they saw it. The rest wait for the next pass.
void live_pos::pair_waiting_frames()
{
    const std::uint64_t now = program_clock_now();
    while (!waiting_frames_.empty() && !res->live_pos_capture_event->has_changed()) {
        waiting_frame& next = waiting_frames_.front();
        if (!ready_to_pair(next.frame.time, next.arrived, now))
            return;
        paired_frame_ = std::move(next.frame);
        waiting_frames_.pop_front();
        result_.frame = &paired_frame_;
        if (process_frame(paired_frame_))
            publish_result();
    }
}

void live_pos::publish_result()
{
    result_.gate = armed_;
    res->live_pos_capture_event->write_no_changeprocs(&result_);
    base_res_t::make_pending_writes_happen();
}

bool live_pos::process_frame(const vid_stat_t& frame)
{
    std::int64_t latency = 0;
    std::int32_t status = pos_not_seen;
    if (!pointer_history_.pose_at_time(frame.time, result_.pointer_pose, latency, status))
        result_.pointer_pose.release();
    result_.pointer_status = status;

    bool found = probe_history_.pose_at_time(frame.time, result_.probe_pose, latency, status);
    const bool recording = res->recording_now->read();
    const bool motor = res->flapping->read();
    const bool first_of_sweep = motor && recording && frame.frame_no == 0;
    if (motor)
        apply_motor(frame, found, status);

    count_latency(latency, found);

    if (!found || status == pos_not_seen) {
        if (motor && recording)
            motor_sweep_started_ = false;
        frame_withheld_for_want_of_a_pose(frame.time);
        return false;
    }
    if (motor && recording && !motor_sweep_started_) {
        result_.in_sweep = false;
        if (first_of_sweep)
            motor_sweep_started_ = true;
    } else {
        result_.in_sweep = true;
    }
    update_recording_flags();
    if (!gated(rate_mode_)) {
        armed_ = true;
        return true;
    }
    return gate_frame(frame);
}

void live_pos::apply_motor(const vid_stat_t& frame, bool& found, std::int32_t& status)
{
    if (res->position_source->read() != sensor_none) {
        if (!found || status == pos_not_seen)
            return;
    } else {
        result_.probe_pose = make_pose_handle(std::make_unique<pose_t>());
        found = true;
        status = pos_seen;
    }
    if (probe_motor == nullptr || !probe_motor->is_initialised() || (frame.motor_pos == 0 && frame.motor_move == 0))
        return;
    pose_t& pose = *result_.probe_pose.pose();
    float six[6] = {pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll};
    probe_motor->plane_for_step(frame.motor_pos, six, frame.motor_move);
    pose = pose_t{six[0], six[1], six[2], six[3], six[4], six[5]};
}

void live_pos::count_latency(std::int64_t latency, bool found)
{
    if (latency == no_latency) {
        frames_counted_ = 0;
        frames_missed_ = 0;
        latency_avg_ = 0;
        return;
    }
    ++frames_counted_;
    if (!found)
        ++frames_missed_;
    latency_avg_ = 0.05 * static_cast<double>(latency / 10'000) + 0.95 * latency_avg_;

    const bool missing = static_cast<double>(frames_missed_) / static_cast<double>(frames_counted_) > 0.01;
    if (!missing && std::fabs(latency_avg_) <= latency_limit_ms)
        return;
    const int change = static_cast<int>(latency_avg_ + 0.5);
    frames_counted_ = 0;
    frames_missed_ = 0;
    latency_avg_ = 0;
    const long delay = std::min<long>(span_ms_, std::max<long>(least_group_delay, res->vid_group_delay->read() + change));
    res->vid_group_delay->write_no_changeprocs(delay);
    base_res_t::make_pending_writes_happen();
}

void live_pos::update_recording_flags()
{
    if (!res->recording_now->read()) {
        warned_ = false;
        armed_ = false;
        sweep_gate_ = false;
    } else if (res->buf_frames->read() == 0) {
        sweep_gate_ = true;
    } else if (rate_mode_ != -4) {
        sweep_gate_ = false;
    }
}

live_pos::corner_set live_pos::image_corners() const
{
    const mtx T = mtx_multiply(mtx_from_pose_f(*result_.probe_pose.pose()), calibration_mtx_);
    // The x extent follows the frame height and the y extent the frame width.
    const double x_extent = (height_ - 1) * xscale_;
    const double y_extent = (width_ - 1) * yscale_;
    const std::array<point3, 4> points{point3{0, 0, 0}, point3{0, y_extent, 0}, point3{x_extent, 0, 0},
                                       point3{x_extent, y_extent, 0}};
    corner_set corners;
    for (std::size_t i = 0; i < 4; ++i)
        corners[i] = mtx_transform_point(T, points[i]);
    return corners;
}

bool live_pos::gate_frame(const vid_stat_t& frame)
{
    const corner_set corners = image_corners();
    bool publish = true;
    if (rate_mode_ != -2)
        publish = detect_still(corners, frame.time);
    return keep_test(corners, frame.time) && publish;
}

bool live_pos::frames_past_last_sweep() const
{
    const multi_sweeps* sweeps = res->sweeps->read();
    const long frames = res->buf_frames->read();
    if (sweeps == nullptr || sweeps->sweeps.empty())
        return frames >= 1;
    return frames - 1 > sweeps->sweeps.back().last_frame;
}

bool live_pos::detect_still(const corner_set& corners, std::uint64_t time)
{
    if (still_since_ == 0) {
        still_since_ = time;
        warned_ = false;
        armed_ = false;
    }
    bool all_still = true;
    for (std::size_t i = 0; i < 4; ++i)
        all_still = all_still && distance_sq(corners[i], still_corners_[i]) < still_sq;

    if (!all_still) {
        if (!armed_ && warned_)
            armed_ = true;
        still_corners_ = corners;
        warned_ = false;
        still_since_ = time;
        return true;
    }
    if (time - still_since_ < still_ticks)
        return true;
    bool publish = true;
    if (armed_) {
        give_cue(pairing_cue::still);
        armed_ = false;
        if (rate_mode_ == -4) {
            sweep_gate_ = false;
            if (frames_past_last_sweep()) {
                if (hooks_.end_sweep)
                    hooks_.end_sweep();
                publish = false;
            }
        }
        still_since_ = time;
    } else if (sweep_gate_) {
        if (!warned_)
            give_cue(pairing_cue::ready);
        warned_ = true;
    }
    return publish;
}

bool live_pos::keep_test(const corner_set& corners, std::uint64_t time)
{
    double largest = 0;
    for (std::size_t i = 0; i < 4; ++i)
        largest = std::max(largest, distance_sq(corners[i], kept_corners_[i]));
    const bool moved = largest >= move_sq_;

    if (rate_mode_ == -2) {
        bool steady = true;
        for (std::size_t i = 0; i < 4; ++i)
            steady = steady && distance_sq(corners[i], still_corners_[i]) < move_sq_small_;
        const bool keep = moved && steady;
        if (keep)
            kept_corners_ = corners;
        still_corners_ = corners;
        return keep;
    }
    if (!moved)
        return false;
    if (largest > move_sq_large_) {
        if (armed_) {
            give_cue(pairing_cue::jump);
            still_since_ = time;
            armed_ = false;
            if (hooks_.press_clear_tool)
                hooks_.press_clear_tool();
        } else if (rate_mode_ == -4 && res->recording_now->read()) {
            sweep_gate_ = true;
        }
    }
    kept_corners_ = corners;
    return true;
}

void live_pos::give_cue(pairing_cue cue) const
{
    if (hooks_.cue)
        hooks_.cue(cue);
}
