#pragma once
// The landmark table the Landmarks page exports: a header and one line per landmark with the
// data file, the name, the type, the surface's object or the vertebra, the frame, and x, y, z
// in millimetres as stored.
#include "segmentation/landmarks.h"

#include <wx/string.h>

#include <vector>

inline constexpr const char* landmark_table_header = "File, Landmark, Type, Surface, Frame, x (mm), y (mm), z (mm)";

// One line without its line end. A surface index outside `object_names` and a spine landmark
// without a vertebra leave the Surface field empty.
wxString landmark_table_line(const wxString& data_file, const landmark& entry,
                             const std::vector<wxString>& object_names);

// Appends a line per landmark to the file, which gets the header first when it is new. False,
// with the failure logged and the file as it was, when it cannot be read or written.
bool export_landmark_table(const wxString& path, const landmarks& list, const wxString& data_file,
                           const std::vector<wxString>& object_names);
