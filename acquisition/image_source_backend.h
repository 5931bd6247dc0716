#pragma once
// What the image-source front asks of a back end. Every operation runs on the GUI thread.
//
// A back end serves one or more image-source types. The front builds it, calls construct()
// once, then source_selected(), start(), poll() and stop() for the type selected, and destroys
// it in construction order. A back end that found no device must tolerate every call.
#include "acquisition/frame_delivery.h"

#include <cstdint>

class image_source_backend {
public:
    virtual ~image_source_backend() = default;

    // True for the image-source types (image_source_type.h) this back end handles.
    virtual bool serves(std::int32_t type) const = 0;

    // Probes the device and appends this back end's entries to RES_VID_CARD_LIST (see
    // append_image_source in frame_publication.h); nothing when no device is usable.
    virtual void construct() = 0;

    // An entry of this back end has just been selected: publish the source's properties
    // (at least RES_MAX_VIDEO_WIDTH and RES_MAX_VIDEO_HEIGHT).
    virtual void source_selected(std::int32_t type) = 0;

    // Puts the device into streaming. Failures are reported by the back end itself.
    virtual void start(std::int32_t type) = 0;

    // Called on every idle pass while acquiring: publishes at most one due frame with
    // publish_video_frame(). May throw std::bad_alloc when memory has run out.
    virtual void poll() = 0;

    // Ends streaming; a new start may follow.
    virtual void stop() = 0;

    // While streaming, the frames stamped before `time` still to be handed over. A source
    // that delivers each frame as it polls its device holds none.
    virtual frame_backlog backlog_before(std::uint64_t time) { return {}; }

    // Fits the image or RF window to the data.
    virtual void auto_crop() {}

    // Centimetres per pixel of the selected source; false when the source gives no scale.
    virtual bool image_scale(std::int32_t type, double& x, double& y) { return false; }

    // RF vector timing measurement of the digitiser (which: 1 or 2).
    virtual void pre_get_vector_timing(int which) {}
};
