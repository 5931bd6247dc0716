/*
 * Reads the background setting and turns its text into three bytes. The text is trimmed, tried as
 * hexadecimal and then as rgb(), and falls back to black if neither parser accepts it.
 */
#include "views/background_colour.h"

#include "resources/resource_record.h"

#include <optional>

namespace {

std::optional<rgb8> parse_hex(const wxString& text)
{
    // Demands all six digits, so a short form such as "#abc" is refused.
    if (text.length() != 7 || text[0] != '#')
        return std::nullopt;
    unsigned long value = 0;
    if (!text.Mid(1).ToULong(&value, 16))
        return std::nullopt;
    // The casts keep the low byte: 0x102030 gives 0x10, 0x20 and 0x30.
    return rgb8{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
}

std::optional<rgb8> parse_rgb(const wxString& text)
{
    wxString rest;
    if (!text.Lower().StartsWith("rgb(", &rest) || !rest.EndsWith(")"))
        return std::nullopt;
    // The null escape character turns off wxSplit's default backslash escaping.
    wxArrayString parts = wxSplit(rest.BeforeLast(')'), ',', '\0');
    if (parts.size() != 3)
        return std::nullopt;
    long channel[3];
    // The range is checked before the narrowing below, where 256 would wrap to 0.
    for (int i = 0; i < 3; ++i)
        if (!parts[i].Trim(true).Trim(false).ToLong(&channel[i]) || channel[i] < 0 || channel[i] > 255)
            return std::nullopt;
    return rgb8{static_cast<std::uint8_t>(channel[0]), static_cast<std::uint8_t>(channel[1]),
                static_cast<std::uint8_t>(channel[2])};
}

} // namespace

rgb8 parse_colour_text(const wxString& text)
{
    // Trim changes its string in place, hence the copy.
    const wxString trimmed = wxString(text).Trim(true).Trim(false);
    if (auto colour = parse_hex(trimmed))
        return *colour;
    if (auto colour = parse_rgb(trimmed))
        return *colour;
    return {};
}

rgb8 background_colour()
{
    return parse_colour_text(res->background->read());
}
