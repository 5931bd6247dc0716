#pragma once
// Template files (*.qvt): an acquisition set-up without data, in the line syntax of the
// data file. Which settings a template holds is decided by the resources' template flags.
#include <wx/string.h>

// Reads the template at path. Its values take effect together, and become the values that
// closing a data set returns to; on any failure every setting stays as it was.
bool try_read_template_file(const wxString& path);

// Writes the current settings as a template at path (an existing file is replaced only
// when the whole template was written).
bool try_write_template_file(const wxString& path);

// The report on the calibrations in force that a template read with positions shows.
wxString calibration_report_text();
