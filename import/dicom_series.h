#pragma once
// One image series found by the folder search.
#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>

struct dicom_series {
    wxFileName file;         // the first file of the series found
    wxString series_uid;     // empty for plain images
    wxString description;
    bool is_dicom = false;
    std::int32_t file_index = -1;  // index of `file` in its folder's sorted listing
    std::int32_t frames = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};
