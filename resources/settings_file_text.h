#pragma once
// The text of a settings file made safe for the toolkit's file configuration, which stops on
// two kinds of line: an entry without a name ("=x") and a group header given a second time.
#include <wx/string.h>

#include <cstddef>

struct usable_settings_text {
    wxString text;
    std::size_t skipped_lines = 0;
};

// Drops entries without a name and repeated group headers; the entries under a repeated
// header join the group's first section, where the configuration would have put them.
// Every other line is kept as it stands, in its order.
usable_settings_text drop_unusable_settings_lines(const wxString& text);
