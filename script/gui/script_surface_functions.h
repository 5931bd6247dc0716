#pragma once
// The object and surface functions: CURRENT_OBJECT, RENAME_CURRENT, OBJECT_OPACITY, the
// surface settings, SURFACE_ALL, SURFACE_CURRENT, IMPORT_SURFACE and SAVE_CURRENT_SURFACE,
// each driving the Draw page as a user would.
#include <wx/string.h>

#include <vector>

class MainFrame;

// False when the label is not one of these functions.
bool run_surface_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments);

// The path a surface of the named object is saved to beside the data file: the object's name
// (made fit for a file name) with `extra` and an optional suffix, ".wrl" or, when the first
// argument or the one after the suffix begins with "ply", ".ply". Reports and returns an empty
// text when the suffix cannot be part of a file name.
wxString surface_save_path(const wxString& label, const wxString& object_name, int object, const wxString& extra,
                           const std::vector<wxString>& arguments);

// Saves the current object's surface through the Draw page's handler to the path; reports
// when nothing was written. True when the file was written.
bool save_current_surface_to(MainFrame& frame, const wxString& label, const wxString& path);
