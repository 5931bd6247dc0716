#pragma once
// SAVE_3D, SAVE_REVIEW, SAVE_RESLICE, SAVE_ORTHO_LEFT and SAVE_ORTHO_RIGHT: the current picture
// of one view as base name + run-wide number + ".png" in the results folder.
#include <wx/string.h>

#include <functional>
#include <vector>

class MainFrame;

// False when the label is not one of these functions.
bool run_image_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments,
                        const std::function<int(const wxString&)>& next_image_number);
