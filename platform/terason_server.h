#pragma once
// Identity of the Terason scanner application's automation objects: their class
// identifiers and the dispatch identifiers of the methods the program calls.
#include "platform/com_types.h"

namespace terason {

inline constexpr com::guid clsid_automate = com::guid_from_text("{B11B94F1-185B-461F-B31E-EEA7E1275AEB}");
inline constexpr com::guid clsid_frame_receiver = com::guid_from_text("{41B40ECD-6AE5-4968-BE9D-CB327D827126}");
inline constexpr com::guid clsid_frame_receiver2 = com::guid_from_text("{372F9611-1AD2-402C-9F43-D25F19443CE3}");
inline constexpr com::guid clsid_rf_receiver = com::guid_from_text("{FD6943F7-FCC9-4873-BDC0-1B65DE7CD75B}");

// Methods of the automation server.
enum automate_dispid : com::dispid {
    id_attach = 1, id_detach = 2, id_is_attached = 3, id_load_preset = 6, id_start_live_imaging = 7,
    id_dispid_23 = 23, id_dispid_24 = 24, id_server_version = 27, id_dispid_28 = 28, id_dispid_31 = 31,
    id_open_image_stream = 32, id_close_image_stream = 33, id_start_image_stream = 34,
    id_stop_image_stream = 35, id_image_stream_state = 36, id_dispid_38 = 38, id_dispid_49 = 49,
    id_current_preset = 50, id_set_imaging_mode = 58, id_imaging_mode = 59, id_probe_index = 86,
    id_probe_name = 88, id_scan_line_count = 99, id_scan_point_position = 100,
    id_set_rf_sampling_index = 139, id_rf_sampling_index = 140, id_dispid_142 = 142,
    id_open_rf_stream = 174, id_close_rf_stream = 175, id_start_rf_stream = 176, id_stop_rf_stream = 177,
    id_rf_stream_state = 178, id_dispid_179 = 179
};

// Methods shared by the image receivers and, for 1 to 4, the RF receiver.
enum receiver_dispid : com::dispid {
    id_open_stream = 1, id_close_stream = 2, id_wait_frame = 3, id_release_frame = 4, id_dispid_5 = 5,
    id_frame_address = 6, id_image_width = 14, id_image_height = 15, id_spacing_x = 16, id_spacing_y = 17,
    id_origin_x = 18, id_origin_y = 19,
    id_vector_count = 10, id_zone_count = 11, id_zone_parameters = 12, id_vector_address = 13
};

} // namespace terason
