#include "views/centre_canvas.h"

#include "resources/resource_record.h"

centre_canvas::centre_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : reslice_canvas(parent, id, pos, size, style, name,
                     {"centre_canvas", "Centre zoom factor %.2lf", res->centre_zoom, centre_shown_entry, true, true, 1, false,
                      {2, 0},
                      {res->review_zoom, res->corner_zoom, res->outline_zoom},
                      {res->corner_zoom, res->outline_zoom, res->review_zoom}})
{
}
