#include "positions/recording_control.h"

#include "acquisition/frame_publication.h"
#include "acquisition/vid_stat.h"
#include "positions/frame_recorder.h"
#include "resources/playback_clock.h"
#include "positions/program_clock_now.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"
#include "reslice/recording_correction.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <chrono>
#include <limits>
#include <thread>

namespace {

constexpr long single_shot = -3;
constexpr long buffered = -5;

bool any_image_source()
{
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    return sources != nullptr && !sources->empty();
}

long frame_count()
{
    return static_cast<long>(frame_buffer->images.size());
}

frame_recorder recorder()
{
    return frame_recorder(*frame_buffer, *res->sweeps->read());
}

} // namespace

recording_backlog_reader& installed_recording_backlog()
{
    static recording_backlog_reader reader;
    return reader;
}

recording_control::recording_control(recording_tools& tools)
    : tools_(tools),
      with_positions_proc_(std::make_unique<pmf_functor<recording_control>>(this, &recording_control::record_activity)),
      images_only_proc_(
          std::make_unique<pmf_functor<recording_control>>(this, &recording_control::record_image_only_activity)),
      stop_proc_(std::make_unique<pmf_functor<recording_control>>(this, &recording_control::stop_imaging_raised)),
      backlog_proc_(std::make_unique<pmf_functor<recording_control>>(this, &recording_control::take_backlog_on_idle))
{
    res->stop_imaging->read(stop_proc_.get());
}

recording_control::~recording_control()
{
    // At program exit the resources may be gone before the window that owns this.
    if (res == nullptr)
        return;
    res->stop_imaging->remove_proc(stop_proc_.get());
    res->idle_event->remove_proc(backlog_proc_.get());
    res->live_pos_capture_event->remove_proc(with_positions_proc_.get());
    res->video_capture_event->remove_proc(images_only_proc_.get());
}

// ------------------------------------------------------------------ starting and stopping

void recording_control::record(bool on)
{
    if (!on) {
        stop_by_tool();
        return;
    }
    // The last recording's frames go into its own count before the next one begins.
    complete_stop();
    // The image sources' queues still hold frames of the live view from before the press.
    const std::uint64_t pressed = program_clock_now();
    const bool positions = res->pos_rec->read();
    const recording_settings settings = read_recording_settings();
    if (start_refused(positions, settings)) {
        tools_.set_down(recording_tool::record, false);
        return;
    }
    if (positions)
        start_with_positions(settings);
    else
        start_without_positions();
    tools_.restart_frame_rate();
    outcome_ = recording_outcome{pressed};
    recording_starts_at(pressed);
    res->recording_now->write_no_changeprocs(true);
    base_res_t::make_pending_writes_happen();
}

bool recording_control::start_refused(bool positions, const recording_settings& settings) const
{
    if (!positions) {
        // Set also when the start is then refused.
        res->frames_in_vol->write_no_changeprocs(1);
        res->flap_pairedscan->write_no_changeprocs(0);
        return !any_image_source();
    }
    if (!any_image_source() || (!settings.tracker && !settings.motor))
        return true;
    if (settings.motor && settings.steps < 1) {
        wxLogError("Cannot record with the probe motor: its frames per sweep (%ld) must be at least 1.",
                   settings.steps);
        return true;
    }
    return false;
}

void recording_control::start_with_positions(const recording_settings& settings)
{
    const bool volume_frames = settings.motor && !settings.tracker && settings.flap_mode != 1;
    res->frames_in_vol->write_no_changeprocs(volume_frames ? settings.steps : 1);
    res->flap_pairedscan->write_no_changeprocs(settings.flap_mode == 1 ? settings.volumes : 0);
    res->live_pos_capture_event->add_proc(with_positions_proc_.get());
    hooked_ = hooked::positions;
    tracked_ = settings.tracker;
    // "Buffered" erases frames from the front, under the job's frame indices: no job then.
    if (res->auto_correct_pos->read() && !res->buf_rf->read() && settings.tracker && settings.rate != buffered)
        correction_ = installed_recording_correction_factory()();
}

void recording_control::start_without_positions()
{
    res->video_capture_event->add_proc(images_only_proc_.get());
    hooked_ = hooked::images;
    tracked_ = false;
}

void recording_control::unhook_recording_procedure()
{
    if (hooked_ == hooked::positions)
        res->live_pos_capture_event->remove_proc(with_positions_proc_.get());
    else if (hooked_ == hooked::images)
        res->video_capture_event->remove_proc(images_only_proc_.get());
    hooked_ = hooked::none;
}

void recording_control::write_frame_size()
{
    const long size = res->buf_rf->read() ? res->rf_samples->read() * res->rf_vectors->read()
                                          : res->buf_width->read() * res->buf_height->read();
    res->frame_size->write_no_changeprocs(size);
}

void recording_control::finish_correction()
{
    if (correction_)
        correction_->finish_and_apply();
    correction_.reset();
}

void recording_control::renew_correction()
{
    if (!correction_)
        return;
    finish_correction();
    correction_ = installed_recording_correction_factory()();
}

// The frames captured before the release are still in the image source's queue and in the
// pairer, waiting for the poses of their time: the recording ends once they are taken. From a
// handler the idle pass runs here until then; inside a pass (a stop of imaging raised by a
// device), where the idle pass cannot run again, the recording ends on a later idle pass.
void recording_control::stop_by_tool()
{
    if (stopping_)
        return;
    if (hooked_ == hooked::none || base_res_t::writes_are_suspended()) {
        finish_stop_by_tool();
        return;
    }
    begin_stop(program_clock_now());
    if (backlog_taken())
        finish_stop_by_tool();
    else if (inside_pass_)
        res->idle_event->add_proc(backlog_proc_.get());
    else
        take_backlog_now();
}

void recording_control::begin_stop(std::uint64_t time)
{
    stopping_ = true;
    stop_time_ = time;
    fewest_held_ = std::numeric_limits<std::size_t>::max();
    passes_without_progress_ = 0;
    recording_stops_at(time);
}

// The wait is for frames still to be captured and poses still to be measured, not for the GUI
// thread: while what is held of the recording shrinks, the frames already captured are being
// taken, and the wait starts anew. Frames the image source holds are taken one an idle pass,
// however seldom a busy machine runs the passes: while it holds any, the wait is counted in
// passes. The held frames can only shrink, so the wait stays bounded by what the queues hold.
bool recording_control::waited_longest()
{
    const auto now = std::chrono::steady_clock::now();
    const recording_backlog left = backlog_left();
    const std::size_t held = left.source.frames + left.pairing;
    ++passes_without_progress_;
    if (held < fewest_held_) {
        fewest_held_ = held;
        passes_without_progress_ = 0;
        stop_deadline_ = now + std::chrono::microseconds(longest_stop_wait / 10);
    }
    if (left.source.frames > 0)
        return passes_without_progress_ > passes_to_take_a_frame;
    return now >= stop_deadline_;
}

bool recording_control::backlog_taken() const
{
    // A frame published in this pass reaches the recorder later in the pass.
    if (res->live_pos_capture_event->has_changed() || res->video_capture_event->has_changed())
        return false;
    return backlog_left().empty();
}

recording_backlog recording_control::backlog_left() const
{
    const recording_backlog_reader& reader = installed_recording_backlog();
    recording_backlog left = reader ? reader(stop_time_) : recording_backlog{};
    // Frames recorded without positions do not wait for the pairer.
    if (hooked_ != hooked::positions)
        left.pairing = 0;
    return left;
}

void recording_control::take_backlog_now()
{
    while (!backlog_taken() && !waited_longest()) {
        // The image source, the tracker's layer and the pairer take their turns as on an idle pass.
        res->idle_event->write();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finish_stop_by_tool();
}

void recording_control::take_backlog_on_idle()
{
    if (backlog_taken() || waited_longest())
        finish_stop_by_tool();
}

void recording_control::complete_stop()
{
    if (!stopping_)
        return;
    res->idle_event->remove_proc(backlog_proc_.get());
    if (inside_pass_ || base_res_t::writes_are_suspended())
        finish_stop_by_tool();
    else
        take_backlog_now();
}

void recording_control::finish_stop_by_tool()
{
    end_waiting(stopping_ ? stop_time_ : program_clock_now());
    unhook_recording_procedure();
    write_frame_size();
    const bool positions = res->pos_rec->read();
    const recording_settings settings = read_recording_settings();
    if (settings.motor && positions)
        recorder().trim_motor_groups(settings);
    res->recording_now->write_no_changeprocs(false);
    recording_starts_at(0);
    finish_correction();
    if (positions && tracked_ && settings.rate != single_shot && settings.rate != buffered) {
        res->sweeps->read()->add_sweep(static_cast<std::int32_t>(frame_count() - 1));
        res->sweeps_flag->write_no_changeprocs();
    }
    publish_count();
    tools_after_stop(frame_count());
    tools_.show_frames_recorded(static_cast<int>(frame_count()));
    report_frames_not_kept();
}

// What the recording could not keep of the frames captured before `until`: frames still
// waiting in the pairer when the stop could wait no longer had no pose of their time either.
void recording_control::end_waiting(std::uint64_t until)
{
    res->idle_event->remove_proc(backlog_proc_.get());
    const recording_backlog left = stopping_ ? backlog_left() : recording_backlog{};
    stopping_ = false;
    outcome_.until = until;
    outcome_.without_pose = recording_frames_without_pose() + left.pairing;
    outcome_.not_taken = left.source.frames;
    outcome_.lost = left.source.lost;
}

// Frames without a pose are the tracker's to explain (an outage, a lost line): the status
// line says how many, after what it already says of the tracker. Frames the image source still
// held are the program's failure and are logged as such.
void recording_control::report_frames_not_kept() const
{
    if (outcome_.without_pose > 0) {
        const wxString text = wxString::Format(
            "Recording: %llu frames were not kept, the tracker measured no pose of the probe at their time",
            static_cast<unsigned long long>(outcome_.without_pose));
        wxLogInfo("%s.", text);
        const bool tracker_error = res->alert_colour->read() == alert_error;
        res->alert_string->write_no_changeprocs(tracker_error ? res->alert_string->read() + "; " + text : text);
        if (!tracker_error)
            res->alert_colour->write_no_changeprocs(alert_warning);
        base_res_t::make_pending_writes_happen();
    }
    if (outcome_.not_taken > 0)
        wxLogWarning("%zu frames captured before Record was released could not be taken from the image source in "
                     "time and are not in the recording.",
                     outcome_.not_taken);
}

void recording_control::stop_by_itself(bool positions)
{
    end_waiting(stopping_ ? stop_time_ : program_clock_now());
    tools_.set_down(recording_tool::record, false);
    tools_after_stop(frame_count());
    unhook_recording_procedure();
    res->recording_now->write_no_changeprocs(false);
    recording_starts_at(0);
    write_frame_size();
    if (positions)
        finish_correction();
    publish_count();
    tools_.show_frames_recorded(static_cast<int>(frame_count()));
    report_frames_not_kept();
}

void recording_control::publish_count()
{
    // Every write of the image file's name counts as a change: its watchers see the new frames.
    res->bin_im_filename->write_no_changeprocs(res->bin_im_filename->read());
    res->buf_frames->write_no_changeprocs(static_cast<std::int32_t>(frame_count()));
    base_res_t::make_pending_writes_happen();
}

void recording_control::tools_after_stop(long count)
{
    if (count > 0)
        tools_.enable(recording_tool::play, true);
    else
        tools_.enable(recording_tool::clear, false);
}

// ------------------------------------------------------------------ the recording procedures

void recording_control::record_activity()
{
    const vidpos_stat_t* pair = res->live_pos_capture_event->read();
    if (pair == nullptr)
        return;
    // The pairer may still have held a frame of the live view for its samples at the press;
    // while the stop takes the frames before the release, the live view's go on after it.
    if (pair->frame != nullptr && !frame_delivery_now().of_recording(pair->frame->time))
        return;
    const recording_settings settings = read_recording_settings();
    bool sweep_closed = false;
    const record_step step = recorder().record_pair(*pair, settings, sweep_closed);
    if (step == record_step::ignored)
        return;
    if (sweep_closed)
        renew_correction();
    if (step == record_step::stopped) {
        stop_by_itself(true);
        return;
    }
    tools_.enable(recording_tool::clear, true);
    tools_.enable(recording_tool::play, false);
    if (correction_)
        correction_->correct_frame(static_cast<std::int32_t>(frame_count() - 1));
}

void recording_control::record_image_only_activity()
{
    const vid_stat_t* frame = res->video_capture_event->read();
    if (frame == nullptr) {
        wxLogDebug("Null pointer came out of a video capture driver !! spotted in RecordImageOnlyActivity");
        return;
    }
    // While the stop takes the frames before the release, the live view's go on after it.
    if (frame_delivery_now().after_recording(frame->time))
        return;
    if (recorder().record_image(*frame, read_recording_settings()) == record_step::stopped) {
        stop_by_itself(false);
        return;
    }
    tools_.enable(recording_tool::clear, true);
    tools_.enable(recording_tool::play, false);
}

// ------------------------------------------------------------------ Clear, sweeps, playback

void recording_control::clear()
{
    if (!res->recording_now->read()) {
        tools_.set_playback_origin(playback_origin(program_clock_now(), *frame_buffer, 0));
        res->buf_current_frame->write(0);
        tools_.restart_frame_rate();
        return;
    }
    const recording_settings settings = read_recording_settings();
    if (recorder().clear_while_recording(settings, res->pos_rec->read())) {
        tools_.enable(recording_tool::clear, false);
        tools_.enable(recording_tool::play, false);
    }
    if (res->buf_frames->read() > frame_count())
        res->buf_frames->write_no_changeprocs(static_cast<std::int32_t>(frame_count()));
    // The dropped job is not applied: its frames are gone.
    if (correction_)
        correction_ = installed_recording_correction_factory()();
    res->corrected_pos->write_no_changeprocs(false);
    res->corrected_pressure->write_no_changeprocs(false);
    res->buf_current_frame->write_no_changeprocs(0);
    base_res_t::make_pending_writes_happen();
}

void recording_control::end_sweep()
{
    res->sweeps->read()->add_sweep(static_cast<std::int32_t>(frame_count() - 1));
    renew_correction();
}

void recording_control::play(bool on)
{
    if (on) {
        tools_.step_playback_on_idle(true);
        tools_.set_playback_origin(
            playback_origin(program_clock_now(), *frame_buffer, res->buf_current_frame->read()));
        tools_.restart_frame_rate();
        tools_.show_playing(true);
    } else {
        tools_.step_playback_on_idle(false);
        tools_.show_frames_recorded(-1);
        tools_.show_playing(false);
    }
}

void recording_control::press_clear_tool()
{
    if (tools_.is_enabled(recording_tool::clear))
        clear();
}

void recording_control::stop_imaging_raised()
{
    inside_pass_ = true;
    stop_record_and_live();
    inside_pass_ = false;
}

void recording_control::stop_record_and_live()
{
    // What follows (a data set opened or saved) must find the recording ended.
    complete_stop();
    if (tools_.is_down(recording_tool::record)) {
        tools_.set_down(recording_tool::record, false);
        record(false);
    }
    if (tools_.is_down(recording_tool::live)) {
        tools_.set_down(recording_tool::live, false);
        tools_.live_released();
    }
}
