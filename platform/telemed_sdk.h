#pragma once
// The Telemed ultrasound SDK as the program sees it: an in-process server whose main
// object lists the probes and makes a data view (the imaging pipeline of a probe); the
// data view hands out its controls by interface identifier, and the scan converter's
// plug-in calls a callback of ours, on the SDK's own thread, with every converted image.
#include <cstdint>

#include "platform/com_types.h"

namespace usgfw {

using com::guid;
using com::hresult;
using com::unknown;

inline constexpr guid clsid_sdk = com::guid_from_text("{4185D3A0-FC5F-42D8-8840-ED8E1D103C1F}");
inline constexpr guid iid_sdk = com::guid_from_text("{AAE0C833-BFE6-4594-984E-8B9FD48CA487}");
inline constexpr guid iid_collection = com::guid_from_text("{EAA864EC-F0B8-49EF-BF78-09B8379D0D62}");
inline constexpr guid iid_named_element = com::guid_from_text("{1AF2973E-1991-4A7A-86AF-7EA0150C6925}");
inline constexpr guid iid_probe = com::guid_from_text("{264096B1-8393-4060-907B-917C395FF97C}");
inline constexpr guid iid_scan_converter = com::guid_from_text("{DD280DD5-674A-4837-9F03-9FDE77596599}");
inline constexpr guid iid_plugin = com::guid_from_text("{5B5DE697-183C-4B76-9DFB-4DB058C73E75}");
inline constexpr guid iid_plugin_callback = com::guid_from_text("{AD8F939C-689E-4EFA-B090-DC944274C7AC}");
inline constexpr guid iid_image_enhancement = com::guid_from_text("{90C02711-657D-436C-B865-DA76E7B5EA76}");
inline constexpr guid iid_second_processing = com::guid_from_text("{5B07F59F-E2B9-4045-9C23-BBAA62886078}");
inline constexpr guid iid_image_resolution = com::guid_from_text("{27C0A0A4-475B-423C-BF8B-82FC56AD7573}");
inline constexpr guid iid_gain = com::guid_from_text("{A18F0D3F-DD69-4BDE-8F26-4F54D67B57D0}");
inline constexpr guid iid_power = com::guid_from_text("{F23DC92E-60CB-4EAE-8CD1-BD729E8D785C}");
inline constexpr guid iid_dynamic_range = com::guid_from_text("{B3194B41-4E87-4787-8E79-25633A7596D9}");
inline constexpr guid iid_frame_average = com::guid_from_text("{3FD666AF-C2B5-4A5D-AFCA-30EDE03427E2}");
inline constexpr guid iid_rejection = com::guid_from_text("{3FE7E792-42A5-45D1-B054-7BF47C67DBFB}");
inline constexpr guid iid_line_density = com::guid_from_text("{118427F8-BAAC-4F29-B85C-DCFCD63573FE}");
inline constexpr guid iid_frequency = com::guid_from_text("{491CFD05-2F69-42F4-9514-AE47890B6E1E}");
inline constexpr guid iid_focus = com::guid_from_text("{53502AB7-C0FB-4B31-A4EB-23C092D6D13A}");
inline constexpr guid iid_tgc = com::guid_from_text("{5AA2CBAF-30F9-4F20-A7F8-BB77A7C86D71}");
inline constexpr guid iid_palette = com::guid_from_text("{39F0DB4B-5197-4E11-ABB6-7C8735E6B7AE}");
inline constexpr guid iid_depth = com::guid_from_text("{812D829E-9D55-406A-B89D-31A410839F87}");
inline constexpr guid iid_scan_lines = com::guid_from_text("{EF1D6EDE-1AB3-429B-8348-6BEA1A43500E}");

// DirectShow video subtypes and format of the images the plug-in reports.
inline constexpr guid subtype_rgb8 = com::guid_from_text("{E436EB7A-524F-11CE-9F53-0020AF0BA770}");
inline constexpr guid subtype_rgb565 = com::guid_from_text("{E436EB7B-524F-11CE-9F53-0020AF0BA770}");
inline constexpr guid subtype_rgb555 = com::guid_from_text("{E436EB7C-524F-11CE-9F53-0020AF0BA770}");
inline constexpr guid subtype_rgb24 = com::guid_from_text("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr guid subtype_rgb32 = com::guid_from_text("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
inline constexpr guid subtype_argb32 = com::guid_from_text("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
inline constexpr guid subtype_a2r10g10b10 = com::guid_from_text("{2F8BB76D-B644-4550-ACF3-D30CAA65D5C5}");
inline constexpr guid subtype_a2b10g10r10 = com::guid_from_text("{576F7893-BDF6-48C4-875F-AE7B81834567}");
inline constexpr guid format_video_info = com::guid_from_text("{05589F80-C356-11CE-BF01-00AA0055595A}");

struct rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct bitmap_info_header {
    std::uint32_t size = sizeof(bitmap_info_header);
    std::int32_t width = 0;
    std::int32_t height = 0;       // negative for top-down rows
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
};

struct video_info_header {
    rect source;
    rect target;
    std::uint32_t bit_rate = 0;
    std::uint32_t bit_error_rate = 0;
    std::int64_t avg_time_per_frame = 0;
    bitmap_info_header bmi;
};

struct media_type {
    guid major_type;
    guid sub_type;
    guid format_type;
    unknown* unk = nullptr;
    std::uint32_t format_size = 0;
    std::uint8_t* format = nullptr;    // allocated with new[]; freed by free_media_type
};

// Frees the format block and releases the unknown pointer of a media type.
void free_media_type(media_type& mt);

// A 4-byte palette entry: blue, green, red, reserved.
struct palette_entry {
    std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// The first eight bytes of a probe-frequency record, passed by value.
struct frequency_value {
    std::uint8_t bytes[8] = {};
};

class value_list : public unknown {
public:
    virtual hresult count(std::int32_t* n) = 0;
    // The entry as a variant; the caller clears it.
    virtual hresult item(std::int32_t index, com::variant* out) = 0;
};

// A setting that takes one integer and, for some, offers a list of supported values.
class value_control : public unknown {
public:
    virtual hresult set_value(std::int32_t value) = 0;
    virtual hresult supported_values(value_list** out) = 0;
};

class frequency_control : public unknown {
public:
    virtual hresult set_value(frequency_value value) = 0;
    virtual hresult supported_values(value_list** out) = 0;
};

class focus_control : public unknown {
public:
    virtual hresult set_focus_mode(std::int32_t mode) = 0;
    virtual hresult select_focus_set(std::int32_t mode, std::int32_t reserved) = 0;
    virtual hresult focus_set(std::int32_t mode, std::int32_t* set) = 0;
    virtual hresult zone_count(std::int32_t mode, std::int32_t reserved, std::int32_t* n) = 0;
    virtual hresult set_focal_zones(std::int32_t mode, std::int32_t reserved, std::int32_t n,
                                    const std::int32_t* flags) = 0;
};

class tgc_control : public unknown {
public:
    virtual hresult set_point(std::int32_t index, std::int32_t value) = 0;
    virtual hresult point_count(std::int32_t* n) = 0;
};

class palette_control : public unknown {
public:
    virtual hresult set_palette(std::int32_t first, std::int32_t count, const palette_entry* entries) = 0;
};

class scan_lines_control : public unknown {
public:
    virtual hresult line_points(std::int32_t line, float* x1, float* y1, float* x2, float* y2,
                                double reserved1, double reserved2) = 0;
    virtual hresult line_range(std::int32_t* first, std::int32_t* last) = 0;
};

class processing_control : public unknown {
public:
    virtual hresult set_option(std::int32_t value) = 0;
};

class resolution_control : public unknown {
public:
    virtual hresult resolution(std::int32_t* x, std::int32_t* y, std::int32_t reserved) = 0;
};

// The program's receiver of converted images; buffer_cb runs on the SDK's thread.
class plugin_callback : public unknown {
public:
    virtual hresult buffer_cb(double sample_time, std::int32_t reserved, const std::uint8_t* buffer,
                              std::int32_t length) = 0;
};

class scan_converter_plugin : public unknown {
public:
    virtual hresult set_callback(plugin_callback* callback, std::int32_t mode) = 0;
    // The format of the images the callback receives; the caller frees it.
    virtual hresult current_media_type(std::int32_t which, media_type* out) = 0;
};

class scan_converter_control : public unknown {
public:
    virtual hresult plugin_object(unknown** out) = 0;
};

class mixer : public unknown {
public:
    virtual hresult set_output_window(std::int32_t window) = 0;
    virtual hresult set_output_rect(const rect* r) = 0;
    virtual hresult set_output_flags(std::int32_t flags) = 0;
};

class scan_mode : public unknown {
public:
    virtual hresult get_mixer(std::int32_t mode, std::int32_t reserved, mixer** out) = 0;
};

class data_view : public unknown {
public:
    virtual hresult set_scan_mode(std::int32_t mode) = 0;
    virtual hresult set_scan_state(std::int32_t state) = 0;   // 0 stops, 3 runs
    virtual hresult get_scan_mode(std::int32_t mode, scan_mode** out) = 0;
    virtual hresult create_control(const guid& iid, std::int32_t mode, std::int32_t reserved, unknown** out) = 0;
};

class collection : public unknown {
public:
    virtual hresult count(std::int32_t* n) = 0;
    virtual hresult item(std::int32_t index, unknown** out) = 0;
};

class named_element : public unknown {
public:
    virtual hresult name(com::bstr* out) = 0;
};

class sdk : public unknown {
public:
    virtual hresult probes_object(unknown** out) = 0;
    virtual hresult sources_object(unknown** out) = 0;
    virtual hresult create_data_view(unknown* probe, data_view** out) = 0;
};

} // namespace usgfw
