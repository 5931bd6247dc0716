#pragma once
// The views' background (RES_BACKGROUND) as bytes. The setting is a colour text such as
// "#323232" or "rgb(50, 50, 50)"; a text that is not a colour gives black.
#include <wx/string.h>

#include <cstdint>

struct rgb8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const rgb8&) const = default;
};

rgb8 parse_colour_text(const wxString& text);
// The current RES_BACKGROUND.
rgb8 background_colour();
