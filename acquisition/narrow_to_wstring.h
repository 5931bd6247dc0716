// Text that devices return as narrow NUL-terminated strings, made wide through the
// toolkit's default multibyte conversion.
#pragma once

#include <wx/string.h>

wxString narrow_to_wstring(const char* text);
