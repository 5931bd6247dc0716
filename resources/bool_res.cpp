#include "resources/bool_res.h"

std::optional<bool> bool_res_rules::parse(const wxString& text)
{
    if (!text.empty()) {
        const wxUniChar first = text[0];
        if (first == 't' || first == 'T')
            return true;
        if (first == 'f' || first == 'F')
            return false;
    }
    const auto number = parse_long_text(text);
    if (number == 1)
        return true;
    if (number == 0)
        return false;
    return std::nullopt;
}

wxString bool_res_rules::text(bool value)
{
    // Wide literals: a narrow one is converted through buffers of its own on every call.
    return value ? L"true" : L"false";
}
