// Fuzz target of the Terason preset and version names: the input is a name as the scanner
// or a folder listing may give it.
#include "acquisition/terason_presets.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString name = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    const wxString stem = terason_probe_stem(name);
    const wxString pattern = terason_preset_pattern(stem);
    const wxString preset = terason_preset_name(name);
    const bool new_api = terason_new_api(name);
    // The stem and the preset name are pieces of the name; a new interface needs a version
    // after a colon. (A name holding NUL ends the pattern there, as it would a file name.)
    if (stem.length() > name.length() || preset.length() > name.length() || pattern.empty() ||
        (new_api && name.Find(':') == wxNOT_FOUND))
        std::abort();
    return 0;
}
