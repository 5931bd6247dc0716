#pragma once
// The OpenGL views of the main window as plain canvases that clear to the background colour
// (RES_BACKGROUND), for the tests of the shell that build the main window without the real views.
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
