#pragma once
// The main window's three-dimensional view: the recorded frames as outlines and image
// rectangles at their poses, seen through a camera that turns about the centre of gravity.
// The change procedure only sets need-flags; GL work happens at the start of a paint.
#include "outline/redraw_limiter.h"
#include "outline/scene_extent.h"
#include "outline/view_vectors.h"
#include "resources/base_functor.h"
#include "resources/mtx.h"

#include <wx/bitmap.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

class base_res_t;

class outline_canvas final : public wxGLCanvas {
public:
    outline_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxString& name);
    ~outline_canvas() override;

    // Draws the whole scene into the back buffer without showing it (the paint, before its swap).
    void render();
    // Saves a fresh drawing of the view, read from the back buffer, as a picture file.
    void dump_window(const wxString& file_name, wxBitmapType type);

    void set_viewpoint(const point3& front, const point3& right);
    view_vectors get_viewpoint() const { return view; }

    // The centre of the view and of its turns, in world centimetres; refresh after writing it.
    point3 cog;

    double scene_size() const { return fitted.size; }
    double zoom() const { return zoom_factor; }
    bool has_content() const { return content; }
    // The camera's modelview matrix (column order) as last drawn with.
    const GLdouble* modelview() const { return camera; }

private:
    void settings_changed();
    void react_to_recorded_data(bool& redraw);
    void react_to_camera_settings(bool& redraw, bool& rescroll);
    void refit_recorded_scene();
    void update_scrollbars(int w, int h);
    void show_scroll_bar(int orientation, bool needed, int position, int thumb, int range, int& scroll,
                         double& fraction);
    void set_projection();
    void build_modelview();

    void init_gl();
    void build_outline_list();
    void build_calibration_list();
    bool draw_frame(long index);
    void draw_all_frames();
    void apply_pose(const pose_t& pose) const;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnMouse(wxMouseEvent& event);
    void wheel_turned(const wxMouseEvent& event);
    void turn_by_drag(int dx, int dy);
    void arrow_key_pressed(int key_code, const wxKeyEvent& event);
    void centre_dialog();
    void view_vectors_dialog();

    std::unique_ptr<wxGLContext> context;
    pmf_functor<outline_canvas>* listener = nullptr;
    std::vector<base_res_t*> watched;

    GLdouble camera[16] = {};
    GLdouble projection[16] = {};
    view_vectors view;
    double camera_distance = 0;

    bool need_gl_init = true;
    bool need_refit = false;
    bool need_outline_list = true;
    bool need_calibration_list = true;
    bool need_projection = true;
    bool content = false;
    bool wireframe = false;

    int client_width = 1, client_height = 1;
    long frame_width = 0, frame_height = 0;
    double x_scale = 0.01, y_scale = 0.01;
    pose_t calibration;
    mtx calibration_matrix = mtx_identity();
    double zoom_factor = 1.0;
    long view_angle = 0;

    scene_extent extent;
    fitted_scene fitted;
    std::vector<bool> outline_frames;

    int scroll_x = 0, scroll_y = 0;
    double scroll_fraction_x = 0.5, scroll_fraction_y = 0.5;
    bool scrollbars_busy = false;
    int remembered_width = -1, remembered_height = -1;
    double remembered_scene_size = -1;
    bool had_horizontal = false, had_vertical = false;

    bool rotating = false;
    int mouse_x = 0, mouse_y = 0;

    GLuint outline_list = 0;
    GLuint calibration_list = 0;

    wxDECLARE_EVENT_TABLE();
};
