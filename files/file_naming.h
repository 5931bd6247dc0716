#pragma once
// The names the File menu and the exports give the files they write.
#include <functional>

#include <wx/string.h>

// A data file and the binary image file that goes with it.
struct data_file_names {
    wxString data_path;
    wxString image_path;   // the data file's path with "i" appended
    wxString image_name;   // the image file's name without folder (RES_BIN_IM_FILENAME)
};

// The names of a data set saved under the path a save dialog returned: when the file name
// has no ".", ".qv" is appended; the image file's path and name are the data file's with "i"
// appended (scan.qv pairs with scan.qvi, scan.dat with scan.dati).
data_file_names data_set_names(const wxString& chosen_path);

// A chosen template path with ".qvt" appended when its file name has no ".".
wxString template_path(const wxString& chosen_path);

// The picture file of the frame with number text `number` (for example "0003."): without
// a "." in the chosen file name, path + number + extension; else the path up to its last "."
// + number + the text after that ".", so the typed extension stays.
wxString numbered_picture_path(const wxString& chosen_path, const wxString& number, const wxString& extension);

// The first default pair stub_N.qv / stub_N.qvi in `folder`, counting N from 1, of which
// neither file exists; `exists` tells whether a path exists. `number` receives N + 1, the
// counter's next value.
data_file_names default_data_set_names(const wxString& folder, const wxString& stub, long& number,
                                       const std::function<bool(const wxString&)>& exists);
