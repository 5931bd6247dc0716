#pragma once
// A resource holding a bool; its text form is "true" or "false".
#include "resources/value_res.h"

// A value text is decided by its first character alone (t/T or f/F), otherwise it must be
// the integer 1 or 0.
struct bool_res_rules : text_value_rules {
    using pass_type = bool;
    static std::optional<bool> parse(const wxString& text);
    static wxString text(bool value);
};

class bool_res_t final : public value_res_t<bool, bool_res_rules> {
public:
    using value_res_t::value_res_t;
};
