#pragma once
// A resource holding a signed 32-bit integer (32 bits on every platform).
#include "resources/value_res.h"

// Text form: "%i"; a value text is one base-10 integer within 32 bits.
struct long_res_rules : text_value_rules {
    using pass_type = std::int32_t;
    static std::optional<std::int32_t> parse(const wxString& text) { return parse_long_text(text); }
    static wxString text(std::int32_t value) { return format_long(value); }
};

class long_res_t final : public value_res_t<std::int32_t, long_res_rules> {
public:
    using value_res_t::value_res_t;
};
