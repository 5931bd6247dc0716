#pragma once
// The window shared by the centre and corner views: one reslice plane (or, in the centre view,
// the panorama) through the colour map at the view's zoom, with its border and the line where
// the current frame cuts the plane, and over a reslice what lies near it (surface cuts,
// landmarks, curves, sweep walls, calipers); the arrow keys turn or move the plane or step
// frames, the mouse zooms, pans, tilts, measures and places, drags and erases landmarks.
// The two views differ only in the role they are given (see centre_canvas and corner_canvas).
#include "resources/base_functor.h"
#include "resources/image_handle.h"
#include "resources/point3.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "views/reslice_view_rules.h"
#include "views/view_frame.h"
#include "views/view_window_port.h"

#include <wx/bitmap.h>
#include <wx/glcanvas.h>

#include <memory>
#include <vector>

class base_res_t;
class double_res_t;
class flag_res_t;
class surface_interp;

// How one of the two views differs from the other.
struct reslice_canvas_role {
    const char* name;                     // for the debug message of an invalid paint DC
    const char* zoom_text;                // the status text of a zoom change
    double_res_t* zoom_resource;
    int (*shown_entry)(const reslice_info* entries);
    bool shows_panorama;
    bool turns_plane;                     // entry 0 turns; otherwise the arrows move the plane
    int caliper_view;                     // the view number calipers carry when they are this view's
    bool keeps_surface_cuts;              // the last paint's surface cuts stay until the next
    bool labels_inside;                   // landmark labels are kept inside the window
    int tilt_entries[2];                  // entries whose slice stack a tilt shows (-1: none)
    // The other views' zooms that take this view's zoom while RES_LOCK_ZOOM is on, in order.
    double_res_t* wheel_lock_copies[3];
    double_res_t* drag_lock_copies[3];
};

class reslice_canvas : public wxGLCanvas, public view_window_port {
public:
    reslice_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxString& name, const reslice_canvas_role& role);
    ~reslice_canvas() override;

    // Change procedure on the watched resources.
    void settings_changed();
    // Draws the whole view into the back buffer without showing it (the paint, before its swap).
    void render();
    // Saves the visible image as a picture file of the given type.
    void dump_window(const wxString& file_name, wxBitmapType type);

    void OnKeyDown(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);

    const view_frame& frame() const { return view; }
    bool image_shown() const { return shown; }
    int shown_entry() const { return entry; }
    int tilted_slice() const { return tilt_slice; }
    double tilted_angle() const { return tilt_angle; }
    bool panorama_shown() const { return panorama; }
    bool dragging_landmark() const { return landmark_drag; }
    // The cut of the object's surface as the last paint drew it; null when not drawn or not kept.
    const frame_contours* last_surface_cut(int object) const;

    // view_window_port
    std::pair<int, int> outer_size() const override;
    scroll_bar_state scroll_bar(scroll_orientation orientation) const override;
    void set_scroll_bar(scroll_orientation orientation, const scroll_bar_state& state) override;
    void request_repaint() override;
    void nudge_width() override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);

    std::vector<base_res_t*> watch_list() const;
    void work_out_content();
    bool redraw_wanted() const;
    // The image size and whether there is an image; true when the size changed.
    bool update_size_and_shown();
    void apply_background();
    // The centre view draws the RF oscilloscope in place of an image on its view page.
    bool rf_scope_wanted() const;
    void draw_reslice();
    void draw_panorama();
    void draw_image(const std::uint8_t* image);
    void draw_border(double bottom);
    void draw_frame_line();
    void draw_frame_outline();
    // The overlays over a reslice, in the order the paint draws them.
    void draw_overlays();
    void draw_surface_cuts();
    // The object's cut through the shown plane, drawn; null when there is none to draw.
    std::unique_ptr<frame_contours> draw_surface_cut(int object);
    void draw_centre_of_gravity(surface_interp* surface);
    void draw_reslice_landmarks();
    void draw_reslice_curves();
    void draw_sweep_partition();
    void draw_reslice_measurement();
    void draw_label(const wxString& text, double x, double y, bool keep_inside);
    // The entry's pixels of world points; false without an engine.
    bool to_pixels(const point3* points, point3* out, std::size_t count) const;
    // The GL position of an image point (x to the right, y downwards).
    std::pair<double, double> window_point(double x, double y) const;
    bool arrow_key_down(plane_arrow key, bool shift);
    flag_res_t* entry_redisplay_flag() const;

    // Mouse gestures.
    bool end_tool_override(const wxMouseEvent& event);
    void start_tool_override(const wxMouseEvent& event);
    void press_tool(const wxMouseEvent& event);
    void drag_zoom_event(const wxMouseEvent& event);
    void wheel_zoom_event(const wxMouseEvent& event);
    void pan_event(const wxMouseEvent& event);
    void tilt_event(const wxMouseEvent& event);
    void place_calipers(double x, double y);
    // Landmarks on the shown plane: picked within the pick radius and the slab, placed with
    // snapping onto frame lines, dragged and erased.
    bool marks_allowed() const;
    long picked_landmark(double x, double y) const;
    void mark_press(double x, double y);
    void erase_press(double x, double y);
    void landmark_drag_event(const wxMouseEvent& event, double x, double y);
    void end_landmark_drag(double x, double y);
    // The dragged landmark while its record is still the one pressed, else null.
    landmark* dragged_record_in_list() const;
    // The world point of pixel x, y on the plane, snapped onto the nearest frame line first
    // when RES_SNAP_LANDMARKS asks; the frame snapped to, or -1.
    bool plane_point(double x, double y, point3& world, int& frame) const;
    // The image point under a window position.
    std::pair<double, double> image_point_at(int x, int y) const;
    // Sets the zoom with the scroll that keeps the press point under the pointer.
    void zoom_about_press(double zoom, int x, int y);
    void copy_locked_zoom(double_res_t* const (&copies)[3]);
    // The entry a tilt shows the stack of, or -1 without a stack.
    int tilt_stack_entry() const;
    // The image of the shown entry, tilted when a tilt shows one of its slices.
    const std::uint8_t* shown_reslice_image() const;
    std::pair<double, double> tilted(double x, double y) const;

    reslice_canvas_role role;
    view_frame view;
    std::unique_ptr<wxGLContext> context;
    std::unique_ptr<pmf_functor<reslice_canvas>> listener;
    std::vector<base_res_t*> watched;
    bool shown = false;
    int entry = no_shown_entry;
    bool panorama = false;
    float origin_x = 0.0f, origin_y = 0.0f;
    image_handle held_frame;  // the frame the RF oscilloscope shows
    int press_window_point[2] = {0, 0};
    int press_scroll[2] = {0, 0};
    double press_zoom = 1.0;
    bool zoom_drag = false, tilt_drag = false, scroll_drag = false;
    bool tilt_vertical = false, tilt_horizontal = false;
    int tilt_slice = -1;
    double tilt_angle = 0.0;
    int override_restore_tool = -1;
    // A dragged landmark is held by its place in the list and its record as pressed, since
    // the list may change during the drag.
    bool landmark_drag = false;
    std::size_t dragged_landmark = 0;
    landmark dragged_record;
    double landmark_drag_point[2] = {0.0, 0.0};
    std::vector<std::unique_ptr<frame_contours>> surface_cuts;

    wxDECLARE_EVENT_TABLE();
};
