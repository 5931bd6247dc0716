// The frame grabber's configuration of the selected device: format and size, TV standard,
// crossbar input, the published source properties and the reaction to setting changes.
#include "acquisition/capture_settings_choice.h"
#include "acquisition/dsimagecap.h"
#include "resources/resource_record.h"

#include <wx/log.h>

// Finds out what kind of output the open device has, then picks and sets a format. The width,
// height and video_pin_ it leaves behind are what the connect, crossbar and queue steps work with.
// It returns true only if at least one format was set or the device has no video output but
// another kind of capture pin.
bool DSImageCap::set_size_and_format(int& width, int& height)
{
    // Cleared first, so that an early return leaves the device marked as having no video output.
    // set_crossbar and set_video_standard then refuse to act on it.
    video_pin_ = false;
    switch (session_ ? session_->capture_pin() : capture_pin_kind::none) {
    case capture_pin_kind::none:
        wxLogWarning("Could not find capture pin.");
        return false;
    case capture_pin_kind::other_media:
        // Listed, but never connected or streamed.
        width = height = 2048;
        return true;
    case capture_pin_kind::video:
        break;
    }
    video_pin_ = true;

    const std::optional<int> count = session_->capability_count();
    if (!count) {
        wxLogWarning("Could not get number of capabilites.");
        return false;
    }
    wxLogDebug("Detected %d capabilities.", *count);
    std::vector<capture_capability> capabilities;
    // One unreadable capability rejects the whole device, so the indexes used below always match
    // the device's own numbering.
    for (int i = 0; i < *count; ++i) {
        const std::optional<capture_capability> capability = session_->capability(i);
        if (!capability) {
            wxLogWarning("Could not get %d th set of capabilites.", i);
            return false;
        }
        capabilities.push_back(*capability);
    }

    // The old format is cleared before the search, so a device that offers nothing acceptable does
    // not keep the format of the previous one.
    ring_->set_format(capture_format_none);
    bool format_set = false;
    // The loop does not stop at the first success: each accepted entry in turn replaces the size
    // and format of the one before. If the list is 1 then 4 and both can be set, the device ends
    // with entry 4.
    for (int i : accepted_capabilities(capabilities, doppler_)) {
        const capture_capability& c = capabilities[i];
        wxLogDebug("Found matching media type in number %d (%li by %li).", i, long(c.width), long(c.height));
        ring_->set_format(c.format);
        wxLogDebug("Matching media type accepted format %i", c.format);
        width = c.width;
        height = c.height;
        if (session_->set_format(c, capture_sample_size(c)))
            format_set = true;
        else
            wxLogWarning("Could not set format for %d th set of capabilites.", i);
    }
    return format_set;
}

// A false result covers a device without a video output or decoder as well as a refused format.
// The result is kept in standard_ok_ and published as vid_stan_ctrl_working.
bool DSImageCap::set_video_standard(video_standard_t standard)
{
    if (!video_pin_ || !session_ || !session_->has_video_decoder())
        return false;
    const std::optional<long> available = session_->available_tv_formats();
    if (!available) {
        wxLogWarning("Could not get available TV formats from the capture card.");
        return false;
    }
    // Picks a format that suits the wanted standard from those the device reports. Zero means that
    // none fits, and the device is then left as it is.
    const long format = choose_tv_format(standard, *available);
    if (format == 0)
        return false;
    if (!session_->set_tv_format(format)) {
        wxLogWarning("Could not set TV format on capture card.");
        return false;
    }
    return true;
}

// Routes one kind of input connector to the output. It also serves as the test for that connector
// in probe_ports, so a successful test leaves the route in place.
bool DSImageCap::set_crossbar(int connector)
{
    if (!video_pin_ || !session_)
        return false;
    capture_crossbar* crossbar = session_->crossbar();
    if (crossbar == nullptr)
        return false;
    const std::optional<std::vector<int>> outputs = crossbar->output_types();
    const std::optional<std::vector<int>> inputs = crossbar->input_types();
    if (!outputs || !inputs) {
        wxLogDebug("Could not get crossbar pincounts.");
        return false;
    }
    // A negative output or input marks a pin that was not found. Both must be checked before they
    // are used as pin numbers.
    const crossbar_route route = choose_crossbar_route(*outputs, *inputs, connector);
    if (route.output < 0) {
        wxLogWarning("Could not find suitable output pin on crossbar");
        return false;
    }
    if (route.input < 0) {
        wxLogWarning("Could not find suitable input pin on crossbar");
        return false;
    }
    if (!crossbar->can_route(route.output, route.input)) {
        wxLogWarning("Not possible to route input %d to output %d on crossbar.", route.input, route.output);
        return false;
    }
    if (!crossbar->route(route.output, route.input)) {
        wxLogWarning("Failed to route input %d to output %d on crossbar.", route.input, route.output);
        return false;
    }
    return true;
}

void DSImageCap::update_video_resources()
{
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    const std::int32_t card = res->vid_card->read();
    // vid_card indexes the list of all image sources, so the type of the entry has to be checked
    // as well as its range. An entry of another back end publishes nothing here.
    const bool selected = list != nullptr && card >= 0 && card < static_cast<std::int32_t>(list->size()) &&
                          (*list)[card].type == image_source_direct_show;
    if (selected) {
        res->max_video_width->write(capture_width_);
        res->max_video_height->write(capture_height_);
        res->vid_stan_ctrl_working->write(standard_ok_);
        res->vid_ports_available->write(ports_);
        res->vid_auto_crop->write(false);
        // The RF setting is cleared only while the buffer holds no frames, so frames already
        // stored keep the setting they belong to.
        if (res->buf_frames->read() == 0)
            res->buf_rf->write(false);
        // The flag pairs each add_proc with one remove_proc, however often this method runs. The
        // destructor uses it too.
        if (!watching_capture_props_) {
            res->vid_show_capture_props->add_proc(changed_proc_.get());
            watching_capture_props_ = true;
        }
    } else if (watching_capture_props_) {
        res->vid_show_capture_props->remove_proc(changed_proc_.get());
        watching_capture_props_ = false;
    }
}

// At the press of Record, before the next frame is taken: what the queue gave up or gives up of
// the live view's frames is not the recording's loss.
void DSImageCap::recording_switched()
{
    const frame_delivery delivery = frame_delivery_now();
    // The ring learns of the new mode before its counters are read, so anything the switch itself
    // adds to them is part of the update below.
    ring_->set_delivery(delivery);
    if (delivery.recording)
        lost_frames_.update(ring_->frames_lost(), ring_->frames_withheld(), frame_delivery::keep_current());
}

void DSImageCap::DSImageCap_changed()
{
    // One procedure serves every watched setting, so the changed flags tell which one led here.
    // They are read before any work, because rebuild_device can itself write vid_port.
    const bool card_changed = res->vid_card->has_changed();
    const bool doppler_changed = res->buf_doppler->has_changed();
    const bool standard_changed = res->video_standard->has_changed();
    const bool port_changed = res->vid_port->has_changed();
    const bool props_raised = watching_capture_props_ && res->vid_show_capture_props->has_changed();
    const std::int32_t card = res->vid_card->read();

    // The same card number indexes table_, which holds only this back end's devices. A number
    // beyond it belongs to another source, and the device is left alone.
    if (state_ >= 1 && card >= 0 && card < static_cast<std::int32_t>(table_.names.size()) &&
        (standard_changed || port_changed || card_changed || props_raised || doppler_changed)) {
        // The device is reconfigured only while stopped. The rebuild comes first because it
        // replaces the session that the standard, the crossbar and the property pages act on.
        const bool was_running = state_ == 4;
        if (was_running)
            StopGrabber();
        if (card_changed || doppler_changed)
            rebuild_device();
        if (standard_changed || card_changed)
            standard_ok_ = set_video_standard(res->video_standard->read());
        if (port_changed || card_changed) {
            // Needed after a change of card even if the port setting is the same, because
            // probe_ports leaves the crossbar on the last connector that worked. The port is read
            // here, after any fallback has been written.
            const int connector = connector_for_port(res->vid_port->read());
            if (!set_crossbar(connector))
                wxLogDebug("Failed to set crossbar to direct show code %d.", connector);
        }
        if (props_raised && session_)
            session_->show_property_pages();
        // If the rebuild left the device closed, StartGrabber tries to open and connect it once
        // more.
        if (was_running)
            StartGrabber();
    }

    // The queue settings are applied whether or not a device is open. The ring exists from the
    // first construct_DSImageCap on.
    if (ring_) {
        if (res->buf_width->has_changed() || res->buf_height->has_changed() || res->vid_xpos->has_changed() ||
            res->vid_ypos->has_changed())
            ring_->set_crop(res->buf_width->read(), res->buf_height->read(), res->vid_xpos->read(),
                            res->vid_ypos->read());
        if (res->recording_now->has_changed())
            recording_switched();
        if (res->vid_group_delay->has_changed())
            ring_->set_delay(static_cast<std::uint64_t>(std::max<std::int32_t>(res->vid_group_delay->read(), 0)) *
                             ticks_per_millisecond);
        if (doppler_changed || res->vid_grey_thresh->has_changed() || res->vid_chroma_thresh->has_changed())
            copy_flow_settings();
    }
    if (grabber_ && res->vid_rate->has_changed())
        set_rate_cap();
    // Runs last, so the published size, ports and standard are those of the device after any
    // rebuild.
    update_video_resources();
}

// A new device or Doppler mode: open the device again with the format preference of the mode.
void DSImageCap::rebuild_device()
{
    // Set before set_size_and_format, which chooses the capabilities by this mode.
    doppler_ = res->buf_doppler->read();
    if (state_ >= 2)
        ReleaseFilterGraph();
    table_.selected = res->vid_card->read();
    ring_->set_format(table_.formats[table_.selected]);
    if (!ConstructFilterGraph(table_, true)) {
        wxLogWarning("ERROR - failed to construct filter graph.");
        return;
    }
    // The format first: the crossbar is reached only through a known video output.
    if (!set_size_and_format(capture_width_, capture_height_)) {
        ReleaseFilterGraph();
        wxLogWarning("(775) Set size and format returned false - this should not happen here!");
        return;
    }
    ports_ = probe_ports();
    // vid_ports_available still holds the ports of the device before, because
    // update_video_resources runs only at the end of DSImageCap_changed. Equal sets need no
    // fallback.
    if (ports_ != res->vid_ports_available->read())
        route_fallback_port();
    // A device without a video output cannot be connected, so it is closed and state_ returns to
    // 1.
    if (!video_pin_) {
        ReleaseFilterGraph();
    } else if (!ConnectFilterGraph(true)) {
        wxLogWarning("(776) Connect filter graph returned false - this should not happen here!");
    } else {
        // The new device may deliver another size, so the ring's source size and crop are set
        // again.
        set_queue_geometry();
    }
}

// The new device's inputs differ from the published ones: keep the chosen port if it has it,
// else fall back to composite, else to S-Video.
void DSImageCap::route_fallback_port()
{
    // The port setting and ports_ use the same bits, so a non-zero result means that the new
    // device has the chosen input.
    const int port = res->vid_port->read();
    if ((port & ports_) != 0) {
        const int connector = connector_for_port(port);
        if (!set_crossbar(connector))
            wxLogDebug("Failed to set crossbar to direct show code %d.", connector);
        return;
    }
    switch (fallback_port(ports_)) {
    case port_composite:
        if (!set_crossbar(connector_composite))
            wxLogWarning("Failed to set crossbar to fallback composite direct show code.");
        // The setting is changed to the fallback, so the routing step that follows a change of
        // card uses it as well.
        res->vid_port->write(port_composite);
        break;
    case port_svideo:
        if (!set_crossbar(connector_svideo))
            wxLogWarning("Failed to set crossbar to fallback svideo direct show code.");
        res->vid_port->write(port_svideo);
        break;
    // With neither input available the port setting stays unchanged.
    default:
        wxLogDebug("Failed to find viable video port on card.");
        break;
    }
}
