#pragma once
// Values of the image-source resources: the video standard (RES_VIDEO_STANDARD) and the
// entries of the lists of sources, Sonix presets and UlaOp sequences (RES_VID_CARD_LIST,
// RES_UTX_PRESET_LIST, RES_ULAOP_SEQUENCE_LIST).
#include <wx/string.h>

#include <cstdint>

enum video_standard_t : std::int32_t {
    video_standard_pal = 0,
    video_standard_ntsc = 1,
    video_standard_pal_4_3 = 2,
    video_standard_ntsc_4_3 = 3,
};

// One image source found at start-up.
struct vid_card_list_t {
    wxString name;           // shown in the source choice
    std::int32_t type = 0;   // image-source type number
};

// One probe setup file of the Sonix local source.
struct utx_preset_t {
    wxString file_name;
};

// One sequence on offer from the UlaOp scanner.
struct ulaop_sequence_t {
    wxString name;
};
