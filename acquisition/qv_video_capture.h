#pragma once
// The image-source front: the one object through which the program acquires live images.
//
// It owns every back end, keeps the entry of RES_VID_CARD_LIST that RES_VID_CARD indexes
// selected, starts the selected back end when the first change procedure registers on
// RES_VIDEO_CAPTURE_EVENT and stops it with the last, and polls it on every RES_IDLE_EVENT
// while acquiring. GUI thread only.
#include "acquisition/image_source_backend.h"
#include "acquisition/image_source_type.h"
#include "resources/base_functor.h"

#include <cstdint>
#include <memory>
#include <vector>

class qv_video_capture {
public:
    // The back ends in construction order (frame grabber, RF digitiser, Terason, Telemed):
    // each is constructed in turn and appends its sources to RES_VID_CARD_LIST.
    explicit qv_video_capture(std::vector<std::unique_ptr<image_source_backend>> backends);
    ~qv_video_capture();
    qv_video_capture(const qv_video_capture&) = delete;
    qv_video_capture& operator=(const qv_video_capture&) = delete;

    // Worry-length watcher of RES_VIDEO_CAPTURE_EVENT and change procedure of RES_VID_CARD.
    void video_cap_changed();
    // Change procedure of RES_IDLE_EVENT while acquiring: the poll of the selected back end.
    void activ_acquisition();

    // While acquiring, the frames stamped before `time` the selected source still holds.
    frame_backlog backlog_before(std::uint64_t time) const;
    // Centimetres per pixel of the selected source; false (outputs untouched) when it gives none.
    bool get_image_scale(double& x, double& y);
    void rf_auto_crop();
    void pre_get_vector_timing(int which);
    // Hooks with nothing to do for any source.
    void before_template_save() {}
    bool inject_image(const std::uint8_t* rgb, int width, int height) { return false; }

    std::int32_t type() const { return type_; }
    bool acquiring() const { return acquiring_; }

private:
    void start_acquisition();
    void stop_acquisition();
    void source_selected();
    // The back end serving a type, or nullptr (types without a back end, unknown types).
    image_source_backend* backend_for(std::int32_t type) const;

    std::vector<std::unique_ptr<image_source_backend>> backends_;
    std::int32_t type_ = image_source_none;
    bool acquiring_ = false;
    // A poll's allocation failure is reported once, until a poll succeeds again.
    bool memory_failure_reported_ = false;
    std::unique_ptr<std::uint8_t[]> headroom_;  // kept free while acquiring, never touched
    std::unique_ptr<pmf_functor<qv_video_capture>> video_cap_changed_proc_;
    std::unique_ptr<pmf_functor<qv_video_capture>> activ_acquisition_proc_;
};

// The back ends of this program in construction order, over the devices of this machine.
std::vector<std::unique_ptr<image_source_backend>> make_image_source_backends();
