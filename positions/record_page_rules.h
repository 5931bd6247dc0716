#pragma once
// What the Record page shows and allows, read from the resources: the Record tool's rule, the
// labels of the calibration, image source and position sensor, and the gating threshold's
// spin value. No windows here, so that the rules are tested without a display.
#include <optional>

#include <wx/string.h>

// The Record tool may be pressed: recording is not disabled, there is an image source (an RF
// one when RF data are recorded) and, when positions are recorded, a tracker with a calibrated
// probe or an active probe motor.
bool record_tool_allowed();

wxString calibration_date_text();
wxString image_source_text();
// The detected position sensor's text; nothing for a value without one.
std::optional<wxString> position_sensor_text(long source);
// The gating threshold (centimetres) in the spin's unit, tenths of a millimetre, rounded.
int threshold_tenths(double centimetres);
