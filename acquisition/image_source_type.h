#pragma once
// Image-source type numbers, as carried by the entries of RES_VID_CARD_LIST and written in
// template and data files.
#include <cstdint>

enum image_source_type : std::int32_t {
    image_source_none = 0,
    image_source_direct_show = 1,
    image_source_v4l2 = 2,
    image_source_gage_rf = 3,
    image_source_terason = 4,
    image_source_terason_rf = 5,
    image_source_ultrasonix = 6,
    image_source_ultrasonix_rf = 7,
    image_source_ultrasonixp = 8,
    image_source_ultrasonixp_rf = 9,
    image_source_ultrasonixt_rf = 10,
    image_source_ulaop = 11,
    image_source_telemed = 12,
};

inline constexpr std::int32_t image_source_type_max = image_source_telemed;
