#pragma once
// What the Thickness view page's six map controls ("Smoothing:", "Fill missing data (%):",
// "Reject angle above (deg):", "Reject offset above (pixels):", the map and "Using:" choices)
// share with the Thickness task page. The view page installs how its controls are enabled
// and recolours the surfaces that carry thickness after it wrote a display setting.
#include <functional>
#include <vector>

class surface_interp;

// Enables or disables the six controls; installed by the view page, a no-op without it.
std::function<void(bool enabled)>& installed_thickness_map_controls_enabler();
void enable_thickness_map_controls(bool enabled);

// Colours `surface` with map RES_THICKNESS_DISP_MAP and writes it back to the surface resource
// of its object and runs the queued procedures, so every view and page showing it redraws.
void republish_surface(surface_interp& surface);

// The surfaces of objects 0 to CURRENT_MAX_OBJECTS - 1, in index order.
std::vector<surface_interp*> object_surfaces();
// Republishes each of `surfaces` without running, then the last one again and runs.
void republish_surfaces(const std::vector<surface_interp*>& surfaces);
// The same without colouring them first.
void publish_surfaces(const std::vector<surface_interp*>& surfaces);
