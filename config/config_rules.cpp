#include "config/config_rules.h"

#include "resources/resource_text.h"
#include "resources/saturated_int.h"

#include <algorithm>
#include <climits>
#include <cmath>

int slider_range::position_of(double value) const
{
    if (std::isnan(value))
        return min;
    return static_cast<int>(std::clamp(value, static_cast<double>(min), static_cast<double>(max)));
}

int clamp_to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int truncate_to_int(double value)
{
    return saturated_int32(value);
}

slider_range size_slider_range(std::int64_t full_extent)
{
    return {10, std::max(10, clamp_to_int(full_extent))};
}

slider_range offset_slider_range(std::int64_t full_extent)
{
    return {0, std::max(0, clamp_to_int(full_extent - 10))};
}

slider_range locked_slider_range(int min, std::int64_t value)
{
    return {min, std::max(min, clamp_to_int(value))};
}

crop_step check_crop_step(std::int64_t wanted, std::int64_t full_extent, std::int64_t other_part)
{
    const std::int64_t room = full_extent - other_part;
    if (wanted <= room)
        return {true, clamp_to_int(wanted)};
    return {false, std::max(0, clamp_to_int(room))};
}

video_port_items video_port_items_for(std::int64_t mask, std::int64_t current_port)
{
    video_port_items items;
    const bool kept = (mask & current_port) != 0;
    for (int code : video_port_codes) {
        if ((mask & code) == 0)
            continue;
        items.codes.push_back(code);
        if (!kept && !items.new_port)
            items.new_port = code;
    }
    items.inputs_enabled = !items.codes.empty();
    return items;
}

std::optional<double> parse_level(const wxString& text)
{
    return parse_leading_double(text);
}

namespace {

// A part of an address: a whole base-10 number from 0 to 255 and nothing else.
bool is_address_byte(const wxString& part)
{
    if (part.empty())
        return false;
    unsigned long value = 0;
    if (!part.ToCULong(&value, 10))
        return false;
    // ToCULong accepts a sign and blanks; an address part is digits only.
    for (wxUniChar c : part)
        if (c < '0' || c > '9')
            return false;
    return value <= 255;
}

} // namespace

bool is_valid_sonix_address(const wxString& text)
{
    wxString rest = text;
    for (int i = 0; i < 3; ++i) {
        const int dot = rest.Find('.');
        if (dot == wxNOT_FOUND || !is_address_byte(rest.Left(static_cast<size_t>(dot))))
            return false;
        rest = rest.Mid(static_cast<size_t>(dot) + 1);
    }
    return is_address_byte(rest);
}

wxString gage_timing_label(std::int64_t timing)
{
    static const char* const labels[] = {"(Dual, auto B)", "(Single, valid A)", "(Dual, valid B)"};
    if (timing < 0 || timing > 2)
        timing = 0;
    return labels[timing];
}

wxString rate_block_label(double sample_rate_mhz, bool external_clock)
{
    if (external_clock)
        return wxString::Format("Ext. (%2.2fMHz)", sample_rate_mhz);
    return wxString::Format("%3.2fMHz", sample_rate_mhz);
}

std::vector<wxString> comment_lines_of(const wxString& text)
{
    std::vector<wxString> lines;
    if (text.empty())
        return lines;
    wxString line;
    for (wxUniChar c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!text.EndsWith("\n"))
        lines.push_back(line);
    return lines;
}

wxString comment_text_of(const std::vector<wxString>& lines)
{
    wxString text;
    for (const wxString& line : lines)
        text << line << '\n';
    return text;
}

int find_item_ignoring_case(const std::vector<wxString>& items, const wxString& text)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].IsSameAs(text, false))
            return static_cast<int>(i);
    return -1;
}
