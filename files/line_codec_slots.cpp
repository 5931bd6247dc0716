/*
 * Connects resources with line codecs that may be installed later. Every codec id has a slot and a
 * pair of generated dispatchers; a dispatcher looks into its slot on each call, so a slot filled,
 * replaced or cleared afterwards takes effect without hooking anything again.
 */
#include "files/line_codec_slots.h"

#include <wx/log.h>

#include <utility>

namespace {

// The table is created at the first call, so slots can be filled even while other static objects
// are being initialised.
std::array<line_codec, line_codec_count>& slots()
{
    static std::array<line_codec, line_codec_count> table;
    return table;
}

// The order must follow line_codec_id, whose value is the index: curve is 3 and finds u"CURVE".
constexpr std::array<const char16_t*, line_codec_count> resource_names{
    u"RES_END_HEADER", u"RES_DICOM_FRAME_LIST", u"#", u"CURVE", u"CONT", u"OBJECT",
    u"FIDUCIAL", u"LANDMARK", u"SWEEPS", u"IM", u"RES_BIN_IM_FILENAME", u"RES_RF_DISPLAY",
    u"RES_POLARIS_POINTER", u"RES_POLARIS_PORT", u"RES_POS_DETECT", u"RES_VIDEO_STANDARD",
    u"RES_VID_CARD",
};

wxString name_of(line_codec_id id)
{
    const char16_t* name = line_codec_resource_name(id);
    // The converter wants bytes, so the length is counted in char16_t units and multiplied:
    // "CURVE" is 5 units, 10 bytes.
    return wxString(reinterpret_cast<const char*>(name), wxMBConvUTF16(),
                    std::char_traits<char16_t>::length(name) * sizeof(char16_t));
}

// The callback receives only the text and no id, so each id needs a function of its own with the
// id compiled in.
template <line_codec_id id>
bool dispatch_parse(const wxString& value_text)
{
    if (auto parse = line_codec_slot(id).parse)
        return parse(value_text);
    wxLogError("No line reader is installed for %s.", name_of(id));
    return false;
}

template <line_codec_id id>
bool dispatch_write(wxOutputStream& out)
{
    if (auto write = line_codec_slot(id).write)
        return write(out);
    wxLogError("No line writer is installed for %s.", name_of(id));
    return false;
}

// Expands 0 to 16 into one dispatcher per id, placed at the index of that id.
template <std::size_t... index>
constexpr auto make_parse_dispatchers(std::index_sequence<index...>)
{
    return std::array<base_res_t::parse_callback_t, line_codec_count>{
        &dispatch_parse<static_cast<line_codec_id>(index)>...};
}

template <std::size_t... index>
constexpr auto make_write_dispatchers(std::index_sequence<index...>)
{
    return std::array<base_res_t::write_callback_t, line_codec_count>{
        &dispatch_write<static_cast<line_codec_id>(index)>...};
}

constexpr auto parse_dispatchers = make_parse_dispatchers(std::make_index_sequence<line_codec_count>{});
constexpr auto write_dispatchers = make_write_dispatchers(std::make_index_sequence<line_codec_count>{});

std::size_t index_of(line_codec_id id) { return static_cast<std::size_t>(id); }

}  // namespace

line_codec& line_codec_slot(line_codec_id id) { return slots()[index_of(id)]; }

void clear_line_codec_slots() { slots().fill(line_codec{}); }

const char16_t* line_codec_resource_name(line_codec_id id) { return resource_names[index_of(id)]; }

bool line_codec_has_writer(line_codec_id id) { return id != line_codec_id::end_header; }

base_res_t::parse_callback_t line_codec_parse_dispatcher(line_codec_id id)
{
    return parse_dispatchers[index_of(id)];
}

base_res_t::write_callback_t line_codec_write_dispatcher(line_codec_id id)
{
    // For end_header the caller gets null and not the dispatcher that exists in the table, so the
    // resource can tell that no codec writes its line.
    return line_codec_has_writer(id) ? write_dispatchers[index_of(id)] : nullptr;
}
