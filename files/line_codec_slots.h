#pragma once
// The line codecs of the seventeen special lines of data and template files.
//
// The codecs belong to the data-file services, which sit above the resource record; the
// record therefore hooks a dispatcher on each codec's resource, and the dispatcher calls
// whatever codec fills the resource's slot at the time of the call. The data-file
// services fill the slots, before or after the record is built.
#include "resources/base_res.h"

#include <array>
#include <cstddef>

enum class line_codec_id {
    end_header,        // RES_END_HEADER: parse only, the flag writes its own line
    dicom_frame_list,  // RES_DICOM_FRAME_LIST
    comment,           // #
    curve,             // CURVE
    contour,           // CONT
    object,            // OBJECT
    fiducial,          // FIDUCIAL
    landmark,          // LANDMARK
    sweeps,            // SWEEPS
    image,             // IM
    bin_im_filename,   // RES_BIN_IM_FILENAME
    rf_display,        // RES_RF_DISPLAY
    polaris_pointer,   // RES_POLARIS_POINTER
    polaris_port,      // RES_POLARIS_PORT
    pos_detect,        // RES_POS_DETECT
    video_standard,    // RES_VIDEO_STANDARD
    vid_card,          // RES_VID_CARD
};
inline constexpr std::size_t line_codec_count = 17;

// A codec's line reader (the value text after the name) and line writer (the whole line).
struct line_codec {
    base_res_t::parse_callback_t parse = nullptr;
    base_res_t::write_callback_t write = nullptr;
};

// The slot of one codec, to be filled by the data-file services.
line_codec& line_codec_slot(line_codec_id id);
// Empties every slot (tests that install codecs of their own).
void clear_line_codec_slots();

// The name of the resource that carries the codec.
const char16_t* line_codec_resource_name(line_codec_id id);
// Whether the resource writes through a codec: all but RES_END_HEADER.
bool line_codec_has_writer(line_codec_id id);

// Dispatchers to hook on the resource: each calls the slot's function; with an empty
// slot it logs an error and returns false.
base_res_t::parse_callback_t line_codec_parse_dispatcher(line_codec_id id);
base_res_t::write_callback_t line_codec_write_dispatcher(line_codec_id id);
