#pragma once
// posinfo: the one object through which the program finds and reads a tracking system.
//
// It probes for a tracker at construction and whenever a position setting changes, reports
// the outcome on the status line and in RES_POSITION_SOURCE / RES_POINTER_SOURCE, and while
// anything listens to RES_POSITION_CAPTURE_EVENT or RES_POINTER_CAPTURE_EVENT reads the
// tracker and publishes time-stamped pose records there, one a pass, and every one of them in
// the pairer's queue (pose_queue). A serial tracker is read on a thread of its own
// (tracker_reader); its samples are published on the idle event. Every member is called on
// the GUI thread.
#include "positions/bad_reply_log.h"
#include "positions/motive_session.h"
#include "positions/pos_stat.h"
#include "positions/serial.h"
#include "positions/serial_tracker.h"
#include "positions/tracker_picture.h"
#include "positions/tracker_reader.h"
#include "resources/base_functor.h"

#include <deque>
#include <functional>
#include <memory>

// What the layer asks of the parts around it.
struct posinfo_hooks {
    // The device to open for a configured port name; without it the name itself.
    std::function<wxString(const wxString& port_name)> port_device;
    // Shows a Polaris tool warning in a box; without it the warning is logged.
    std::function<void(const wxString& message)> polaris_warning_box;
    // Called on the tracker's reader thread when samples wait to be published: wakes the
    // GUI thread's idle processing.
    std::function<void()> wake;
};

class posinfo {
public:
    explicit posinfo(posinfo_hooks hooks = {});
    ~posinfo();
    posinfo(const posinfo&) = delete;
    posinfo& operator=(const posinfo&) = delete;

    // Change procedure of the position settings and RES_POS_REPROBE.
    void reprobe_sensor();
    // Probes for `kind` (pos_detect_t) on the named port; returns the kind found (sensor_t).
    int probe_for_sensor(int speed, const wxString& port_name, int kind, int probe_tool, int pointer_tool);
    void display_init_outcome(int found, int kind, int probe_tool, int pointer_tool);
    // Watcher of the number of listeners on the two capture events.
    void capture_listeners_changed();
    void start_posinfo();
    void stop_posinfo();
    // Change procedure of RES_IDLE_EVENT while polling: publishes what the reader read.
    void poll_posinfo();
    // Change procedure of RES_IDLE_EVENT while a lost tracker's device is awaited.
    void watch_for_lost_port();
    void pos_ask_for_position();
    // -1 no reply (or the tracker must not be asked again), 1 unusable reply, 0 decoded.
    int pos_get_binary_record(bool wait);
    // The status report of the tracker found, shown through the installed report screen.
    void sensor_diagnostics();

    int found() const { return found_; }
    bool polling() const { return polling_; }
    tracker_tools tools() const { return tools_; }
    serial_t& port() { return port_; }
    pos_stat_t& probe() { return probe_; }
    pos_stat_t& pointer() { return pointer_; }
    const sensor_volume_t& volume() const { return volume_; }

private:
    int probe_for_serial_tracker(int kind, int speed, int probe_tool, int pointer_tool);
    void say_which_birds_are_read(int& probe_tool, int& pointer_tool) const;
    bool probe_for_optitrack(int probe_tool, int pointer_tool);
    std::unique_ptr<serial_tracker> start_polaris(int kind, int speed, int probe_tool, int pointer_tool);
    void publish_sources();
    wxString status_report_text(tracker_picture& picture);
    int read_optitrack();
    pose_t optitrack_body_pose(int body, bool& tracked);
    void take_temporal_calibration();
    std::uint64_t now() const;
    void set_status_line(const wxString& text, int colour);
    void start_reader();
    void stop_reader();
    void publish_readings();
    void drop_stale_samples();
    // Publishes one reading; false when it published nothing.
    bool publish_reading(const tracker_reading& reading);
    // Writes the reading's samples on the capture events; true when one went out.
    bool publish_samples(const tracker_reading& reading);
    void tracker_lost();
    bool reprobe_when_port_returns();
    // Status-line notices of a misbehaving tracker over the outcome text.
    enum class notice { none, no_answer, garbled };
    void show_notice(notice kind);
    void clear_notice();

    posinfo_hooks hooks_;
    serial_t port_;
    // The device path the port was opened on.
    wxString device_;
    std::unique_ptr<serial_tracker> tracker_;
    std::unique_ptr<tracker_reader> reader_;
    // Readings taken from the reader and not yet published.
    std::deque<tracker_reading> waiting_;
    motive_session motive_;
    bool polling_ = false;
    bool probe_wanted_ = false;
    bool pointer_wanted_ = false;
    pos_stat_t probe_;
    pos_stat_t pointer_;
    bool request_outstanding_ = false;
    std::int64_t temporal_calibration_ = 0;
    int found_ = sensor_none;
    tracker_tools tools_;
    sensor_volume_t volume_;
    wxString outcome_text_;
    // Locations of tracked Optitrack bodies that no body can have.
    bad_reply_log optitrack_garbled_;
    notice notice_ = notice::none;
    std::uint64_t notice_time_ = 0;
    // Poll gates: the last Motive update, the last device read; the time of the last
    // pointer sample published.
    std::uint64_t last_update_ = 0;
    std::uint64_t last_read_ = 0;
    std::uint64_t last_pointer_ = 0;
    bool pointer_published_ = false;
    // A tracker that went away: its device path, whether the path has been seen gone since,
    // what the path led to, and when it was last looked at.
    wxString lost_device_;
    bool lost_device_gone_ = false;
    std::uint64_t lost_identity_[3] = {};
    std::uint64_t last_watch_ = 0;
    std::unique_ptr<pmf_functor<posinfo>> reprobe_;
    std::unique_ptr<pmf_functor<posinfo>> listeners_;
    std::unique_ptr<pmf_functor<posinfo>> poll_;
    std::unique_ptr<pmf_functor<posinfo>> watch_;
};
