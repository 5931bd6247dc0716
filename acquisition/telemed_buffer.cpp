/*
 * Builds a chain of SDK objects from probe to scan converter plug-in, installs a callback on it
 * and delivers the resulting frames by polling. The callback fills the frame list in stream_ on
 * the SDK's thread; activ_telemed_buffer takes a due frame from it, moves it into record_ and
 * publishes that. The stream's lock guards what both threads share, and the callback reads copied
 * settings instead of the resources. Construction must succeed before a start has any effect, and
 * stopping undoes a complete or a partial start.
 */
#include "acquisition/telemed_buffer.h"

#include <new>
#include <optional>
#include <thread>

#include <wx/log.h>

#include "acquisition/frame_publication.h"
#include "acquisition/frame_size.h"
#include "acquisition/image_source_type.h"
#include "acquisition/scan_converter_callback.h"
#include "acquisition/device_wait.h"
#include "platform/com_registry.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

constexpr std::int32_t scan_state_stopped = 0;
constexpr std::int32_t scan_state_running = 3;
constexpr std::int32_t mode_b = 1;
constexpr std::int32_t mode_colour_doppler = 8;

// Every resource the settings procedure watches.
std::vector<base_res_t*> watched_resources()
{
    // watch_resources walks this list both to register and to unregister, so an entry added here
    // is covered both ways.
    return {res->vid_rate, res->vid_group_delay, res->buf_doppler, res->buf_width, res->buf_height,
            res->tmd_gain, res->tmd_power, res->tmd_depth, res->tmd_range, res->tmd_focus,
            res->tmd_average, res->tmd_gamma, res->tmd_dynamic, res->tmd_reject, res->tmd_density,
            res->tmd_frequency, res->tmd_tgc0, res->tmd_tgc1, res->tmd_tgc2, res->tmd_tgc3, res->tmd_tgc4,
            // read by the SDK's thread through copies taken under the lock
            res->vid_xpos, res->vid_ypos, res->vid_grey_thresh, res->vid_chroma_thresh,
            res->recording_now};
}

// A collection behind an object that answers query_interface for it; null when it does not.
usgfw::collection* collection_of(usgfw::unknown* object)
{
    // A non-null result carries its own reference, which the caller must release; the reference to
    // the object passed in is left alone.
    usgfw::collection* list = nullptr;
    if (object && com::failed(object->query_interface(usgfw::iid_collection, reinterpret_cast<void**>(&list))))
        list = nullptr;
    return list;
}

} // namespace

// The stream gets program_time as its clock, the same one activ_telemed_buffer reads to decide
// which frame is due. settings_proc_ stays one object for life, so the pointer registered is also
// the one removed.
telemed_buffer::telemed_buffer()
    : stream_(program_time),
      settings_proc_(std::make_unique<pmf_functor<telemed_buffer>>(this, &telemed_buffer::telemed_settings_changed))
{
}

// The order matters: scanning stops while the SDK objects still exist, then the SDK object goes,
// and COM is closed only after all of them are released.
telemed_buffer::~telemed_buffer()
{
    if (sdk_available_) {
        stop_telemed_buffer();
        com::release_and_clear(sdk_);
        watch_resources(false);
    }
    // Tested apart from sdk_available_, because COM may have been initialised although creating
    // the SDK object failed.
    if (com_initialised_)
        com::co_uninitialize();
    record_.frame.release();
}

bool telemed_buffer::serves(std::int32_t type) const
{
    return type == image_source_telemed;
}

void telemed_buffer::watch_resources(bool watch)
{
    for (base_res_t* r : watched_resources()) {
        if (watch)
            r->add_proc(settings_proc_.get());
        else
            r->remove_proc(settings_proc_.get());
    }
}

bool telemed_buffer::construct_telemed_buffer()
{
    // copy_shared_settings takes this lock again further down, as stop_telemed_buffer does within
    // a start, so the lock must let its owning thread lock it repeatedly.
    std::lock_guard guard(stream_.lock);
    const com::hresult init = com::co_initialize();
    // s_false means COM was already initialised on this thread; that too must be balanced by
    // co_uninitialize, so both results set the flag.
    if (init != com::s_ok && init != com::s_false) {
        wxLogError("ERROR - Could not initialize COM library");
        return false;
    }
    com_initialised_ = true;
    if (com::co_create_instance(usgfw::clsid_sdk, nullptr, com::clsctx_inproc_server, usgfw::iid_sdk,
                                reinterpret_cast<void**>(&sdk_)) != com::s_ok) {
        sdk_ = nullptr;
        return false;
    }

    // This name stands unless every step below succeeds; only the first listed source is asked for
    // a better one.
    wxString name = "Telemed (Usgfw)";
    usgfw::unknown* sources = nullptr;
    if (com::succeeded(sdk_->sources_object(&sources)) && sources) {
        usgfw::collection* list = collection_of(sources);
        std::int32_t count = 0;
        usgfw::unknown* element = nullptr;
        if (list && com::succeeded(list->count(&count)) && count > 0 && com::succeeded(list->item(0, &element)) && element) {
            usgfw::named_element* named = nullptr;
            if (com::succeeded(element->query_interface(usgfw::iid_named_element, reinterpret_cast<void**>(&named))) && named) {
                com::bstr text = nullptr;
                // The string length counts 16-bit units while the converter takes bytes: 7
                // characters are 14 bytes.
                if (com::succeeded(named->name(&text)) && text)
                    name = wxString(reinterpret_cast<const char*>(text), wxMBConvUTF16(), com::sys_string_len(text) * 2);
                com::sys_free_string(text);
                named->release();
            }
            element->release();
        }
        com::release_and_clear(list);
        sources->release();
    }

    sdk_available_ = true;
    stream_.set_rate(res->vid_rate->read());
    group_delay_ms_ = res->vid_group_delay->read();
    // A millisecond is 10,000 ticks, so 40 ms becomes 400,000. A negative delay counts as 0, which
    // keeps the unsigned value from becoming huge.
    group_delay_ticks_ = static_cast<std::uint64_t>(std::max(group_delay_ms_, 0)) * 10'000;
    watch_resources(true);
    copy_shared_settings();
    append_image_source(name, image_source_telemed);
    return true;
}

void telemed_buffer::source_selected()
{
    const std::int32_t index = res->vid_card->read();
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    // The selected card must exist in the list and be of this type; otherwise the resources below
    // are left as they are.
    if (!list || index < 0 || index >= static_cast<std::int32_t>(list->size()) || (*list)[index].type != image_source_telemed)
        return;
    res->max_video_width->write(512);
    res->max_video_height->write(512);
    if (res->buf_frames->read() == 0)
        res->buf_rf->write(false);
    res->vid_stan_ctrl_working->write(false);
    res->vid_ports_available->write(0);
    res->vid_auto_crop->write(true);
}

void telemed_buffer::copy_shared_settings()
{
    // The callback stores images under the same lock, so it sees these values as one set and not
    // half old, half new.
    std::lock_guard guard(stream_.lock);
    telemed_settings_copy& s = stream_.settings;
    s.buf_width = res->buf_width->read();
    s.buf_height = res->buf_height->read();
    s.xpos = res->vid_xpos->read();
    s.ypos = res->vid_ypos->read();
    s.coding.doppler = res->buf_doppler->read();
    s.coding.grey_thresh = res->vid_grey_thresh->read();
    s.coding.chroma_thresh = res->vid_chroma_thresh->read();
}

// On true, element holds a reference that the caller must release. Only the first probe is used:
// with two connected, the second is ignored.
bool telemed_buffer::read_probe(usgfw::unknown*& element)
{
    usgfw::unknown* probes = nullptr;
    if (com::failed(sdk_->probes_object(&probes)) || !probes) {
        wxLogWarning("Unable to get information about the probes interface");
        return false;
    }
    std::this_thread::yield();
    usgfw::collection* list = collection_of(probes);
    probes->release();
    if (!list) {
        wxLogWarning("Unable to get information about the probes");
        return false;
    }
    std::int32_t count = 0;
    if (com::failed(list->count(&count)) || count <= 0) {
        wxLogWarning("Imaging not possible: there are no connected probes");
        list->release();
        return false;
    }
    std::this_thread::yield();
    // The result of item is not tested; clearing element first lets the null test below catch a
    // failure.
    element = nullptr;
    list->item(0, &element);
    list->release();
    if (!element) {
        wxLogWarning("Unable to get information about the connected probe interface");
        return false;
    }
    return true;
}

// Acquires probe, data view, mixer, callback, converter control and plug-in in turn, each kept in
// a member. Once a probe element is found, a failure goes through stop_telemed_buffer, which
// releases whatever was acquired so far. Does nothing if already started.
void telemed_buffer::start_telemed_buffer()
{
    std::lock_guard guard(stream_.lock);
    if (!sdk_available_ || started_)
        return;
    // The size may come from a template or data file: an impossible one is refused before
    // the scanner is touched.
    const std::optional<std::int32_t> frame_size =
        checked_frame_size("image", res->buf_width->read(), res->buf_height->read());
    if (!frame_size)
        return;
    usgfw::unknown* element = nullptr;
    if (!read_probe(element))
        return;
    std::this_thread::yield();
    const com::hresult probe_found = element->query_interface(usgfw::iid_probe, reinterpret_cast<void**>(&probe_));
    // probe_ has its own reference from the query, so the element is no longer needed.
    element->release();
    if (com::failed(probe_found) || !probe_) {
        probe_ = nullptr;
        wxLogWarning("Unable to get information about the connected probe");
        stop_telemed_buffer();
        return;
    }
    if (com::failed(sdk_->create_data_view(probe_, &data_view_)) || !data_view_) {
        // Cleared because the clean-up releases every pointer that is not null, and a failed
        // call's output is not to be relied on.
        data_view_ = nullptr;
        wxLogWarning("Unable to create data view object for selected probe");
        stop_telemed_buffer();
        return;
    }
    device_wait_ms(10);
    data_view_->set_scan_state(scan_state_stopped);
    device_wait_ms(100);

    const bool doppler = res->buf_doppler->read();
    // The same mode number selects the scan mode, its mixer and the data view's mode, so the three
    // agree: 8 with Doppler, otherwise 1.
    imaging_mode_ = doppler ? mode_colour_doppler : mode_b;
    usgfw::scan_mode* mode = nullptr;
    if (com::failed(data_view_->get_scan_mode(imaging_mode_, &mode)) || !mode) {
        wxLogWarning(doppler ? "This device does not seem to support Color Doppler imaging"
                             : "Unable to get interface to scanning mode");
        stop_telemed_buffer();
        return;
    }
    std::this_thread::yield();
    if (com::failed(mode->get_mixer(imaging_mode_, 0, &mixer_)))
        mixer_ = nullptr;
    mode->release();
    if (!mixer_) {
        wxLogWarning("Unable to get mixer control for current scanning mode");
        stop_telemed_buffer();
        return;
    }
    std::this_thread::yield();
    data_view_->set_scan_mode(imaging_mode_);
    device_wait_ms(10);
    // This platform has no window of ours for the SDK to draw into.
    mixer_->set_output_window(0);
    std::this_thread::yield();
    mixer_->set_output_flags(0);

    // Done while started_ is still false and no callback is installed, so the settings reach the
    // scanner before it runs.
    apply_all_settings();

    // Missing image enhancement costs a warning, missing second processing below not even that;
    // the start goes on in both cases.
    if (auto* enhancement = control<usgfw::processing_control>(usgfw::iid_image_enhancement)) {
        enhancement->set_option(0);
        enhancement->release();
    } else {
        wxLogWarning("Unable to set image enhancement for scanning");
    }
    std::this_thread::yield();
    if (auto* processing = control<usgfw::processing_control>(usgfw::iid_second_processing)) {
        processing->set_option(0);
        processing->release();
    }
    std::this_thread::yield();

    callback_ = new ScanConverterCallback(stream_);
    // This class's own reference, given back in release_scan_objects.
    callback_->add_ref();

    scan_converter_ = control<usgfw::scan_converter_control>(usgfw::iid_scan_converter);
    if (!scan_converter_) {
        wxLogWarning("Unable to set plugin for scan converter callback");
        stop_telemed_buffer();
        return;
    }
    std::this_thread::yield();
    usgfw::unknown* plugin_object = nullptr;
    if (com::failed(scan_converter_->plugin_object(&plugin_object)) || !plugin_object) {
        wxLogWarning("Unable to get interface for scan converter");
        stop_telemed_buffer();
        return;
    }
    std::this_thread::yield();
    const com::hresult plugin_found = plugin_object->query_interface(usgfw::iid_plugin, reinterpret_cast<void**>(&plugin_));
    plugin_object->release();
    if (com::failed(plugin_found) || !plugin_) {
        plugin_ = nullptr;
        wxLogWarning("Unable to to get interface to scan converter plugin");
        stop_telemed_buffer();
        return;
    }

    copy_shared_settings();
    stream_.next_due = 0;
    // The size is fixed here for the whole run. activ_telemed_buffer compares it with the
    // resources and delivers nothing while they differ.
    stream_.frame_width = res->buf_width->read();
    stream_.frame_height = res->buf_height->read();
    record_.frame.release();
    record_.size = *frame_size;
    record_.width = stream_.frame_width;
    record_.height = stream_.frame_height;
    record_.time = 0;
    // deliver counts up before publishing, so the first frame of a run has number 1.
    record_.frame_no = 0;
    record_.motor_pos = 0;
    record_.motor_move = 0;
    started_ = true;

    // Must come before set_callback: buffer_cb drops images as long as it has no plug-in to ask
    // for the format.
    callback_->set_plugin(plugin_);
    plugin_->set_callback(callback_, 2);
    std::this_thread::yield();
    scanning_ = true;
    stream_.stopping = false;
    data_view_->set_scan_state(scan_state_running);
    // The lock is still held during this wait, so images arriving on the SDK's thread are dropped
    // until the function returns.
    device_wait_ms(100);
}

// Also cleans up a start that failed halfway: scanning_ is then false, so the calls on data_view_
// and plugin_, which may be null, are skipped.
void telemed_buffer::stop_telemed_buffer()
{
    std::lock_guard guard(stream_.lock);
    stream_.stopping = true;
    // The losses are reported before the list is cleared below.
    lost_frames_.update(stream_.frames.frames_lost(), 0, frame_delivery_now());
    lost_frames_.finish();
    if (scanning_ && started_) {
        data_view_->set_scan_state(scan_state_stopped);
        device_wait_ms(100);
        // The callback is uninstalled after scanning has stopped and while plugin_ is still held;
        // release_scan_objects then drops both.
        plugin_->set_callback(nullptr, 2);
    }
    release_scan_objects();
    started_ = false;
    scanning_ = false;
    record_.frame.release();
    stream_.frames.clear();
    // Left set, this flag would make the first poll after a restart throw again.
    stream_.out_of_memory.store(false);
}

// Releases in the reverse order of acquisition, so each object goes before the one it was obtained
// from.
void telemed_buffer::release_scan_objects()
{
    com::release_and_clear(plugin_);
    com::release_and_clear(scan_converter_);
    com::release_and_clear(callback_);
    com::release_and_clear(mixer_);
    com::release_and_clear(data_view_);
    com::release_and_clear(probe_);
}

// At the press of Record, before the next frame is taken: what the list gave up or gives up of
// the live view's frames is not the recording's loss.
void telemed_buffer::recording_switched()
{
    const frame_delivery delivery = frame_delivery_now();
    std::lock_guard guard(stream_.lock);
    stream_.frames.set_delivery(delivery);
    if (delivery.recording)
        lost_frames_.update(stream_.frames.frames_lost(), 0, frame_delivery::keep_current());
}

void telemed_buffer::activ_telemed_buffer()
{
    // The callback only leaves a flag on its own thread; the exception is raised here, on the
    // polling thread, and at each poll until a stop clears the flag.
    if (stream_.out_of_memory.load())
        throw std::bad_alloc();
    if (!scanning_ || !started_)
        return;
    if (res->buf_width->read() != stream_.frame_width || res->buf_height->read() != stream_.frame_height)
        return;
    // A poll that finds the callback storing an image gives up rather than wait; the frame is left
    // for the next poll.
    std::unique_lock guard(stream_.lock, std::try_to_lock);
    if (!guard.owns_lock() || stream_.frames.empty())
        return;
    const std::uint64_t now = program_time();
    // With a delay of 400,000 ticks and a time of 1,000,000 the target is 600,000. At a time of
    // 300,000 it is 0, where a plain unsigned subtraction would wrap round.
    const std::uint64_t target = now > group_delay_ticks_ ? now - group_delay_ticks_ : 0;
    const frame_delivery delivery = frame_delivery_now();
    std::optional<telemed_frame> due = stream_.frames.take_due(target, delivery);
    // Read after take_due, so that frames given up in taking this one are counted as well.
    lost_frames_.update(stream_.frames.frames_lost(), 0, delivery);
    if (!due)
        return;
    deliver(std::move(*due));

    bool rescale = false;
    if (auto* resolution = control<usgfw::resolution_control>(usgfw::iid_image_resolution)) {
        resolution->resolution(&resolution_x_, &resolution_y_, 0);
        resolution->release();
        // The request is consumed only when the resolution could be asked for; without the control
        // it stays pending for a later frame.
        rescale = rescale_pending_;
        rescale_pending_ = false;
    }
    // The SDK's thread drops an image that finds the lock taken: the frame is published
    // without it.
    guard.unlock();
    publish_video_frame(record_);
    // Comes after publishing because it can change the buffer size resources, while the record
    // just published has the old size.
    if (rescale)
        rescale_telemed_buffer();
}

void telemed_buffer::deliver(telemed_frame frame)
{
    record_.time = frame.time;
    ++record_.frame_no;
    record_.valid = true;
    // Uses the size fixed at the start, not the resources, which may have changed since. A size
    // that is out of bounds gives 0 bytes.
    const std::int32_t bytes = bounded_frame_size(stream_.frame_width, stream_.frame_height).value_or(0);
    record_.frame = make_image_handle(std::move(frame.buffer), bytes);
    record_.size = bytes;
    record_.width = stream_.frame_width;
    record_.height = stream_.frame_height;
}

std::int32_t telemed_buffer::get_image_scale(double& x, double& y) const
{
    // Resolutions of 400 and 200 give scales of 0.25 and 0.5. If either is 0 both scales are 0,
    // yet the return value is still resolution x.
    if (resolution_x_ != 0 && resolution_y_ != 0) {
        x = 100.0 / resolution_x_;
        y = 100.0 / resolution_y_;
    } else {
        x = y = 0.0;
    }
    return resolution_x_;
}

bool telemed_buffer::image_scale(std::int32_t, double& x, double& y)
{
    get_image_scale(x, y);
    // True even while the scale is unknown, so callers must check for 0, 0.
    return true;
}

std::int32_t telemed_buffer::output_width() const
{
    // The same figure that buffer_cb checks each image against, not the size of the delivered
    // frames.
    return stream_.expected_width;
}

std::int32_t telemed_buffer::output_height() const
{
    return stream_.expected_height;
}
