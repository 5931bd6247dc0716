#pragma once
// The main window's three-dimensional view: the recorded frames as outlines and image
// rectangles at their poses, seen through a camera that turns about the centre of gravity.
// The change procedure only sets need-flags; GL work happens at the start of a paint.
#include "outline/outline_editor.h"
#include "outline/redraw_limiter.h"
#include "outline/scene_extent.h"
#include "outline/view_vectors.h"
#include "resources/base_functor.h"
#include "resources/image_handle.h"
#include "resources/mtx.h"
#include "resources/pose_handle.h"

#include <wx/bitmap.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class base_res_t;
struct contour;
struct contour_object;
struct surface_curve;
struct thickness;
struct sensor_volume_t;
struct volume_outline;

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
    bool following_live() const { return live_following; }
    bool following_pointer() const { return pointer_following; }

    // The world point under window pixel (x, y); depth -1 reads the depth buffer and fails
    // where nothing is drawn.
    bool click_to_world(point3& out, int x, int y, double depth);
    // Adds the contours drawn within the band from (x, y) to (x2, y2) (x2 or y2 -1: at the
    // point) to the selection; true when one was added.
    bool select_object(int x, int y, int x2, int y2);
    const std::vector<selected_contour>& selected_contours() const { return editor.selection(); }
    // The editing tools' state: the landmark or curve being placed.
    const outline_editor& editing() const { return editor; }
    // The selected contour, when it still exists.
    contour* find_selected(const selected_contour& key) const;
    // World length that shows as one font height at point p.
    double marker_size(const point3& p) const;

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

    void follow_live_capture(bool& changed);
    void take_capture_events(bool& changed);
    void react_to_scene_events(bool& redraw);
    void follow_live_extent(const pose_t& pose, bool whole_frame);
    void update_reslice_geometry(int i);
    void request_redraw();

    void init_gl();
    void build_outline_list();
    void build_calibration_list();
    bool draw_frame(long index);
    void draw_all_frames();
    void draw_scene();
    void draw_objects();
    void set_status_colour() const;
    void draw_frame_contours(long index, bool filter) const;
    void draw_object_contours(const contour_object* objects, long i) const;
    void draw_centroid_marker(const point3& centre, const float colour[3]) const;
    void draw_reslice_plane(int i);
    void draw_sweep_planes() const;
    void draw_surfaces();
    void apply_pose(const pose_t& pose) const;
    const pose_t* frame_pose(long index) const;
    void draw_textured_rectangle(GLuint texture, const point3 corners[4], const double s[4], const double t[4]) const;

    void generate_bscan_texture(long index);
    void generate_reslice_texture(int i);

    void draw_sphere(double radius) const;
    void draw_label(const point3& at, const wxString& text) const;
    void draw_landmarks();
    void draw_spine_annotations();
    void draw_thickness();
    void draw_thickness_fit(const thickness& measured, const point3& outer, const point3& per_unit) const;
    void draw_orientation_marker();
    double cog_depth() const;
    void draw_surface_curves();
    void draw_curve(const surface_curve& curve, const contour_object* objects, double radius, float alpha,
                    bool named) const;
    void draw_pointer();
    void draw_tracker_volume() const;
    void draw_tracker_axes() const;
    void draw_volume_outline(const volume_outline& outline) const;
    point3 screen_right() const;
    point3 screen_up() const;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnMouse(wxMouseEvent& event);
    void out_buttonpress_event(const wxMouseEvent& event);
    void out_motion_event(const wxMouseEvent& event);
    void out_buttonrelease_event(const wxMouseEvent& event);
    void install_editing_hooks();
    void move_model(int dx, int dy, const wxMouseEvent& event);
    void scale_model(const wxMouseEvent& event);
    void wheel_turned(const wxMouseEvent& event);
    void turn_by_drag(int dx, int dy, bool about_view_axis);
    void pan_by_drag(int dx, int dy);
    void finish_zoom_drag(const wxMouseEvent& event);
    bool can_scroll() const;
    void copy_locked_zoom(double zoom);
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
    bool need_pixel_maps = true;
    bool need_bscan_texture = false;
    std::array<bool, 5> need_reslice_texture{};
    std::array<bool, 201> surface_dirty{};
    bool content = false;
    bool wireframe = false;
    bool textures_supported = false;

    bool live_following = false;
    bool pointer_following = false;
    int pointer_status = 3;
    pose_handle live_pose;
    pose_handle pointer_pose;
    image_handle live_image;
    const sensor_volume_t* sensor_volume = nullptr;
    redraw_limiter live_redraws;
    std::array<point3, 5> reslice_right{}, reslice_up{}, reslice_normal{};

    GLuint bscan_texture = 0;
    bool bscan_texture_valid = false;
    int bscan_texture_width = 0, bscan_texture_height = 0;
    std::array<GLuint, 5> reslice_texture{};
    std::array<bool, 5> reslice_texture_valid{};
    std::array<int, 5> reslice_texture_width{}, reslice_texture_height{};
    GLuint surface_lists = 0, surface_lists_2 = 0;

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

    bool rotating = false, moving_model = false, zooming = false, changing_angle = false;
    int mouse_x = 0, mouse_y = 0;
    double drag_start_zoom = 1.0;
    outline_editor editor;

    GLuint outline_list = 0;
    GLuint calibration_list = 0;

    wxDECLARE_EVENT_TABLE();
};
