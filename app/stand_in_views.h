#pragma once
// The OpenGL views of the main window as plain canvases that clear to the background colour
// (RES_BACKGROUND). The views subsystem replaces them with the real centre and corner views, which
// keep these constructors; the review and outline views are made through the program's parts.
#include "resources/base_functor.h"

#include <wx/glcanvas.h>

#include <memory>

class cleared_canvas : public wxGLCanvas {
public:
    cleared_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxString& name);
    ~cleared_canvas() override;

    // Change procedure on RES_BACKGROUND: repaint in the new colour.
    void settings_changed();

private:
    void on_paint(wxPaintEvent& event);

    std::unique_ptr<wxGLContext> context;
    pmf_functor<cleared_canvas>* listener = nullptr;
};

class centre_canvas final : public cleared_canvas {
    using cleared_canvas::cleared_canvas;
};
class corner_canvas final : public cleared_canvas {
    using cleared_canvas::cleared_canvas;
};
