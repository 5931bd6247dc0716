/*
 * Takes a video capture device from discovery through opening, connecting and streaming to
 * release, with state_ recording how far it has got. construct_DSImageCap probes the named
 * devices, keeps the usable ones in table_ and opens the selected one. StartGrabber runs the
 * connected device, or first opens and connects it again. While it runs, frames pass through
 * grabber_ into ring_, and grab_frame moves the next due one into latest_ and publishes it. The
 * ring's loss counters go to lost_frames_ at each grab, each backlog query and at the stop.
 * Setting changes arrive through changed_proc_, which is registered with every watched resource.
 */
#include "acquisition/dsimagecap.h"

#include "acquisition/capture_settings_choice.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>

namespace {

constexpr std::uint64_t start_lead_ticks = 1'000'000;  // the stream starts 0.1 s after the request
// Longest wait for the stream to come to rest. When it runs out, StopGrabber leaves state_ at 4.
constexpr int stop_timeout_ms = 100;

// The clamp comes before the cast because a negative number cast to an unsigned type wraps to a
// huge delay. A setting of 40 gives 40 * ticks_per_millisecond, and -5 gives 0.
std::uint64_t group_delay_ticks()
{
    // A negative delay would make frames due before they are taken: treat it as none.
    return static_cast<std::uint64_t>(std::max<std::int32_t>(res->vid_group_delay->read(), 0)) * ticks_per_millisecond;
}

}  // namespace

DSImageCap::DSImageCap(std::shared_ptr<capture_device_system> system, capture_clock clock)
    : system_(std::move(system)), clock_(std::move(clock)),
      changed_proc_(std::make_unique<pmf_functor<DSImageCap>>(this, &DSImageCap::DSImageCap_changed))
{
}

// The order matters. The session was given a raw pointer to the grabber, and the grabber refers to
// the ring, so they go in the order session, grabber, ring. The resources hold raw pointers to
// changed_proc_, so it is removed from them before the member itself is destroyed.
DSImageCap::~DSImageCap()
{
    if (state_ == 4)
        StopGrabber();
    if (state_ >= 2)
        ReleaseFilterGraph();
    grabber_.reset();
    ring_.reset();
    state_ = 0;
    for (base_res_t* resource : watched_)
        resource->remove_proc(changed_proc_.get());
    if (watching_capture_props_)
        res->vid_show_capture_props->remove_proc(changed_proc_.get());
    table_ = capture_device_table{};
    latest_.frame.release();
}

bool DSImageCap::serves(std::int32_t type) const { return type == image_source_direct_show; }

// watched_ names each resource once and is the destructor's list of where changed_proc_ must be
// removed. A resource watched in any other way needs its own removal, as vid_show_capture_props
// has.
void DSImageCap::watch(base_res_t* resource)
{
    resource->add_proc(changed_proc_.get());
    if (std::find(watched_.begin(), watched_.end(), resource) == watched_.end())
        watched_.push_back(resource);
}

// --- Construction -------------------------------------------------------------------------

bool DSImageCap::construct_DSImageCap()
{
    // The ring, the grabber and the device layer are set up only from state 0. If initialisation
    // fails, state_ stays 0 and a later call builds them afresh.
    if (state_ == 0) {
        watch(res->vid_group_delay);
        watch(res->recording_now);
        ring_ = std::make_unique<DSIRingBuffer>(clock_, group_delay_ticks());
        grabber_ = std::make_unique<GrabberCB>(*ring_);
        // The converters run on the streaming thread: they get their settings from the queue,
        // which the change procedure keeps up to date.
        watch(res->vid_grey_thresh);
        watch(res->vid_chroma_thresh);
        if (!system_ || !system_->initialise()) {
            wxLogWarning("Could not initialize COM library - image acquisition will not be available.");
            return false;
        }
        state_ = 1;
    }

    capture_device_table all;
    all.names = list_devices();
    if (all.names.empty())
        return false;
    for (int k = 0; k < static_cast<int>(all.names.size()); ++k)
        all.positions.push_back(k);

    table_ = capture_device_table{};
    watch(res->buf_doppler);
    // The Doppler mode must be known before probing, because set_size_and_format passes doppler_
    // to the choice of capabilities.
    doppler_ = res->buf_doppler->read();
    copy_flow_settings();

    for (int k = 0; k < static_cast<int>(all.names.size()); ++k) {
        if (probe_device(all, k)) {
            // The three vectors grow together, so one index serves them all. If the second of
            // three devices fails its probe, positions becomes {0, 2}, and selecting entry 1 opens
            // enumerated device 2.
            table_.names.push_back(all.names[k]);
            table_.positions.push_back(all.positions[k]);
            table_.formats.push_back(ring_->format());
        }
    }
    if (table_.names.empty())
        return false;

    watch(res->vid_card);
    const std::int32_t card = res->vid_card->read();
    // A card number outside the table falls back to the first usable device: with two devices, 5
    // or -1 selects 0.
    table_.selected = card >= 0 && card < static_cast<std::int32_t>(table_.names.size()) ? card : 0;
    ring_->set_format(table_.formats[table_.selected]);
    if (!ConstructFilterGraph(table_, true)) {
        wxLogWarning("(646) Unable to configure video capture card for B-scan acquisition.");
        return false;
    }

    // The format first: the crossbar is reached only through a known video output.
    if (!set_size_and_format(capture_width_, capture_height_)) {
        ReleaseFilterGraph();
        wxLogWarning("Unable to set image capture size and format.");
        return false;
    }
    // Probing the ports needs the open session and the video_pin_ that set_size_and_format has
    // just found. A device without a video output gets 0.
    ports_ = probe_ports();
    watch(res->vid_port);
    if (video_pin_ && !ConnectFilterGraph(true)) {
        ReleaseFilterGraph();
        wxLogWarning("(648) Unable to configure video capture card for B-scan acquisition.");
        return false;
    }

    watch(res->buf_width);
    watch(res->buf_height);
    // The buffer is only ever made smaller here. A width of 800 with a 640-wide capture becomes
    // 640, while a width of 500 stays as it is.
    if (capture_width_ < res->buf_width->read())
        res->buf_width->write(capture_width_);
    if (capture_height_ < res->buf_height->read())
        res->buf_height->write(capture_height_);
    watch(res->vid_xpos);
    watch(res->vid_ypos);
    set_queue_geometry();
    watch(res->vid_rate);

    watch(res->video_standard);
    standard_ok_ = set_video_standard(res->video_standard->read());
    if (!standard_ok_)
        wxLogDebug("Failed to set video standard for image capture.");

    for (const wxString& name : table_.names)
        append_image_source(name, image_source_direct_show);
    return true;
}

std::vector<wxString> DSImageCap::list_devices()
{
    std::vector<wxString> names;
    for (const std::string& name : system_->device_names())
        names.push_back(wxString::FromUTF8(name));
    return names;
}

// A device is usable when it opens, offers a format we can convert and, when it has a video
// capture output, connects.
bool DSImageCap::probe_device(const capture_device_table& all, int k)
{
    capture_device_table probe = all;
    probe.selected = k;
    // Each step runs only if the one before succeeded, since formats need an open session and
    // connecting needs the chosen format.
    bool usable = ConstructFilterGraph(probe, false);
    usable = usable && set_size_and_format(capture_width_, capture_height_);
    usable = usable && (!video_pin_ || ConnectFilterGraph(false));
    // The device is closed again whatever the result, because ConstructFilterGraph accepts the
    // next one only in state 1. A failed connect has already released it, hence the test.
    if (state_ >= 2)
        ReleaseFilterGraph();
    return usable;
}

// S-Video first, then composite, so that the crossbar ends routed to composite when it has one.
int DSImageCap::probe_ports()
{
    // Each connector that can really be routed adds its bit. The result is published as
    // vid_ports_available and compared with the chosen port.
    int ports = 0;
    if (set_crossbar(connector_svideo))
        ports |= port_svideo;
    if (set_crossbar(connector_composite))
        ports |= port_composite;
    return ports;
}

void DSImageCap::set_queue_geometry()
{
    ring_->set_source_size(capture_width_, capture_height_);
    ring_->set_crop(res->buf_width->read(), res->buf_height->read(), res->vid_xpos->read(), res->vid_ypos->read());
}

void DSImageCap::set_rate_cap() { grabber_->set_rate_cap(res->vid_rate->read(), clock_()); }

void DSImageCap::copy_flow_settings()
{
    ring_->set_flow_settings(
        {res->buf_doppler->read(), res->vid_grey_thresh->read(), res->vid_chroma_thresh->read()});
}

// --- Device path --------------------------------------------------------------------------

bool DSImageCap::ConstructFilterGraph(const capture_device_table& table, bool report)
{
    if (state_ != 1) {
        if (report)
            wxLogWarning("Trying to ConstructFilterGraph when either COM is not\ninitialised or the filter graph is already built.");
        return false;
    }
    // selected indexes the table, while open_device wants the position in the device layer's
    // enumeration. The two differ once a device has been left out.
    const bool known = table.selected >= 0 && table.selected < static_cast<int>(table.positions.size());
    session_ = known ? system_->open_device(table.positions[table.selected]) : nullptr;
    if (!session_) {
        if (report)
            wxLogWarning("(464) Unable to find a suitable video capture card for B-scan acquisition.");
        return false;
    }
    // The allocator belongs to the session just opened, so it has to be handed over again for
    // every new session.
    ring_->set_allocator(session_->frame_allocator());
    state_ = 2;
    return true;
}

// Moves from state 2 to 3. On failure the device is closed as well, so the caller finds state 1
// and must construct again before another attempt.
bool DSImageCap::ConnectFilterGraph(bool report)
{
    if (!session_)
        return false;
    if (!session_->connect(ring_->format(), grabber_.get(), clock_)) {
        if (report)
            wxLogWarning("(1002) Unable to configure video capture card for B-scan acquisition.");
        ReleaseFilterGraph();
        return false;
    }
    state_ = 3;
    return true;
}

// Stops a running stream first, then closes the device and returns to state 1. Calling it in state
// 1 is accepted and changes nothing of note, so callers may release after a failed connect.
void DSImageCap::ReleaseFilterGraph()
{
    if (state_ == 4)
        StopGrabber();
    if (state_ < 1 || state_ > 3) {
        wxLogWarning("Calling ReleaseFilterGraph when COM not initialised.");
        return;
    }
    session_.reset();
    video_pin_ = false;
    state_ = 1;
}

// --- Streaming ----------------------------------------------------------------------------

void DSImageCap::StartGrabber()
{
    if (state_ < 1)
        return;
    // State 3 means the device is still connected from an earlier run and can start at once.
    // Otherwise it is opened if necessary, and its size, format and standard are set again.
    if (state_ != 3) {
        if (state_ != 2 && !ConstructFilterGraph(table_, true))
            return;
        if (!set_size_and_format(capture_width_, capture_height_) || (video_pin_ && !ConnectFilterGraph(true))) {
            if (state_ >= 2)
                ReleaseFilterGraph();
            return;
        }
        res->max_video_width->write(capture_width_);
        res->max_video_height->write(capture_height_);
        ring_->reset_ring_buffer();
        set_queue_geometry();
        standard_ok_ = set_video_standard(res->video_standard->read());
        // A device without a video output passes the steps above without being connected, so it is
        // still in state 2 and cannot stream.
        if (state_ != 3) {
            wxLogWarning("Unable to start streaming video.\nPlease check a video source has been connected.");
            return;
        }
    }

    ring_->reset_ring_buffer();
    // The device and the grabber are given the same start instant, so that sample times and the
    // program clock share one origin. If the run fails, state_ stays 3 and the next start can try
    // again.
    const std::uint64_t stream_start = clock_() + start_lead_ticks;
    grabber_->set_stream_start(stream_start);
    if (!session_->run(stream_start)) {
        wxLogWarning("ERROR - Failed to start DSIC grabber.");
        return;
    }
    grabber_->set_grabbing(true);
    state_ = 4;
    set_rate_cap();

    // The record starts with the buffer's size and with time and frame number 0. A 640 by 480
    // buffer gives a size of 307200.
    latest_.width = res->buf_width->read();
    latest_.height = res->buf_height->read();
    latest_.size = latest_.width * latest_.height;
    latest_.time = 0;
    latest_.frame_no = 0;
    latest_.valid = true;
}

void DSImageCap::StopGrabber()
{
    if (state_ != 4)
        return;
    grabber_->set_grabbing(false);
    // The ring's counters are taken a last time before the report is finished, so losses since the
    // last poll are included.
    lost_frames_.update(ring_->frames_lost(), ring_->frames_withheld(), frame_delivery_now());
    lost_frames_.finish();
    if (!session_->stop()) {
        wxLogWarning("ERROR - Failed when stopping DSIC grabber.");
        return;
    }
    if (session_->wait_stopped(stop_timeout_ms))
        state_ = 3;
    else
        wxLogWarning("WARNING - Only partially shut down DSIC grabber");
}

frame_backlog DSImageCap::backlog_before(std::uint64_t time)
{
    if (state_ != 4 || !ring_)
        return {};
    frame_backlog backlog = ring_->backlog_before(time);
    lost_frames_.update(ring_->frames_lost(), ring_->frames_withheld(), frame_delivery_now());
    backlog.lost = lost_frames_.recording_lost();
    return backlog;
}

void DSImageCap::grab_frame()
{
    if (!ring_)
        return;
    // One snapshot of the delivery mode serves both the extraction and the loss count, so the two
    // cannot disagree about whether a recording is running.
    const frame_delivery delivery = frame_delivery_now();
    std::optional<dsi_frame> frame = ring_->extract_frame(delivery);
    lost_frames_.update(ring_->frames_lost(), ring_->frames_withheld(), delivery);
    if (!frame)
        return;
    // The loss counters were updated above even when no frame was due. From here the frame is
    // moved, not copied, into latest_, which then holds it.
    move_into_frame_record(*frame, latest_);
    publish_video_frame(latest_);
}
