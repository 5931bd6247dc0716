#pragma once
// What the trackball and the two grid widgets share: a small OpenGL canvas bound to one reslice
// entry that takes the focus when the mouse enters, signals a drag through RES_DYNAMIC_UPDATE
// while the left button is held, passes Tab on for window navigation, and hands each new plane
// to the entry's reslice engine.
#include "outline/trackball_rotation.h"

#include <wx/glcanvas.h>

#include <memory>

struct reslice_info;
class wxKeyEvent;
class wxMouseEvent;
class wxPaintEvent;
class wxEraseEvent;

class manipulator_canvas : public wxGLCanvas {
public:
    // Draws the widget into the back buffer of its context without swapping.
    void render();
    // Public for the script interpreter, which drives the widget with synthetic key events.
    void OnKeyDown(wxKeyEvent& event);

protected:
    // `box` is the half size of the orthographic cube; `paint_name` names the widget in the log.
    manipulator_canvas(int reslice_index, double box, const char* paint_name, wxWindow* parent, wxWindowID id,
                       const wxPoint& pos, const wxSize& size, long style, const wxString& name);

    reslice_info& entry() const;
    // Planes move only when the entry is placed and shown by a reslice engine.
    bool entry_movable() const;
    // Hands the new plane to the entry's engine, which rebuilds and raises its redisplay flag.
    void move_plane(const plane_values& plane) const;

    // The derived widget's parts.
    virtual void on_drag_start() {}
    virtual void on_drag_step(const wxPoint& from, const wxPoint& to) = 0;
    // An arrow key with the entry movable; Shift as pressed.
    virtual void on_arrow_key(arrow_key key, bool shift) = 0;
    virtual void draw() = 0;

    static constexpr float line_grey = 0.43137f;
    static constexpr float clear_red = 0.8784f, clear_green = 0.8941f, clear_blue = 0.8784f;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void set_up_gl() const;
    static void signal_drag(bool dragging);

    std::unique_ptr<wxGLContext> context;
    int reslice_index;
    double box;
    const char* paint_name;
    wxPoint last_mouse;
    bool set_up_pending = true;

    wxDECLARE_EVENT_TABLE();
};
