/*
 * Configures the shared reslice canvas for the corner view; the behaviour itself comes from the
 * base class, steered by the settings passed here.
 */
#include "views/corner_canvas.h"

#include "resources/resource_record.h"

// The settings dereference res, so the resource record must exist before a canvas is built. Both
// lock lists name the same three other zooms, in a different order, and leave out the view's own.
corner_canvas::corner_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : reslice_canvas(parent, id, pos, size, style, name,
                     {.name = "corner_canvas",
                      .zoom_text = "Corner zoom factor %.2lf",
                      .zoom_resource = res->corner_zoom,
                      .shown_entry = corner_shown_entry,
                      .shows_panorama = false,
                      .turns_plane = false,
                      .caliper_view = 2,
                      .keeps_surface_cuts = false,
                      .labels_inside = true,
                      .tilt_entries = {1, -1},
                      .wheel_lock_copies = {res->centre_zoom, res->review_zoom, res->outline_zoom},
                      .drag_lock_copies = {res->centre_zoom, res->outline_zoom, res->review_zoom}})
{
}
