#pragma once
// Line codecs of the OBJECT and CONT lines: the segmentation objects in use and their
// two-dimensional contours, frame by frame.
#include <wx/stream.h>
#include <wx/string.h>

bool parse_object_dat(const wxString& value);
bool write_out_object_dat(wxOutputStream& out);

bool parse_contour_dat(const wxString& value);
bool write_out_contour_dat(wxOutputStream& out);

// Whether a line's object number addresses a user object; warns and says no otherwise.
// Used by every segmentation line that names an object.
bool object_number_usable(long object, const char* line_kind);
