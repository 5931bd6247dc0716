#pragma once
// Fields of the comma-separated tables the program writes (measurements, script results).
#include <wx/string.h>

// The text as a CSV field: as it is, or quoted with its quotes doubled when it holds a comma,
// a quote or a line break.
wxString csv_field(const wxString& text);
