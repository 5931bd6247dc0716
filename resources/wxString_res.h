#pragma once
// A resource holding a toolkit string, compared unit by unit, case-sensitive.
#include "resources/value_res.h"

// Text form: the string itself; a value text loses its white space at both ends.
struct wxString_res_rules : text_value_rules {
    using pass_type = const wxString&;
    static std::optional<wxString> parse(const wxString& text) { return trim_value_space(text); }
    static wxString text(const wxString& value) { return value; }
};

class wxString_res_t final : public value_res_t<wxString, wxString_res_rules> {
public:
    using value_res_t::value_res_t;
};
