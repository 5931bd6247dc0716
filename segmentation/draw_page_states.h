#pragma once
// The Draw page's states that both its builder and its change procedure set.
#include <wx/colour.h>
#include <wx/string.h>

class draw_task_page;
struct contour_object;
struct frame_contours;

wxColour colour_of(const contour_object& object);
// "Import", "Update", "Save" and "Find" take the mean of the current object's colour and the
// button face.
void tint_current_object_buttons(draw_task_page& page);
// The grey lines of the threshold grid for grey data, the red and blue lines for Doppler.
void show_threshold_lines(draw_task_page& page);
// The segmentation controls follow "Use thresholds" and "Automate using zoom".
void enable_segmentation_controls(draw_task_page& page);
// The status-bar text for the mean value m inside the entry's contours.
wxString statistics_message(const frame_contours& entry, double m);
