#pragma once
// Reads one value of a script line: a single word, or words enclosed in double quotes,
// rejoined with single blanks.
#include <wx/string.h>

#include <cstddef>
#include <vector>

enum class quoted_value_state {
    well_formed,
    internal_quote,  // a quote inside a word: the value is kept as read so far
    unclosed,        // the line ended before the closing quote
};

struct quoted_value {
    wxString text;
    quoted_value_state state = quoted_value_state::well_formed;
    bool well_formed() const { return state == quoted_value_state::well_formed; }
};

// Consumes words from position next on; no word left gives an empty well-formed value.
quoted_value read_quoted_value(const std::vector<wxString>& words, std::size_t& next);
