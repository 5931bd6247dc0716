#pragma once
// A resource holding a double. Equality is IEEE: NaN equals nothing, -0.0 equals 0.0.
#include "resources/value_res.h"

// Text form: "%f" (fixed, six decimals); a value text is what strtod consumes whole.
struct double_res_rules : text_value_rules {
    using pass_type = double;
    static std::optional<double> parse(const wxString& text) { return parse_double_text(text); }
    static wxString text(double value) { return format_double_text(value); }
};

class double_res_t final : public value_res_t<double, double_res_rules> {
public:
    using value_res_t::value_res_t;
};
