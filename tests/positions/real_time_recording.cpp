#include "real_time_recording.h"

#include "busy_gui_thread.h"

#include "acquisition/dsimagecap.h"
#include "acquisition/frame_publication.h"
#include "acquisition/qv_video_capture.h"
#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "platform/prompt_scheduling.h"
#include "platform/simulated_capture_device.h"
#include "platform/simulated_tracker_line.h"
#include "positions/live_pos.h"
#include "positions/posinfo.h"
#include "positions/recording_control.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/contour_object.h"

#include "fake_recording_tools.h"
#include "published_poses.h"
#include "timed_line_writes.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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


// One process per core spinning at ordinary priority, as other work on the machine would.
class busy_processes {
public:
    explicit busy_processes(bool wanted)
    {
        if (!wanted)
            return;
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                children.push_back(pid);
            else
                wxLogError("A busy process could not be started: %s", std::strerror(errno));
        }
    }
    ~busy_processes()
    {
        for (pid_t pid : children)
            ::kill(pid, SIGKILL);
        for (pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
    }
    busy_processes(const busy_processes&) = delete;
    busy_processes& operator=(const busy_processes&) = delete;

private:
    std::vector<pid_t> children;
};

// While it lives, this thread and the threads it starts run as an ordinary user's: no
// real-time priority (the limit is 0 and the right to exceed it is set aside).
class without_real_time_rights {
public:
    explicit without_real_time_rights(bool wanted)
    {
        if (!wanted)
            return;
        ::getrlimit(RLIMIT_RTPRIO, &limit);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_RTPRIO, &none) != 0)
            wxLogError("The real-time priority limit could not be lowered: %s", std::strerror(errno));
        if (::syscall(SYS_capget, &header, rights) != 0) {
            wxLogError("The rights of the process could not be read: %s", std::strerror(errno));
            return;
        }
        __user_cap_data_struct fewer[2] = {rights[0], rights[1]};
        fewer[0].effective &= ~(1u << CAP_SYS_NICE);
        if (::syscall(SYS_capset, &header, fewer) != 0)
            wxLogError("The right to real-time priority could not be set aside: %s", std::strerror(errno));
        dropped = true;
    }
    ~without_real_time_rights()
    {
        if (!dropped)
            return;
        ::syscall(SYS_capset, &header, rights);
        ::setrlimit(RLIMIT_RTPRIO, &limit);
    }
    without_real_time_rights(const without_real_time_rights&) = delete;
    without_real_time_rights& operator=(const without_real_time_rights&) = delete;

private:
    bool dropped = false;
    rlimit limit{};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[2] = {};
};

bool real_time_refused()
{
    bool refused = false;
    std::thread probe([&refused] { refused = !schedule_this_thread_promptly(); });
    probe.join();
    return refused;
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

// The session itself, on the resource record and frame buffer made by the caller.
void record(const real_time_recording_setup& setup, const wxString& folder, real_time_recording_figures& figures)
{
    const std::uint64_t start = clock_now();
    auto path = [start](int, std::uint64_t ticks) {
        return circle_path(static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(start));
    };
    simulated_tracker_config config;
    config.line_baud = setup.baud;
    config.latency = kit_device_latency;
    // The simulated device is hardware of its own: it keeps its rights; the program gives them up.
    simulated_tracker_line line(make_tracker_simulator(config, path), clock_now);
    timed_line_writes line_writes(line, clock_now);

    res->buf_width->write(frame_width);
    res->buf_height->write(frame_height);
    res->cal_date->write("12 Dec 2026");
    res->serial_port->write(wxString(line.port_path()));
    res->serial_speed->write(setup.baud);
    res->pos_detect->write(pos_detect_fastrak);
    res->temp_calib->write(static_cast<long>(kit_device_latency / 10'000));
    posinfo layer;
    figures.tracker_found = layer.found() == sensor_fastrak;
    if (!figures.tracker_found)
        return;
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
    tools.set_down(recording_tool::record, true);
    control->record(true);
    const auto recording_ticks = static_cast<std::uint64_t>(setup.seconds * static_cast<double>(ticks_per_second));
    const std::uint64_t recording_began = clock_now();
    const std::uint64_t outage_at = recording_began + recording_ticks / 2;
    std::uint64_t silenced = 0, answering = 0;
    run_for(recording_ticks, [&](std::uint64_t now) {
        if (!setup.outage)
            return;
        if (silenced == 0 && now >= outage_at) {
            line.set_fault(tracker_reply_fault::silence);
            silenced = clock_now();
        } else if (silenced != 0 && answering == 0 && now >= silenced + outage_ticks) {
            line.set_fault(tracker_reply_fault::none);
            answering = clock_now();
        }
    });
    tools.set_down(recording_tool::record, false);
    control->record(false);
    control.reset();

    figures.saved = save_and_read_back(folder);
    std::vector<double> errors;
    for (const saved_frame& frame : buffered_frames()) {
        const simulated_pose want = path(0, frame.time);
        errors.push_back(10.0 * std::hypot(frame.pose.x - want.x, frame.pose.y - want.y, frame.pose.z - want.z));
        if (silenced != 0 && frame.time >= silenced && frame.time <= answering)
            ++figures.frames_in_outage;
        if (silenced != 0 && frame.time + near_outage_ticks >= silenced && frame.time <= answering + near_outage_ticks)
            ++figures.frames_near_outage;
    }
    std::vector<double> sample_errors;
    for (const published_pose& p : published.poses) {
        const simulated_pose want = path(0, p.time);
        sample_errors.push_back(10.0 * std::hypot(p.pose.x - want.x, p.pose.y - want.y, p.pose.z - want.z));
    }
    figures.sample_p95_mm = percentile(sample_errors, 0.95);
    figures.sample_max_mm = percentile(sample_errors, 1.0);
    figures.frames = errors.size();
    figures.median_mm = percentile(errors, 0.5);
    figures.p95_mm = percentile(errors, 0.95);
    figures.max_mm = percentile(errors, 1.0);
}

}  // namespace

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
