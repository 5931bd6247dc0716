#pragma once
// Turns a file or folder the user chose into a loaded data set: searches the folder tree for
// series, lets the user pick one, names the data set, reads the header and then every frame.
#include <wx/filename.h>

#include <vector>

namespace dicom_loading {

// The first and last existing files of the numbered sequence `file` belongs to (the digits of
// its own name only); both are `file` itself when its name holds no number.
struct numbered_run {
    wxFileName first;
    long count = 1;
};
numbered_run find_numbered_run(const wxFileName& file);

// The lines of the series choice, for the series found under `searched`.
std::vector<wxString> series_choice_lines(const wxFileName& searched);

}
