#include "views/corner_canvas.h"

#include "resources/resource_record.h"

corner_canvas::corner_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : reslice_canvas(parent, id, pos, size, style, name,
                     {"corner_canvas", "Corner zoom factor %.2lf", res->corner_zoom, corner_shown_entry, false, false, 2, true,
                      {1, -1},
                      {res->centre_zoom, res->review_zoom, res->outline_zoom},
                      {res->centre_zoom, res->outline_zoom, res->review_zoom}})
{
}
