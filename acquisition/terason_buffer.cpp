// The Terason source: attaching to the scanner, presets, starting and stopping the
// streams, the change procedure and the source's properties.
#include "acquisition/terason_buffer.h"

#include <wx/log.h>

#include "acquisition/device_wait.h"
#include "acquisition/frame_publication.h"
#include "acquisition/frame_size.h"
#include "acquisition/image_source_type.h"
#include "acquisition/terason_presets.h"
#include "platform/com_registry.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

namespace {

// A stream name goes both to the automation that opens the stream and to the receiver that joins
// it, so the two uses must agree.
const char16_t image_stream_name[] = u"TTSample";
const char16_t rf_stream_name[] = u"TTRFSample";
const char16_t stream_kind[] = u"LIO";

// A missing frame buffer counts as empty.
bool frame_buffer_empty()
{
    return !frame_buffer || frame_buffer->images.empty();
}

// One list serves both adding and removing the change procedure, so a resource added here is also
// removed again.
std::vector<base_res_t*> watched_resources()
{
    return {res->rf_restart, res->buf_width, res->buf_height, res->terason_preset, res->vid_rate, res->vid_group_delay};
}

// Returns a receiver whose control was created, or null; callers need no separate test of
// Create().
template <class Receiver>
std::unique_ptr<Receiver> bound_receiver()
{
    auto receiver = std::make_unique<Receiver>();
    if (!receiver->Create())
        receiver.reset();
    return receiver;
}

} // namespace

std::int32_t terason_buffer::warned_vector_count_ = -1;
double terason_buffer::warned_sampling_frequency_ = -1.0;

// The functor holds a pointer to this object, so it must be taken off the resources before the
// object goes away; the destructor does so.
terason_buffer::terason_buffer()
    : changed_proc_(std::make_unique<pmf_functor<terason_buffer>>(this, &terason_buffer::change_terason_buffer))
{
}

// Stopping comes first because it still talks through the automation object. The automation and
// receivers are then freed before OLE is shut down, as COM objects must not outlive it.
terason_buffer::~terason_buffer()
{
    if (initialised_) {
        if (running_)
            stop_terason_buffer();
        if (automation_->is_attached())
            automation_->detach();
        automation_.reset();
        frame_receiver_.reset();
        frame_receiver2_.reset();
        rf_receiver_.reset();
        watch_resources(false);
    }
    // Tested apart from initialised_, since OLE may be up although attaching to the scanner
    // failed.
    if (ole_initialised_)
        com::ole_uninitialize();
    latest_.frame.release();
}

bool terason_buffer::serves(std::int32_t type) const
{
    return type == image_source_terason || type == image_source_terason_rf;
}

void terason_buffer::start(std::int32_t type)
{
    start_terason_buffer(type == image_source_terason_rf);
}

bool terason_buffer::image_scale(std::int32_t type, double& x, double& y)
{
    if (type == image_source_terason_rf) {
        // RF frames use one scale for both axes, while other images ask get_image_scale.
        x = y = res->rf_scale->read();
        return true;
    }
    get_image_scale(x, y);
    return true;
}

void terason_buffer::watch_resources(bool watch)
{
    for (base_res_t* r : watched_resources()) {
        if (watch)
            r->add_proc(changed_proc_.get());
        else
            r->remove_proc(changed_proc_.get());
    }
}

std::vector<wxFileName>* terason_buffer::preset_list()
{
    // The resource record owns the vector the resource holds and frees it at exit.
    std::vector<wxFileName>* list = res->terason_preset_list->read();
    if (!list) {
        list = new std::vector<wxFileName>;
        res->terason_preset_list->write(list);
    }
    return list;
}

// Attaches just long enough to learn the API version and the presets, then detaches;
// start_terason_buffer attaches again. A failure leaves initialised_ false, and starting then does
// nothing.
bool terason_buffer::initialise_terason()
{
    initialised_ = false;
    // Repeated calls must not initialise OLE again, as the destructor balances it with a single
    // shutdown.
    if (!ole_initialised_) {
        if (com::failed(com::ole_initialize()))
            return false;
        ole_initialised_ = true;
    }
    automation_ = std::make_unique<sa_ttautomate>();
    if (!automation_->Create()) {
        automation_.reset();
        return false;
    }
    if (!automation_->attach()) {
        wxLogWarning("(100) Terason found, but could not attach to it.\nTerason driver will be disabled.");
        automation_.reset();
        return false;
    }
    new_api_ = terason_new_api(automation_->server_version());
    // A list made once and then emptied in place, as the record frees only the vector it holds.
    std::vector<wxFileName>* list = preset_list();
    list->clear();
    res->terason_preset_list->write(list);
    read_terason_presets();
    automation_->detach();
    frame_receiver_.reset();
    frame_receiver2_.reset();
    rf_receiver_.reset();
    initialised_ = true;
    return true;
}

// Needs an attached automation object. It lists the preset files that belong to the connected
// probe, then loads the one named by the resource if it is among them.
void terason_buffer::read_terason_presets()
{
    std::int16_t ignored = 0;
    const wxString stem = terason_probe_stem(automation_->probe_name(automation_->probe_index(), &ignored));
    std::vector<wxFileName>* list = preset_list();
    list->clear();
    const wxString wanted = res->terason_preset->read();
    wxString preset;
    for (const wxFileName& file : terason_preset_files(res->terason_settings_path->read(), stem)) {
        list->push_back(file);
        // The wish is compared with the file name without its extension, while the name given to
        // the scanner is derived from the full file name.
        if (file.GetName() == wanted)
            preset = terason_preset_name(file.GetFullName());
    }
    res->terason_preset_list->write(list);
    // The wanted preset has no file for this probe, so the scanner keeps the one it has.
    if (preset.empty())
        return;
    // Where dispid_179 gives true, a preset that is already current is not loaded again; otherwise
    // it is loaded each time.
    if (!automation_->dispid_179() || automation_->current_preset() != preset)
        automation_->load_preset(utf16_of(preset).c_str());
}

// Resets the state, sets up the scanner and offers the sources whose receivers can be created.
// Change procedures are registered only after initialisation succeeds, matching the destructor,
// which removes them under initialised_.
bool terason_buffer::construct_terason_buffer()
{
    running_ = false;
    initialised_ = false;
    frames_.clear();
    rf_mode_ = false;
    spacing_x_ = spacing_y_ = 0.0;
    if (!initialise_terason())
        return false;

    rate_ = res->vid_rate->read();
    // Guards the division, as the rate may be zero. A rate of 25 gives a period of 400,000 ticks.
    if (rate_ > 0)
        frame_period_ = static_cast<std::uint64_t>(10'000'000 / rate_);
    group_delay_ms_ = res->vid_group_delay->read();
    group_delay_ticks_ = group_delay_ms_ * 10'000;
    watch_resources(true);

    auto first = std::make_unique<sa_ttframereceiver>();
    auto second = std::make_unique<sa_ttframereceiver2>();
    // These controls are made only to find out whether that works, and go away at the end of the
    // block. Either kind is enough to offer the source; the second is not tried if the first
    // succeeds.
    if (first->Create() || second->Create())
        append_image_source("Terason", image_source_terason);
    else
        wxLogWarning("Not able to initialise ActiveX control for terason image data stream");
    // The receiver is a temporary freed at once; start_rf_stream makes the one that is used.
    if (bound_receiver<sa_ttrfreceiver>())
        append_image_source("RF with Terason", image_source_terason_rf);
    else
        wxLogWarning("Not able to initialise ActiveX control for terason RF data stream");
    return true;
}

// Adapts the resources to the chosen source. An index outside the list or a source of another kind
// leaves them untouched.
void terason_buffer::source_selected()
{
    const std::int32_t index = res->vid_card->read();
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    if (!list || index < 0 || index >= static_cast<std::int32_t>(list->size()))
        return;
    const std::int32_t type = (*list)[index].type;
    if (type == image_source_terason) {
        res->max_video_width->write(512);
        res->max_video_height->write(512);
        // The RF setting follows the source only while buf_frames is 0, so it does not change
        // under frames already there.
        if (res->buf_frames->read() == 0)
            res->buf_rf->write(false);
    } else if (type == image_source_terason_rf) {
        res->max_video_width->write(1000);
        res->max_video_height->write(1000);
        if (res->buf_frames->read() == 0)
            res->buf_rf->write(true);
    } else {
        return;
    }
    res->vid_stan_ctrl_working->write(false);
    res->vid_ports_available->write(0);
    res->vid_auto_crop->write(true);
}

// Checks from the cheapest to the most intrusive: sizes, attachment, probe, presets, live imaging
// and then the stream. An early return leaves running_ false, so a later call can try again.
void terason_buffer::start_terason_buffer(bool rf)
{
    if (!initialised_ || running_)
        return;
    rf_mode_ = rf;
    // The sizes may come from a template or data file: an impossible one is refused before
    // anything is allocated from it.
    const std::optional<std::int32_t> image_size =
        checked_frame_size("image", res->buf_width->read(), res->buf_height->read());
    // An RF start needs both sizes to be possible: the image size for the latest frame and the RF
    // size for the samples.
    if (!image_size || (rf && !checked_frame_size("RF frame", res->rf_samples->read(), res->rf_vectors->read())))
        return;
    if (!automation_->is_attached() && !automation_->attach()) {
        wxLogWarning("(101) Terason found, but could not attach to it.");
        return;
    }
    if (rf && rf_probe.name.empty()) {
        wxLogWarning("No RF probe definition file");
        return;
    }
    std::int16_t ignored = 0;
    wxString name = automation_->probe_name(automation_->probe_index(), &ignored);
    // The scanner answers with this text or an empty name when no probe is connected.
    if (name == "No Trans" || name.empty()) {
        wxLogWarning("The terason probe does not appear to be connected");
        automation_->detach();
        return;
    }
    if (rf) {
        // Definition files carry the prefix, so a probe reported as 8L4 matches the definition
        // named Terason 8L4.
        name = "Terason " + name;
        if (name != rf_probe.name) {
            wxLogWarning("RF probe definition file '%s' does not match\nconnected probe '%s'.", rf_probe.name, name);
            automation_->detach();
            return;
        }
    }
    // Read again at each start, because the probe or the wanted preset may have changed since
    // initialisation.
    read_terason_presets();
    if (!automation_->start_live_imaging()) {
        wxLogWarning("Not able to start live imaging on Terason.");
        automation_->detach();
        return;
    }
    if (automation_->dispid_179())
        automation_->dispid_28(0);
    // Read before a stream is started, as start_rf_stream sets the imaging mode itself.
    const std::int16_t mode = automation_->imaging_mode();
    if (rf)
        start_rf_stream();
    else
        start_image_stream(mode);

    // Timing left from an earlier run must not hold back the first frames of this one.
    next_due_ = 0;
    last_delivered_ = 0;
    latest_.frame.release();
    latest_.width = res->buf_width->read();
    latest_.height = res->buf_height->read();
    // The checked size is taken over here, in step with the width and height it was computed from.
    latest_.size = *image_size;
    latest_.time = 0;
    latest_.frame_no = 0;
    latest_.motor_pos = latest_.motor_move = 0;
    latest_.valid = true;
    running_ = true;
}

// The automation opens the stream, the receiver joins it by name, and only then is it started, so
// the receiver is in place when data begins to flow.
void terason_buffer::start_rf_stream()
{
    automation_->set_imaging_mode(0);
    if (new_api_) {
        automation_->dispid_142(0);
        const probe_rate_block* block = rf_probe.rate_block(res->rf_freq->read());
        // The index is written only if it differs from the scanner's. Without a rate block for the
        // chosen frequency, the scanner keeps its own.
        if (block && automation_->rf_sampling_index() != static_cast<std::int16_t>(block->scanner_rate_index))
            automation_->set_rf_sampling_index(static_cast<std::int16_t>(block->scanner_rate_index));
    }
    rf_receiver_ = bound_receiver<sa_ttrfreceiver>();
    if (!rf_receiver_) {
        wxLogWarning("Not able to initialise ActiveX control for terason RF data stream");
        return;
    }
    if (!automation_->open_rf_stream(rf_stream_name, 3, stream_kind, 1))
        wxLogWarning("Not able to open terason RF data stream");
    if (!rf_receiver_->open_stream(rf_stream_name))
        wxLogWarning("Not able to open shared terason memory for data stream");
    if (!automation_->start_rf_stream())
        wxLogWarning("Not able to start terason RF data stream");
    if (automation_->rf_stream_state() != 2)
        wxLogWarning("Terason RF stream not functioning");
}

// Opens the shared image stream and joins it with one of two receiver kinds. The mode, read by the
// caller, serves for the warning and the Doppler setting.
void terason_buffer::start_image_stream(std::int16_t mode)
{
    if (mode == 1 || mode == 2)
        wxLogWarning("Quorvane can not acquire M-mode or Pulsed-Wave Doppler data.");
    // The Doppler setting follows the scanner only while no images are held, as stored images were
    // coded under the present setting. Mode 0 turns it off and modes above 2 turn it on.
    if (frame_buffer_empty()) {
        if (mode == 0 && res->buf_doppler->read())
            res->buf_doppler->write(false);
        else if (mode > 2 && !res->buf_doppler->read())
            res->buf_doppler->write(true);
    }
    automation_->dispid_38(512, 512, 0);
    automation_->dispid_23(u"gray");
    automation_->dispid_24(0);
    // Kept so that stop_terason_buffer can hand it back through dispid_31.
    saved_stream_setting_ = automation_->dispid_49();
    automation_->dispid_31(16381, 0);
    if (!automation_->open_image_stream(image_stream_name, 3, 1008192, stream_kind, 1))
        wxLogWarning("Not able to open terason image data stream");

    auto first = bound_receiver<sa_ttframereceiver>();
    auto second = bound_receiver<sa_ttframereceiver2>();
    bool bound = true;
    // The second kind is preferred when both can be created. The first is dropped before the
    // second tries to open the stream, so at most one receiver is ever joined.
    if (second) {
        first.reset();
        if (!second->open_stream(image_stream_name))
            second.reset();
    } else if (first) {
        if (!first->open_stream(image_stream_name))
            first.reset();
    } else {
        bound = false;
        wxLogWarning("Not able to initialise ActiveX control for terason image data stream");
    }
    // Tells a receiver that could not open the stream from one that could not be created, which
    // has had its own warning.
    if (bound && !first && !second)
        wxLogWarning("Not able to open shared terason memory for data stream");
    frame_receiver_ = std::move(first);
    frame_receiver2_ = std::move(second);

    if (!automation_->start_image_stream())
        wxLogWarning("Not able to start terason image data stream");
    if (automation_->image_stream_state() != 2)
        wxLogWarning("Terason image stream not functioning");
}

// Undoes the start in reverse: the receiver leaves the stream, the automation stops and closes it,
// and the scanner's settings are handed back before detaching. Does nothing when not running.
void terason_buffer::stop_terason_buffer()
{
    if (!initialised_ || !running_)
        return;
    if (!automation_->is_attached()) {
        // With the attachment gone there is no one to send commands to, so only the receivers are
        // freed.
        frame_receiver_.reset();
        frame_receiver2_.reset();
        rf_receiver_.reset();
    } else {
        if (!rf_mode_) {
            // The casts to the common base give both pointers one type, which the braced list
            // needs; the null one is skipped.
            for (tt_image_receiver* receiver : {static_cast<tt_image_receiver*>(frame_receiver_.get()),
                                                static_cast<tt_image_receiver*>(frame_receiver2_.get())})
                if (receiver)
                    receiver->close_stream();
            automation_->stop_image_stream();
            automation_->close_image_stream();
            frame_receiver_.reset();
            frame_receiver2_.reset();
            if (automation_->dispid_179())
                automation_->dispid_38(-1, -1, 1);
            automation_->dispid_31(0, saved_stream_setting_);
        } else {
            if (rf_receiver_)
                rf_receiver_->close_stream();
            automation_->stop_rf_stream();
            automation_->close_rf_stream();
            rf_receiver_.reset();
        }
        if (automation_->dispid_179())
            automation_->dispid_28(1);
        // Without dispid_179 the detach is followed by a wait of 500 ms, so a restart attaches
        // only after it.
        if (!automation_->dispid_179()) {
            automation_->detach();
            device_wait_ms(500);
        } else {
            automation_->detach();
        }
    }
    // Reached with or without an attachment, so no frame of this run remains for the next one.
    free_frames();
    latest_.frame.release();
    running_ = false;
}

void terason_buffer::free_frames()
{
    frames_.clear();
}

// Runs when a watched resource changes. Rate and delay take effect at once, while a new preset or
// size needs a stop and a start.
void terason_buffer::change_terason_buffer()
{
    if (res->vid_rate->has_changed()) {
        rate_ = res->vid_rate->read();
        if (rate_ > 0)
            frame_period_ = static_cast<std::uint64_t>(10'000'000 / rate_);
        // The old schedule was laid out with the former period, so it starts afresh.
        next_due_ = 0;
        last_delivered_ = 0;
    }
    if (res->vid_group_delay->has_changed()) {
        group_delay_ms_ = res->vid_group_delay->read();
        group_delay_ticks_ = group_delay_ms_ * 10'000;
    }
    // In RF mode only rf_restart calls for a restart; in image mode it is the frame's width or
    // height.
    const bool restart = (rf_mode_ && res->rf_restart->has_changed())
                      || (!rf_mode_ && (res->buf_width->has_changed() || res->buf_height->has_changed()));
    const bool preset_changed = res->terason_preset->has_changed();
    if (running_ && (preset_changed || restart)) {
        stop_terason_buffer();
        // The start reads the presets again, which is how a new preset reaches a running scanner.
        start_terason_buffer(rf_mode_);
    } else if (preset_changed && initialised_ && !running_) {
        // An idle scanner is attached just for loading the preset and then released again.
        if (automation_->is_attached() || automation_->attach()) {
            read_terason_presets();
            automation_->detach();
        } else {
            wxLogWarning("(101) Terason found, but could not attach to it.");
        }
    }
}
