#pragma once
// The thickness functions (THICKNESS_*), driving the Thickness page as a user would, and
// DICOM_CALIBRATE, the bone-density calibration of CT data.
#include <wx/string.h>

#include <functional>
#include <vector>

class MainFrame;

// False when the label is not one of these functions. `compose_results_name` sets
// RES_SCRIPT_RESULTS_NAME for the current data file before results are saved or loaded.
bool run_thickness_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments,
                            const std::function<void()>& compose_results_name);
