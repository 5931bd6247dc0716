/*
 * Configures the shared reslice canvas for the centre view; the behaviour itself comes from the
 * base class, steered by the settings passed here.
 */
#include "views/centre_canvas.h"

#include "resources/resource_record.h"

// The settings dereference res, so the resource record must exist before a canvas is built. Both
// lock lists name the same three other zooms, in a different order, and leave out the view's own.
centre_canvas::centre_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : reslice_canvas(parent, id, pos, size, style, name,
                     {.name = "centre_canvas",
                      .zoom_text = "Centre zoom factor %.2lf",
                      .zoom_resource = res->centre_zoom,
                      .shown_entry = centre_shown_entry,
                      .shows_panorama = true,
                      .turns_plane = true,
                      .caliper_view = 1,
                      .keeps_surface_cuts = true,
                      .labels_inside = false,
                      .tilt_entries = {2, 0},
                      .wheel_lock_copies = {res->review_zoom, res->corner_zoom, res->outline_zoom},
                      .drag_lock_copies = {res->corner_zoom, res->outline_zoom, res->review_zoom}})
{
}
