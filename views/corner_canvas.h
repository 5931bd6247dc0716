#pragma once
// The corner view: reslice entry 1 (the Ortho page's right plane) at RES_CORNER_ZOOM.
#include "views/reslice_canvas.h"

class corner_canvas final : public reslice_canvas {
public:
    corner_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);
};
