#include "positions/posinfo.h"

#include "platform/motive_api.h"
#include "positions/ascension_trackers.h"
#include "positions/bird_sensor_selection.h"
#include "positions/init_outcome_text.h"
#include "positions/optitrack_pose.h"
#include "positions/optitrack_probe.h"
#include "positions/polaris_serial_link.h"
#include "positions/polaris_tracker.h"
#include "positions/polhemus_trackers.h"
#include "positions/pose_queue.h"
#include "positions/sensor_report.h"
#include "positions/sensor_report_ui.h"
#include "positions/relative_pose.h"
#include "resources/resource_record.h"
#include "positions/program_clock_now.h"

#include <wx/log.h>

#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr std::uint64_t reply_timeout = 1'000'000;        // 0.1 s
constexpr std::uint64_t update_interval = 100'000;        // 10 ms between Motive updates
constexpr std::uint64_t read_interval = 200'000;          // 20 ms between device reads
constexpr std::uint64_t pointer_interval = 500'001;       // more than 50 ms between pointer samples
constexpr std::int64_t ticks_per_millisecond = 10'000;
// A garbled-reply notice stays at least this long, so a noisy line does not flicker.
constexpr std::uint64_t notice_hold = 20'000'000;         // 2 s
// How often the device path of a lost tracker is looked at.
constexpr std::uint64_t watch_interval = 5'000'000;       // 0.5 s
// Samples older than the newest one waiting by more than this are not published on the
// capture events: more than the longest paint. The pairer has them all the same.
constexpr std::uint64_t stale_limit = 5'000'000;          // 0.5 s

// A reply that carries a seen sample for the consumers (not a garbled one: its notice must be
// shown; not a missing one: it marks a gap).
bool is_plain_sample(const tracker_reading& reading)
{
    return reading.kind == tracker_reading::reply && reading.result == 0 && !reading.garbled
           && (reading.probe_wanted || reading.pointer_wanted);
}

// A reading whose samples are published: a reply the decoder did not give up on, or a
// request that got no answer (its samples are missing).
bool carries_samples(const tracker_reading& reading)
{
    return (reading.kind == tracker_reading::reply && reading.result != -1) || reading.kind == tracker_reading::no_answer;
}

// Every sample goes to the pairer's queue, whatever the capture events publish.
void queue_samples(bool probe_wanted, const pos_stat_t& probe, bool pointer_wanted, const pos_stat_t& pointer)
{
    pose_queue& queue = published_pose_queue();
    if (probe_wanted)
        queue.push(pose_sensor::probe, probe);
    if (pointer_wanted)
        queue.push(pose_sensor::pointer, pointer);
}

std::uint64_t sample_time(const tracker_reading& reading)
{
    return reading.probe_wanted ? reading.probe.time : reading.pointer.time;
}

const char* const garbled_text = "The tracker's replies are garbled: check its cable and serial speed";
const char* const no_answer_text = "The tracker does not answer: asking again";

// What a device path leads to, so that a device that came back can be told from the one
// that went: false when the path leads nowhere.
bool device_identity(const wxString& path, std::uint64_t (&identity)[3])
{
    struct stat info {};
    if (::stat(path.fn_str(), &info) != 0)
        return false;
    identity[0] = info.st_dev;
    identity[1] = info.st_ino;
    identity[2] = info.st_rdev;
    return true;
}
constexpr std::uint64_t magnetic_report_time = 1'000'000;  // 0.1 s

// The magnetic trackers' report exchanges: fixed-length records, the shape set only when it
// differs (setting it purges the port).
magnetic_exchange serial_exchange(serial_t& port)
{
    return [&port](const std::string& request, unsigned length) {
        if (port.record_length != length || port.terminator != 0)
            port.set_record_length(static_cast<int>(length), 0);
        port.pwrite(request.data(), static_cast<int>(request.size()));
        const unsigned got = port.pread(true, magnetic_report_time);
        return std::string(reinterpret_cast<const char*>(port.buffer), got);
    };
}

}  // namespace

posinfo::posinfo(posinfo_hooks hooks) : hooks_(std::move(hooks))
{
    reprobe_ = std::make_unique<pmf_functor<posinfo>>(this, &posinfo::reprobe_sensor);
    listeners_ = std::make_unique<pmf_functor<posinfo>>(this, &posinfo::capture_listeners_changed);
    poll_ = std::make_unique<pmf_functor<posinfo>>(this, &posinfo::poll_posinfo);
    watch_ = std::make_unique<pmf_functor<posinfo>>(this, &posinfo::watch_for_lost_port);

    res->pos_reprobe->read(reprobe_.get());
    res->temp_calib->read(reprobe_.get());
    const wxString port_name = res->serial_port->read(reprobe_.get());
    const int speed = static_cast<int>(res->serial_speed->read(reprobe_.get()));
    const int kind = res->pos_detect->read(reprobe_.get());
    const int probe_tool = res->polaris_port->read(reprobe_.get());
    const int pointer_tool = res->polaris_pointer->read(reprobe_.get());
    take_temporal_calibration();

    motive_library* library = installed_motive_library();
    if (library && library->found(motive_api_library_name))
        motive_.library = library;
    probe_for_sensor(speed, port_name, kind, probe_tool, pointer_tool);
    publish_sources();

    res->position_capture_event->read_worrylist_length(listeners_.get());
    res->pointer_capture_event->read_worrylist_length(listeners_.get());
}

posinfo::~posinfo()
{
    stop_reader();
    res->idle_event->remove_proc(poll_.get());
    res->idle_event->remove_proc(watch_.get());
    for (base_res_t* setting : std::initializer_list<base_res_t*>{res->pos_reprobe, res->temp_calib, res->serial_port,
                                                                  res->serial_speed, res->pos_detect,
                                                                  res->polaris_port, res->polaris_pointer})
        setting->remove_proc(reprobe_.get());
    res->position_capture_event->remove_worrylist_watcher(listeners_.get());
    res->pointer_capture_event->remove_worrylist_watcher(listeners_.get());
    if (found_ == sensor_polaris && port_.is_open())
        stop_polaris_tracking(port_);
    port_.close_port();
    if (motive_.started)
        motive_guarded([this] { motive_.api->TT_Shutdown(); });
}

std::uint64_t posinfo::now() const
{
    return program_clock_now();
}

void posinfo::take_temporal_calibration()
{
    temporal_calibration_ = static_cast<std::int64_t>(res->temp_calib->read()) * ticks_per_millisecond;
    if (reader_)
        reader_->set_temporal_calibration(temporal_calibration_);
}

void posinfo::reprobe_sensor()
{
    take_temporal_calibration();
    const bool setting_changed = res->pos_detect->has_changed() || res->serial_speed->has_changed()
                                 || res->serial_port->has_changed() || res->polaris_port->has_changed()
                                 || res->polaris_pointer->has_changed() || res->pos_reprobe->has_changed();
    if (!setting_changed)
        return;

    res->idle_event->remove_proc(watch_.get());
    const bool was_polling = polling_;
    if (was_polling)
        stop_posinfo();
    port_.close_port();
    volume_.kind = 0;
    probe_for_sensor(static_cast<int>(res->serial_speed->read()), res->serial_port->read(), res->pos_detect->read(),
                     res->polaris_port->read(), res->polaris_pointer->read());
    publish_sources();
    if (was_polling && found_ != sensor_none)
        start_posinfo();
}

void posinfo::publish_sources()
{
    res->sensor_volume->write_no_changeprocs(&volume_);
    const int pointer_tool = res->polaris_pointer->read();
    sensor_t pointer_source = sensor_none;
    const bool may_have_pointer = found_ == sensor_bird || found_ == sensor_polaris || found_ == sensor_optitrack;
    // A Bird that reads one sensor has no pointer whatever the tool asks.
    if (may_have_pointer && pointer_tool != 0 && (found_ != sensor_bird || tools_.pointer >= 0))
        pointer_source = tools_.dedicated_pointer ? sensor_pointer_only : static_cast<sensor_t>(found_);
    res->pointer_source->write_no_changeprocs(pointer_source);
    res->position_source->write_no_changeprocs(static_cast<sensor_t>(found_));
    base_res_t::make_pending_writes_happen();
}

void posinfo::set_status_line(const wxString& text, int colour)
{
    res->alert_string->write_no_changeprocs(text);
    res->alert_colour->write_no_changeprocs(static_cast<alert_t>(colour));
    base_res_t::make_pending_writes_happen();
}

int posinfo::probe_for_sensor(int speed, const wxString& port_name, int kind, int probe_tool, int pointer_tool)
{
    set_status_line(" ", alert_none);
    tracker_.reset();
    tools_ = tracker_tools{};
    found_ = sensor_none;

    if ((kind == pos_detect_auto || kind == pos_detect_optitrack) && probe_for_optitrack(probe_tool, pointer_tool)) {
        display_init_outcome(found_, kind, probe_tool, pointer_tool);
        return found_;
    }

    device_ = serial_device_path(hooks_.port_device ? hooks_.port_device(port_name) : port_name);
    if (!port_.open_port(device_) || !port_.set_params(speed, 8, 0, false, false)) {
        port_.close_port();
        display_init_outcome(sensor_none, kind, probe_tool, pointer_tool);
        return sensor_none;
    }
    port_.fill = 0;
    port_.record_length = serial_t::buffer_size;

    found_ = probe_for_serial_tracker(kind, speed, probe_tool, pointer_tool);
    if (found_ == sensor_none)
        port_.close_port();
    if (found_ == sensor_bird)
        say_which_birds_are_read(probe_tool, pointer_tool);
    display_init_outcome(found_, kind, probe_tool, pointer_tool);
    return found_;
}

// A Bird that reads one sensor (all but the trakSTAR) reads its first bird whatever the tools
// ask: the outcome names the bird read, and no pointer.
void posinfo::say_which_birds_are_read(int& probe_tool, int& pointer_tool) const
{
    const tracker_tools asked = bird_probe_sensors(probe_tool);
    if (asked.probe != tools_.probe || asked.reference != tools_.reference)
        probe_tool = 1;
    if (bird_pointer_sensor(pointer_tool).pointer != tools_.pointer)
        pointer_tool = 0;
}

// The serial trackers in their order: Fastrak, Bird family, Liberty/Patriot, Polaris.
int posinfo::probe_for_serial_tracker(int kind, int speed, int probe_tool, int pointer_tool)
{
    if (kind == pos_detect_auto || kind == pos_detect_fastrak)
        tracker_ = detect_fastrak(port_);
    const bool bird_kind = kind == pos_detect_auto || kind == pos_detect_flock || kind == pos_detect_mini
                           || kind == pos_detect_laser || kind == pos_detect_star;
    if (!tracker_ && bird_kind)
        tracker_ = probe_for_bird(port_, kind, probe_tool, pointer_tool);
    if (!tracker_ && (kind == pos_detect_auto || kind == pos_detect_patriot))
        tracker_ = detect_liberty(port_);
    if (!tracker_ && (kind == pos_detect_auto || kind == pos_detect_polaris))
        tracker_ = start_polaris(kind, speed, probe_tool, pointer_tool);
    if (!tracker_)
        return sensor_none;
    volume_ = tracker_->volume();
    tools_ = tracker_->tools();
    return tracker_->kind();
}

bool posinfo::probe_for_optitrack(int probe_tool, int pointer_tool)
{
    tracker_tools bodies;
    if (!::probe_for_optitrack(motive_, res->exec_dir->read(), probe_tool, pointer_tool, bodies))
        return false;
    tools_ = bodies;
    found_ = sensor_optitrack;
    volume_ = sensor_volume_t{};
    return true;
}

std::unique_ptr<serial_tracker> posinfo::start_polaris(int kind, int speed, int probe_tool, int pointer_tool)
{
    // The unit talks at 9600 until told otherwise; start-up moves it to the configured speed.
    port_.set_params(9600, 8, 0, false, false);
    auto box = hooks_.polaris_warning_box ? hooks_.polaris_warning_box
                                          : [](const wxString& message) { wxLogWarning("%s", message); };
    polaris_startup started =
        probe_for_polaris(polaris_serial_link(port_, res->exec_dir->read(), box), kind, speed, probe_tool, pointer_tool);
    if (!started.tracker)
        return nullptr;
    return std::move(started.tracker);
}

void posinfo::display_init_outcome(int found, int kind, int probe_tool, int pointer_tool)
{
    outcome_text_ = init_outcome_text(found, kind, probe_tool, pointer_tool);
    if (res->alert_string->read() != outcome_text_)
        res->alert_string->write_no_changeprocs(outcome_text_);
    res->alert_colour->write_no_changeprocs(alert_none);
    base_res_t::make_pending_writes_happen();
    wxLogDebug("%s", outcome_text_);
}

void posinfo::capture_listeners_changed()
{
    const std::int32_t listeners = res->position_capture_event->read_worrylist_length(nullptr)
                                   + res->pointer_capture_event->read_worrylist_length(nullptr);
    if (listeners <= 0) {
        if (polling_)
            stop_posinfo();
    } else if (!polling_ && found_ != sensor_none) {
        start_posinfo();
    } else if (reader_) {
        reader_->set_listeners(res->position_capture_event->read_worrylist_length(nullptr) > 0,
                               res->pointer_capture_event->read_worrylist_length(nullptr) > 0);
    }
}

void posinfo::start_posinfo()
{
    if (found_ == sensor_none) {
        wxLogError("start_posinfo: Trying to start position grabbing when no sensor has been found.");
        return;
    }
    polling_ = true;
    if (auto* polaris = dynamic_cast<polaris_tracker*>(tracker_.get()))
        polaris->show_status();
    if (tracker_) {
        start_reader();
    } else {
        pos_ask_for_position();
        motive_guarded([this] { motive_.api->TT_Update(); });
    }
    res->idle_event->read(poll_.get());
}

void posinfo::start_reader()
{
    const int speed = static_cast<int>(res->serial_speed->read());
    reader_ = std::make_unique<tracker_reader>(port_, *tracker_, tracker_pace{tracker_measurement_period(found_), speed},
                                               hooks_.wake);
    // The decoder's status texts go through the GUI thread.
    if (auto* polaris = dynamic_cast<polaris_tracker*>(tracker_.get()))
        polaris->report_status_to([reader = reader_.get()](const wxString& text, int colour) {
            reader->post_status_line(text, colour);
        });
    last_pointer_ = 0;
    pointer_published_ = false;
    reader_->start(res->position_capture_event->read_worrylist_length(nullptr) > 0,
                   res->pointer_capture_event->read_worrylist_length(nullptr) > 0, temporal_calibration_);
}

void posinfo::stop_reader()
{
    if (!reader_)
        return;
    reader_->stop();
    waiting_.clear();
    request_outstanding_ = reader_->request_outstanding();
    if (auto* polaris = dynamic_cast<polaris_tracker*>(tracker_.get()))
        polaris->report_status_to({});
    reader_.reset();
}

void posinfo::stop_posinfo()
{
    if (!polling_)
        wxLogError("stop_posinfo: Trying to stop position grabbing when is is not running.");
    res->idle_event->remove_proc(poll_.get());
    stop_reader();
    // No stale reply may stay in the port for the next start.
    if (request_outstanding_)
        pos_get_binary_record(true);
    request_outstanding_ = false;
    if (notice_ != notice::none) {
        notice_ = notice::none;
        set_status_line(outcome_text_, alert_none);
    }
    polling_ = false;
}

void posinfo::poll_posinfo()
{
    if (reader_) {
        publish_readings();
        return;
    }
    const std::uint64_t start = now();
    if (start - last_update_ < update_interval)
        return;
    last_update_ = start;
    motive_guarded([this] { motive_.api->TT_Update(); });
    if (start - last_read_ < read_interval)
        return;
    last_read_ = start;

    if (pos_get_binary_record(false) == -1)
        return;
    pos_ask_for_position();
    probe_.time = pointer_.time = start - static_cast<std::uint64_t>(temporal_calibration_);
    // The Motive API is read once a device read: no two samples lie closer.
    published_pose_queue().set_nominal_spacing(read_interval);
    queue_samples(probe_wanted_, probe_, pointer_wanted_, pointer_);
    if (probe_wanted_)
        res->position_capture_event->write(&probe_);
    if (pointer_wanted_ && now() - last_pointer_ >= pointer_interval) {
        res->pointer_capture_event->write(&pointer_);
        last_pointer_ = now();
    }
}

// The pairer's histories take every sample of the pass at once, through the queue. The
// capture events carry one sample a pass: their listeners run after the pass's procedure, and
// a second sample published in the same pass would overwrite the first before they saw it.
// The idle passes between paints take the rest in order.
void posinfo::publish_readings()
{
    published_pose_queue().set_nominal_spacing(reader_->nominal_spacing());
    for (tracker_reading& reading : reader_->take()) {
        if (carries_samples(reading))
            queue_samples(reading.probe_wanted, reading.probe, reading.pointer_wanted, reading.pointer);
        waiting_.push_back(std::move(reading));
    }
    drop_stale_samples();
    while (!waiting_.empty()) {
        const tracker_reading reading = std::move(waiting_.front());
        waiting_.pop_front();
        bool published = false;
        switch (reading.kind) {
        case tracker_reading::status_line:
            set_status_line(reading.text, reading.colour);
            break;
        case tracker_reading::no_answer:
            wxLogDebug("No reply from the tracker: sending the request again.");
            show_notice(notice::no_answer);
            published = publish_samples(reading);
            break;
        case tracker_reading::disconnected:
            tracker_lost();
            return;
        case tracker_reading::reply:
            published = publish_reading(reading);
            break;
        }
        if (published)
            break;
    }
    // What the reader thread logged is shown from here.
    wxLog::FlushActive();
}

// One sample a pass keeps up while the passes outrun the tracker. Passes held back by a busy
// machine would fall ever further behind it, and the events' listeners would follow the
// probe ever later: the stale samples go, so that they get the newest ones. A missing sample
// takes their place, so that none of them takes the gap they leave for a movement.
void posinfo::drop_stale_samples()
{
    const auto newest = std::find_if(waiting_.rbegin(), waiting_.rend(), is_plain_sample);
    if (newest == waiting_.rend())
        return;
    const std::uint64_t newest_time = sample_time(*newest);
    const auto stale = [newest_time](const tracker_reading& reading) {
        return is_plain_sample(reading) && sample_time(reading) + stale_limit < newest_time;
    };
    const auto first = std::find_if(waiting_.begin(), waiting_.end(), stale);
    if (first == waiting_.end())
        return;
    tracker_reading gap = *first;
    gap.result = 1;
    gap.probe.status = gap.pointer.status = pos_not_seen;
    const auto at = first - waiting_.begin();
    const auto dropped = std::erase_if(waiting_, stale);
    waiting_.insert(waiting_.begin() + at, std::move(gap));
    wxLogDebug("The tracker's samples came faster than they could be used: %zu stale ones dropped.",
               static_cast<std::size_t>(dropped));
}

bool posinfo::publish_reading(const tracker_reading& reading)
{
    if (reading.garbled)
        show_notice(notice::garbled);
    if (reading.result == -1)
        return false;
    if (reading.result == 0 && (reading.probe_wanted || reading.pointer_wanted))
        clear_notice();
    return publish_samples(reading);
}

bool posinfo::publish_samples(const tracker_reading& reading)
{
    probe_ = reading.probe;
    pointer_ = reading.pointer;
    bool published = false;
    if (reading.probe_wanted) {
        res->position_capture_event->write(&probe_);
        published = true;
    }
    // Pointer samples are spaced by their own times, however late they are published.
    if (reading.pointer_wanted && (!pointer_published_ || pointer_.time - last_pointer_ >= pointer_interval)) {
        res->pointer_capture_event->write(&pointer_);
        last_pointer_ = pointer_.time;
        pointer_published_ = true;
        published = true;
    }
    return published;
}

void posinfo::show_notice(notice kind)
{
    const std::uint64_t t = now();
    // A garbled line is said once and then held: repeating it would only flicker.
    if (kind == notice_ || (notice_ == notice::garbled && t - notice_time_ < notice_hold))
        return;
    notice_ = kind;
    notice_time_ = t;
    set_status_line(kind == notice::garbled ? garbled_text : no_answer_text, alert_warning);
}

void posinfo::clear_notice()
{
    if (notice_ == notice::none || (notice_ == notice::garbled && now() - notice_time_ < notice_hold))
        return;
    notice_ = notice::none;
    set_status_line(outcome_text_, alert_none);
}

// The device went away under the reader: the recording stops as any stop of imaging stops
// it, the user is told once, and the device path is watched for the device's return.
void posinfo::tracker_lost()
{
    res->idle_event->remove_proc(poll_.get());
    stop_reader();
    polling_ = false;
    request_outstanding_ = false;
    notice_ = notice::none;
    port_.close_port();
    tracker_.reset();
    tools_ = tracker_tools{};
    found_ = sensor_none;
    volume_ = sensor_volume_t{};
    lost_device_ = device_;
    lost_device_gone_ = !device_identity(lost_device_, lost_identity_);
    last_watch_ = now();
    outcome_text_ = wxString::Format("the tracker on %s was disconnected", lost_device_);
    wxLogDebug("%s", outcome_text_);
    set_status_line(outcome_text_, alert_error);
    publish_sources();
    res->stop_imaging->write();
    res->idle_event->read(watch_.get());
}

void posinfo::watch_for_lost_port()
{
    const std::uint64_t t = now();
    if (t - last_watch_ < watch_interval)
        return;
    last_watch_ = t;
    if (reprobe_when_port_returns())
        res->idle_event->remove_proc(watch_.get());
}

// True when the device path leads to a device again (a new one, or the old one after it was
// seen gone) and it was probed.
bool posinfo::reprobe_when_port_returns()
{
    std::uint64_t identity[3] = {};
    if (!device_identity(lost_device_, identity)) {
        lost_device_gone_ = true;
        return false;
    }
    if (!lost_device_gone_ && std::equal(identity, identity + 3, lost_identity_))
        return false;
    probe_for_sensor(static_cast<int>(res->serial_speed->read()), res->serial_port->read(), res->pos_detect->read(),
                     res->polaris_port->read(), res->polaris_pointer->read());
    publish_sources();
    capture_listeners_changed();
    return true;
}

void posinfo::pos_ask_for_position()
{
    if (tracker_) {
        tracker_->ask_for_position(port_);
        request_outstanding_ = true;
    } else if (found_ != sensor_optitrack) {
        wxLogDebug("Weird sensor in pos_ask_for_position.\n");
    }
}

int posinfo::pos_get_binary_record(bool wait)
{
    if (found_ == sensor_optitrack) {
        int result = 0;
        // A library that cannot serve its calls is warned about once: polling stops.
        if (!motive_guarded([&] { result = read_optitrack(); })) {
            if (polling_)
                stop_posinfo();
            return -1;
        }
        return result;
    }
    if (!tracker_) {
        wxLogDebug("Weird sensor in pos_get_binary_record.\n");
        return 0;
    }
    const unsigned length = port_.pread(wait, reply_timeout);
    if (length == 0)
        return -1;
    probe_.status = pointer_.status = pos_seen;
    tracker_samples samples{probe_, pointer_};
    samples.probe_listened = res->position_capture_event->read_worrylist_length(nullptr) > 0;
    samples.pointer_listened = res->pointer_capture_event->read_worrylist_length(nullptr) > 0;
    const int result = tracker_->decode(port_, length, samples);
    if (result == tracker_reply_incomplete)
        return -1;
    probe_wanted_ = samples.probe_wanted;
    pointer_wanted_ = samples.pointer_wanted;
    // A decoder that gives up leaves nothing outstanding: it is not asked again.
    request_outstanding_ = result != -1;
    return result;
}

pose_t posinfo::optitrack_body_pose(int body, bool& tracked)
{
    float x = 0, y = 0, z = 0, qx = 0, qy = 0, qz = 0, qw = 1, yaw = 0, pitch = 0, roll = 0;
    motive_.api->TT_RigidBodyLocation(body, &x, &y, &z, &qx, &qy, &qz, &qw, &yaw, &pitch, &roll);
    tracked = motive_.api->TT_IsRigidBodyTracked(body);
    // A location no tracked body can have is not published as seen.
    if (tracked && !optitrack_location_valid(x, y, z, qx, qy, qz, qw)) {
        tracked = false;
        optitrack_garbled_.garbled("a location outside Motive's range");
    }
    return optitrack_pose_to_euler(x, y, z, qx, qy, qz, qw);
}

int posinfo::read_optitrack()
{
    probe_wanted_ = tools_.probe >= 0 && res->position_capture_event->read_worrylist_length(nullptr) > 0;
    pointer_wanted_ = tools_.pointer >= 0 && res->pointer_capture_event->read_worrylist_length(nullptr) > 0;
    if (probe_wanted_) {
        bool tracked = false;
        pose_t pose = optitrack_body_pose(tools_.probe, tracked);
        if (tools_.reference >= 0) {
            bool reference_tracked = false;
            const pose_t reference = optitrack_body_pose(tools_.reference, reference_tracked);
            tracked = tracked && reference_tracked;
            pose = relative_pose(pose, reference);
        }
        probe_.status = tracked ? pos_seen : pos_not_seen;
        if (tracked)
            probe_.pose = make_pose_handle(std::make_unique<pose_t>(pose));
    }
    if (pointer_wanted_) {
        bool tracked = false;
        const pose_t pose = optitrack_body_pose(tools_.pointer, tracked);
        pointer_.status = tracked ? pos_seen : pos_not_seen;
        if (tracked)
            pointer_.pose = make_pose_handle(std::make_unique<pose_t>(pose));
    }
    return 0;
}

void posinfo::sensor_diagnostics()
{
    // The report's exchanges purge the port: the reply to polling's outstanding request would
    // be lost and the samples would stop. Polling pauses around them instead.
    const bool was_polling = polling_;
    if (was_polling)
        stop_posinfo();
    tracker_picture picture;
    const wxString text = status_report_text(picture);
    if (was_polling)
        start_posinfo();
    installed_sensor_report_ui().show_report(text, picture);
}

wxString posinfo::status_report_text(tracker_picture& picture)
{
    const wxString none = "No position sensor available.";
    sensor_report_ui& ui = installed_sensor_report_ui();
    switch (found_) {
    case sensor_fastrak:
        return fastrak_status_report(serial_exchange(port_));
    case sensor_bird:
        return bird_status_report(serial_exchange(port_), tracker_->bird_range());
    case sensor_liberty:
        return liberty_status_report(serial_exchange(port_));
    case sensor_polaris: {
        const polaris_setup& setup = static_cast<const polaris_tracker&>(*tracker_).setup();
        polaris_report_roles roles;
        roles.ports = tools_;
        roles.probe_handle = setup.probe_handle;
        roles.reference_handle = setup.reference_handle;
        roles.pointer_handle = setup.pointer_handle;
        roles.tx_mode = setup.tx_mode;
        roles.alerts = setup.alerts;
        return polaris_status_report(polaris_serial_queries(port_), roles, ui, picture);
    }
    case sensor_optitrack: {
        wxString text;
        if (!motive_guarded([&] { text = optitrack_status_report(*motive_.api, tools_, ui, picture); }))
            return none;
        return text;
    }
    default:
        return none;
    }
}
