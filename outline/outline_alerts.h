#pragma once
// The status texts the outline view writes when its zoom or perspective changes.
#include <wx/string.h>

wxString zoom_alert_text(double zoom);
wxString view_angle_alert_text(long degrees);

// A zoom the view can draw with: finite and within [1e-4, 1e4]; anything else falls back to 1.
double bounded_zoom(double zoom);
