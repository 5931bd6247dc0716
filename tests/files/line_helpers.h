#pragma once
// Reading one line through the resource system and collecting what a line writer writes.
#include <string>

#include <wx/mstream.h>

#include "resources/base_res.h"

// The line as a data-file body line (the mask of every region the line may stand in).
inline bool read_line(const wxString& line, std::int32_t mask = -1)
{
    return base_res_t::parse_no_changeprocs(line, mask);
}

inline std::string written_by(bool (*writer)(wxOutputStream&), bool* result = nullptr)
{
    wxMemoryOutputStream out;
    const bool ok = writer(out);
    if (result)
        *result = ok;
    const std::size_t size = out.GetSize();
    std::string text(size, '\0');
    out.CopyTo(text.data(), size);
    return text;
}
