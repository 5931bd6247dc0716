#pragma once
// The text of a settings file made fit for the toolkit's file configuration, which warns in a
// message box of its own, or stops, on the lines a hand-edited file may hold. Each such line
// is dropped or mended here, and named with the reason, so that the user can be told in plain
// words and no setting is lost without a word.
#include <wx/string.h>

#include <cstddef>
#include <vector>

struct changed_settings_line {
    std::size_t number;  // from 1, counting lines as the configuration does
    wxString text;       // as the file held it
    wxString reason;     // what was wrong with it, in the user's words
    wxString mended;     // the line that takes its place; empty when it was dropped
};

struct mended_settings_text {
    wxString text;
    std::vector<changed_settings_line> changed_lines;
};

// Reads the text as the configuration does and changes what it would warn of or stop on:
//   dropped: an entry without a name or without "=", a group header without its closing "]",
//            a group header given a second time (its entries join the group's first section,
//            where the configuration would have put them), and every setting of a key but
//            the last in its group (the configuration uses the last);
//   mended:  a group header with text after its "]" (the text goes), one whose ".." parts
//            climb above the top group (it names the group the configuration takes it for),
//            and a key written with the configuration's "!" mark, which would keep it from
//            ever being changed (the mark goes).
// Lines end at "\r\n", "\n" or a lone "\r" and at a NUL, as the configuration reads them.
// Every other line is kept as it stands, with its own line end, in its order; a text with
// nothing to change is returned as it is.
mended_settings_text mend_settings_text(const wxString& text);
