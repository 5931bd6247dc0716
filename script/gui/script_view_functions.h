#pragma once
// The view functions: ORIENT_3D and LOCATE_3D set the 3-D view's orientation and centre; the
// key functions (ROTATE_*, TWIST_*, MOVE_*, OFFSET_*) press one arrow key and the zoom
// functions (ZOOM_*) turn the wheel one notch in a view or a plane widget, whose own handlers
// then act as they would for the user.
#include <wx/string.h>

#include <vector>

class MainFrame;

// False when the label is not one of these functions.
bool run_view_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments);
