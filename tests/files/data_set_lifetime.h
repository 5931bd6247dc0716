#pragma once
// A fresh resource record and frame buffer for a test or a fuzz input, and their removal.
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"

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
