#pragma once
// The frame-grabber back end (image-source type 1): video from the capture devices of the
// capture-device layer. It lists the usable devices, opens and connects the selected one,
// runs it against the program clock, and hands each due frame of its queue to the front.
//
// Graph states: 0 device layer not initialised, 1 initialised (no device open), 2 device
// open, 3 connected and stopped, 4 running. Everything here runs on the GUI thread; the
// device's streaming thread enters only through GrabberCB.
#include "acquisition/dsi_ring_buffer.h"
#include "acquisition/frame_publication.h"
#include "acquisition/grabber_cb.h"
#include "acquisition/image_source_backend.h"
#include "acquisition/image_source_type.h"
#include "acquisition/lost_frames_report.h"
#include "platform/capture_device.h"
#include "resources/base_functor.h"
#include "resources/base_res.h"

#include <wx/string.h>

#include <memory>
#include <vector>

// The usable devices (or, while probing, all named devices) and the selected one.
struct capture_device_table {
    std::vector<wxString> names;  // friendly names
    std::vector<int> positions;   // position in the device layer's enumeration
    std::vector<int> formats;     // pixel format chosen when the device was probed
    int selected = 0;
};

class DSImageCap final : public image_source_backend {
public:
    // clock: the program clock (samples and due times are measured on it).
    DSImageCap(std::shared_ptr<capture_device_system> system, capture_clock clock);
    ~DSImageCap() override;  // destroy_DSImageCap
    DSImageCap(const DSImageCap&) = delete;
    DSImageCap& operator=(const DSImageCap&) = delete;

    // --- The back-end contract ------------------------------------------------------------
    bool serves(std::int32_t type) const override;
    void construct() override { construct_DSImageCap(); }
    void source_selected(std::int32_t) override { update_video_resources(); }
    void start(std::int32_t) override { StartGrabber(); }
    void poll() override { grab_frame(); }
    void stop() override { StopGrabber(); }
    frame_backlog backlog_before(std::uint64_t time) override;

    // Lists the usable devices in RES_VID_CARD_LIST and leaves the selected one connected.
    bool construct_DSImageCap();
    void StartGrabber();
    void StopGrabber();
    // Publishes the next due frame of the queue, if any: while recording every frame in turn.
    // Throws std::bad_alloc when the queue ran out of memory.
    void grab_frame();
    // Publishes the selected device's properties while a frame-grabber entry is selected.
    void update_video_resources();
    // Change procedure on the image settings.
    void DSImageCap_changed();

    // --- Device path -----------------------------------------------------------------------
    bool ConstructFilterGraph(const capture_device_table& table, bool report);
    bool ConnectFilterGraph(bool report);
    void ReleaseFilterGraph();
    bool set_size_and_format(int& width, int& height);
    bool set_video_standard(video_standard_t standard);
    bool set_crossbar(int connector);

    // --- State, for the front's tests and the configuration dialogs ------------------------
    int state() const { return state_; }
    const capture_device_table& devices() const { return table_; }
    int capture_width() const { return capture_width_; }
    int capture_height() const { return capture_height_; }
    int ports() const { return ports_; }
    bool standard_ok() const { return standard_ok_; }
    const vid_stat_t& latest() const { return latest_; }
    DSIRingBuffer* ring() const { return ring_.get(); }
    GrabberCB* grabber() const { return grabber_.get(); }

private:
    std::vector<wxString> list_devices();
    bool probe_device(const capture_device_table& all, int k);
    int probe_ports();
    void set_queue_geometry();
    void set_rate_cap();
    void copy_flow_settings();
    void recording_switched();
    void rebuild_device();
    void route_fallback_port();
    void watch(base_res_t* resource);

    std::shared_ptr<capture_device_system> system_;
    capture_clock clock_;
    std::unique_ptr<capture_session> session_;
    std::unique_ptr<DSIRingBuffer> ring_;
    std::unique_ptr<GrabberCB> grabber_;
    int state_ = 0;
    capture_device_table table_;
    vid_stat_t latest_;
    lost_frames_report lost_frames_;
    int ports_ = 0;
    int capture_width_ = 0;
    int capture_height_ = 0;
    bool doppler_ = false;
    bool standard_ok_ = false;
    bool video_pin_ = false;
    std::unique_ptr<pmf_functor<DSImageCap>> changed_proc_;
    std::vector<base_res_t*> watched_;
    bool watching_capture_props_ = false;
};
