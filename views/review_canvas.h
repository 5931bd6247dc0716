#pragma once
// The review view: the main image window, showing the current recorded frame or the latest
// live frame through the colour map at the review zoom, with scroll bars. Its state and
// change procedure live in review_state; this window paints what that holds, passes size,
// scroll and key events on and saves its picture.
#include "views/review_image_drawing.h"
#include "views/review_overlay_geometry.h"
#include "views/review_mouse.h"
#include "views/review_picture.h"
#include "views/review_state.h"
#include "views/review_window_port.h"

#include <wx/bitmap.h>
#include <wx/glcanvas.h>

#include <functional>
#include <memory>
#include <optional>

class review_canvas final : public wxGLCanvas, public review_window_port, public review_image_drawing {
public:
    review_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);
    ~review_canvas() override;

    // Draws the whole view into the back buffer without showing it (the paint, before its swap).
    void render();
    // Saves the visible image as a picture file of the given type.
    void dump_window(const wxString& file_name, wxBitmapType type);

    // Image pixels with rows counted from the bottom of the image.
    void draw_image_line(int x1, int y1, int x2, int y2, int kind) override;
    void draw_image_marker(int x, int y, int half, int kind) override;
    void draw_image_cross(double x, double y, int half, int kind);
    // The GL row of a zoomed image row v (counted down from the top of the content).
    double window_row(double v) const;

    // The pose of the frame shown and the world <-> frame mapping (see review_state).
    bool displayed_image(pose_handle& pose) const { return shown->displayed_image(pose); }
    bool world_to_frame(const point3* points, point3* out, int count) const
    {
        return shown->world_to_frame(points, out, count);
    }
    bool frame_to_world(double x, double y, point3& out) const { return shown->frame_to_world(x, y, out); }

    review_state& state() { return *shown; }
    review_mouse& mouse_tools() { return *mouse; }

    // A contour in the object's colour, as the contour overlay draws it.
    void draw_contour(const contour* outline, const object_colour& colour);
    // Offers to blank every recorded frame outside the mask region (or the contour being
    // drawn), showing the region while asking.
    void mask_recorded_data();
    // Draws the sweep boundary between the contours; set by the contour tools.
    std::function<void()> sweep_boundary_drawing;

    // review_window_port
    std::pair<int, int> outer_size() const override;
    scroll_bar_state scroll_bar(scroll_orientation orientation) const override;
    void set_scroll_bar(scroll_orientation orientation, const scroll_bar_state& state) override;
    void request_repaint() override;
    void nudge_width() override;
    void set_background_colour(const rgb8& colour) override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);

    void draw_border(const std::vector<picture_placement>& pictures);
    // The overlays over the image, in the order the paint draws them.
    void draw_overlays_before_calibration();
    void draw_overlays_after_calibration();
    void draw_pointer();
    void draw_rfscope_band();
    void draw_region();
    void draw_mask_preview();
    void draw_rf_region();
    // The contour being drawn, then every object's contours on the frame or its surface cut.
    void draw_contour_block();
    void draw_tracing_arrow(const contour& outline, const object_colour& colour);
    void draw_surface_cut(int object);
    void draw_model_points();
    void draw_landmarks();
    void draw_landmark_at(double x, double y, const wxString& name, int size, bool clamp_label);
    void draw_curves();
    void draw_thickness_probe();
    void draw_calipers();
    // The window position of an image point (y downwards), with screen-pixel arms added to
    // the zoomed image coordinates before the mapping.
    std::pair<double, double> overlay_point(double x, double y, double arm_x = 0.0, double arm_y = 0.0) const;
    void overlay_vertex(double x, double y) const;
    // Where the second copy of a dual RF display lies from the first, when there is one.
    std::optional<image_point> second_copy_offset() const;
    void mouse_input_of(const wxMouseEvent& event, mouse_input& input) const;
    void draw_scale_line_ends();
    // The screen position of an image point given with its row counted from the bottom.
    std::pair<double, double> screen_point(double x, double y_from_bottom) const;

    std::unique_ptr<wxGLContext> context;
    std::unique_ptr<review_state> shown;
    review_picture picture;
    std::unique_ptr<review_mouse> mouse;

    wxDECLARE_EVENT_TABLE();
};
