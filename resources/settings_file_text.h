#pragma once
// The text of a settings file made safe for the toolkit's file configuration, which stops on
// two kinds of line: an entry without a name ("=x") and a group header given a second time.
#include <wx/string.h>

#include <cstddef>
#include <vector>

struct skipped_settings_line {
    std::size_t number;  // from 1, counting lines as the configuration does
    wxString text;
};

struct usable_settings_text {
    wxString text;
    std::vector<skipped_settings_line> skipped_lines;
};

// Drops entries without a name and repeated group headers; the entries under a repeated
// header join the group's first section, where the configuration would have put them.
// Lines end at "\r\n", "\n" or a lone "\r", as the configuration reads them. Every other
// line is kept as it stands, with its own line end, in its order.
usable_settings_text drop_unusable_settings_lines(const wxString& text);
