#pragma once
// The centre view: the first present reslice of entries 0, 3, 4, 2, or the panorama, at
// RES_CENTRE_ZOOM.
#include "views/reslice_canvas.h"

class centre_canvas final : public reslice_canvas {
public:
    centre_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);
};
