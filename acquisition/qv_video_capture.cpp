/*
 * Keeps one selected source type and forwards work to the back end that serves it. Two
 * resource-driven procedures supply the control: video_cap_changed reacts to the number of
 * consumers and to a new selection, and activ_acquisition polls from the idle event between
 * start_acquisition and stop_acquisition. The shared state is type_ and acquiring_, and acquiring_
 * becomes true only with a known type other than none. type_ must not change between a start and
 * its stop, because both find the back end through it.
 */
#include "acquisition/qv_video_capture.h"

#include "resources/resource_record.h"

#include <wx/log.h>

#include <new>

namespace {

constexpr std::size_t headroom_bytes = 0x1400000;  // 20 MiB kept free while acquiring

// image_source_none counts as known, so callers that need a real source test for it separately.
bool is_known_type(std::int32_t type) { return type >= image_source_none && type <= image_source_type_max; }

// The type of the entry RES_VID_CARD indexes; none when the index lies outside the list.
std::int32_t selected_list_type()
{
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    const std::int32_t index = res->vid_card->read();
    if (list == nullptr || index < 0 || index >= static_cast<std::int32_t>(list->size()))
        return image_source_none;
    return (*list)[index].type;
}

// Tells an index outside the list from an entry whose own type is none; selected_list_type returns
// the same value for both.
bool selection_in_list()
{
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    const std::int32_t index = res->vid_card->read();
    return list != nullptr && index >= 0 && index < static_cast<std::int32_t>(list->size());
}

}  // namespace

qv_video_capture::qv_video_capture(std::vector<std::unique_ptr<image_source_backend>> backends)
    : backends_(std::move(backends))
{
    for (auto& backend : backends_)
        backend->construct();
    // Back ends append to the source list while they are constructed, so pending writes go through
    // before selection_in_list reads it.
    base_res_t::make_pending_writes_happen();

    // The resources receive raw pointers to these functors, so the members must live until the
    // destructor has removed them.
    video_cap_changed_proc_ = std::make_unique<pmf_functor<qv_video_capture>>(this, &qv_video_capture::video_cap_changed);
    activ_acquisition_proc_ = std::make_unique<pmf_functor<qv_video_capture>>(this, &qv_video_capture::activ_acquisition);
    // Acquisition starts when the first consumer registers, not now.
    res->video_capture_event->read_worrylist_length(video_cap_changed_proc_.get());

    if (selection_in_list()) {
        res->vid_card->read(video_cap_changed_proc_.get());
        type_ = selected_list_type();
        if (is_known_type(type_))
            source_selected();
        else
            wxLogError("ERROR: unknown image source found in qv_video_capture.");
    } else {
        type_ = image_source_none;
    }

    if (type_ != image_source_none) {
        // Only shrinks: a width of 1024 with a maximum of 640 becomes 640, while 320 stays.
        if (res->buf_width->read() > res->max_video_width->read())
            res->buf_width->write(res->max_video_width->read());
        if (res->buf_height->read() > res->max_video_height->read())
            res->buf_height->write(res->max_video_height->read());
    }
}

// Stopping comes first, while back ends and functors still exist. The functors then leave the
// resources before member destruction frees them; otherwise the resources would keep dangling
// pointers.
qv_video_capture::~qv_video_capture()
{
    if (acquiring_)
        stop_acquisition();
    res->video_capture_event->remove_worrylist_watcher(video_cap_changed_proc_.get());
    res->idle_event->remove_proc(activ_acquisition_proc_.get());
    res->vid_card->remove_proc(video_cap_changed_proc_.get());
    // Back ends go in construction order.
    for (auto& backend : backends_)
        backend.reset();
}

// Compares the consumer count with acquiring_ rather than counting events, so a second consumer
// does not restart a running source. A refused start leaves acquiring_ false, and the next call
// tries again while consumers remain.
void qv_video_capture::video_cap_changed()
{
    const std::int32_t consumers = res->video_capture_event->read_worrylist_length(nullptr);
    if (consumers <= 0 && acquiring_)
        stop_acquisition();
    else if (consumers > 0 && !acquiring_)
        start_acquisition();

    if (!res->vid_card->has_changed())
        return;

    // The old source has to stop before type_ changes, since stop_acquisition finds its back end
    // through type_.
    const bool was_acquiring = acquiring_;
    if (was_acquiring)
        stop_acquisition();
    type_ = selected_list_type();
    if (is_known_type(type_))
        source_selected();
    else
        wxLogError("ERROR: unknown image source found in video cap changed.");
    // If the new type is none or unknown, start_acquisition refuses and acquisition stays off.
    if (was_acquiring)
        start_acquisition();
}

void qv_video_capture::start_acquisition()
{
    // The nothrow form gives null instead of throwing, so a shortage ends here with a message
    // before the back end starts.
    headroom_.reset(new (std::nothrow) std::uint8_t[headroom_bytes]);
    if (!headroom_) {
        res->stop_imaging->write();
        wxLogError("Insufficient memory to record additional frames.");
        return;
    }
    if (type_ == image_source_none) {
        headroom_.reset();
        wxLogError("start_acquisition: Trying to start video grabbing when no hardware has been found.");
        return;
    }
    if (!is_known_type(type_)) {
        headroom_.reset();
        wxLogError("ERROR: unknown image source found in start acquisition.");
        return;
    }
    memory_failure_reported_ = false;
    if (image_source_backend* backend = backend_for(type_))
        backend->start(type_);
    // A known type without a back end also counts as acquiring; its polls return at the null check
    // in activ_acquisition.
    acquiring_ = true;
    res->idle_event->add_proc(activ_acquisition_proc_.get());
}

void qv_video_capture::stop_acquisition()
{
    // The headroom is released on every path, even when the type is refused below.
    headroom_.reset();
    if (type_ == image_source_none) {
        wxLogError("stop_acquisition: Trying to stop video grabbing when no hardware has been found.");
        return;
    }
    if (!is_known_type(type_)) {
        wxLogError("ERROR: unknown image source found in stop acquisition.");
        return;
    }
    // Polling ends before the back end stops, so no idle poll reaches a stopped one.
    res->idle_event->remove_proc(activ_acquisition_proc_.get());
    acquiring_ = false;
    if (image_source_backend* backend = backend_for(type_))
        backend->stop();
}

void qv_video_capture::activ_acquisition()
{
    if (type_ == image_source_none) {
        wxLogDebug("idle event: Trying to run video grabbing when no hardware has been found.");
        return;
    }
    if (!is_known_type(type_)) {
        wxLogDebug("ERROR: unknown image source found in idle event.");
        return;
    }
    image_source_backend* backend = backend_for(type_);
    if (backend == nullptr)
        return;
    try {
        backend->poll();
        memory_failure_reported_ = false;
    } catch (const std::bad_alloc&) {
        // A queue that ran out of memory keeps failing until it is restarted: say so once.
        if (memory_failure_reported_)
            return;
        // Set by the first failure and cleared by a successful poll or a new start: failures on
        // three polls in a row give one message.
        memory_failure_reported_ = true;
        res->stop_imaging->write();
        wxLogError("Insufficient memory to proceed !\n\nSave this data set and close it\nbefore attempting to record more data.");
    }
}

frame_backlog qv_video_capture::backlog_before(std::uint64_t time) const
{
    image_source_backend* backend = acquiring_ ? backend_for(type_) : nullptr;
    return backend != nullptr ? backend->backlog_before(time) : frame_backlog{};
}

bool qv_video_capture::get_image_scale(double& x, double& y)
{
    // Brings type_ up to date with the selection first, so asking for the scale may start, stop or
    // switch acquisition.
    video_cap_changed();
    if (res->buf_rf->read()) {
        x = y = res->rf_scale->read();
        return true;
    }
    switch (type_) {
    case image_source_gage_rf:
    case image_source_terason_rf:
    case image_source_ultrasonix_rf:
    case image_source_ultrasonixp_rf:
    case image_source_ultrasonixt_rf:
    case image_source_ulaop:
        x = y = res->rf_scale->read();
        return true;
    case image_source_terason:
    case image_source_telemed: {
        image_source_backend* backend = backend_for(type_);
        return backend != nullptr && backend->image_scale(type_, x, y);
    }
    // These sources report success with a scale of 0, so a true result does not promise a usable
    // divisor.
    case image_source_ultrasonix:
    case image_source_ultrasonixp:
        x = y = 0.0;
        return true;
    default:
        return false;
    }
}

void qv_video_capture::rf_auto_crop()
{
    switch (type_) {
    case image_source_gage_rf:
    case image_source_terason:
    case image_source_terason_rf:
    case image_source_telemed:
        if (image_source_backend* backend = backend_for(type_))
            backend->auto_crop();
        break;
    default:
        break;
    }
}

void qv_video_capture::pre_get_vector_timing(int which)
{
    if (type_ != image_source_gage_rf)
        return;
    if (image_source_backend* backend = backend_for(type_))
        backend->pre_get_vector_timing(which);
}

void qv_video_capture::source_selected()
{
    if (image_source_backend* backend = backend_for(type_))
        backend->source_selected(type_);
}

// The first match in construction order wins. The pointer is borrowed from backends_, and callers
// must test it for null.
image_source_backend* qv_video_capture::backend_for(std::int32_t type) const
{
    if (type == image_source_none || !is_known_type(type))
        return nullptr;
    for (const auto& backend : backends_)
        if (backend && backend->serves(type))
            return backend.get();
    return nullptr;
}
