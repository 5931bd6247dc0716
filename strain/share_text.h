// A part of a whole as the strain messages state it: "12.5 %", "less than 0.1 %".
#pragma once

#include <wx/string.h>

#include <cstdint>

wxString share_text(std::int64_t part, std::int64_t whole);
