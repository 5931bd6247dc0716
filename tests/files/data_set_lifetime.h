#pragma once
// A fresh resource record and frame buffer for a test or a fuzz input, and their removal.
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"

// `codecs`: install the data-file line codecs, as the program does at start-up.
inline void create_data_set(bool codecs = true)
{
    res = new resource_record;
    frame_buffer = new dynabuf;
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    if (codecs)
        install_line_codecs();
    init_object_list(res->object->current_value());
}

inline void destroy_data_set()
{
    base_res_t::discard_pending_writes();
    delete frame_buffer;
    frame_buffer = nullptr;
    delete res;
    res = nullptr;
    clear_line_codec_slots();
}

// Puts the record and frame buffer made by create_data_set back as it left them, in place:
// everything a data-file or template read fills (frames, comments, DICOM frame list,
// objects with their surfaces, curves, landmarks, sweeps, video cards) is emptied and every
// resource returns to its start. A test or fuzz input that reads many files is spared
// building and freeing hundreds of resources for each.
inline void restart_data_set()
{
    base_res_t::suspend_writes(false);
    base_res_t::discard_pending_writes();
    frame_buffer->erase_frames(0, 0);
    *res->comment->current_value() = {};
    *res->dicom_frame_list->current_value() = {};
    contour_object* objects = res->object->current_value();
    for (int k = 0; k < object_record_count; ++k) {
        late_bound_delete<surface_interp>::destroy(res->surface(k)->current_value());
        objects[k] = contour_object{};
    }
    *res->curve->current_value() = curve_set{};
    *res->landmarks->current_value() = landmarks{};
    *res->sweeps->current_value() = multi_sweeps{};
    delete res->vid_card_list->current_value();
    base_res_t::return_all_to_start();
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    init_object_list(objects);
}
