#pragma once
// The 3-D view's editing tools without a window. Mark places landmarks (on the surface under
// the mouse when there is one) and drags them across the surfaces; Draw draws named curves on
// a surface and moves or inserts their vertices; Measure reads out the surface under the mouse
// and measures cortical thickness there; Erase removes landmarks and curve vertices, offers the
// curve and surface-part menus, and gathers contours for the group operations. The view's
// picking and dialogs come in through the hooks. The landmark and curve vertex being dragged
// are held by place and checked at every step: a drag whose record went away ends unwritten.
#include "outline/surface_hits.h"
#include "resources/point3.h"
#include "segmentation/curve_set.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A contour selected in the view, named by where it is filed; looked up again on every use,
// since the objects' lists may grow or shrink meanwhile.
struct selected_contour {
    std::int32_t object = 0;
    std::int32_t frame = 0;
    std::int32_t index = 0;
    bool operator==(const selected_contour&) const = default;
};

struct outline_edit_hooks {
    // The world point drawn under window point (x, y); none on the background.
    std::function<std::optional<point3>(int x, int y)> near_point;
    // The point on the far clipping plane under (x, y).
    std::function<std::optional<point3>(int x, int y)> far_point;
    std::function<double()> zoom;
    std::function<void()> refresh;
    std::function<void(int object)> rebuild_surface_lists;
    // Adds the contours drawn within the band from (x, y) to (x2, y2) (-1: at the point) to
    // the selection; true when one was added.
    std::function<bool(int x, int y, int x2, int y2)> select_contours;
    // A modal single choice; the chosen entry or -1 for Cancel.
    std::function<int(const wxString& caption, const wxString& message, const wxArrayString& entries)> choose;
    // A modal text entry; none for Cancel.
    std::function<std::optional<wxString>(const wxString& caption, const wxString& message, const wxString& value)>
        ask_text;
};

// A press of the mouse: where, and whether Ctrl, Shift, Alt or Meta was held.
struct edit_press {
    int x = 0;
    int y = 0;
    bool modifier = false;
};

class outline_editor {
public:
    outline_edit_hooks hooks;

    void mark_press(const edit_press& press);
    void draw_press(const edit_press& press);
    void measure_press(const edit_press& press);
    void erase_press(const edit_press& press);

    void landmark_drag_step(int x, int y);
    void landmark_drop();
    void curve_vertex_drag_step(int x, int y);
    void curve_vertex_drop();
    void selection_step(int x, int y);
    // The end of a contour gathering: a release offers the group menu, leaving the window
    // drops the selection (unless the menu is up).
    void selection_end(bool released);

    // Some object's surface resource changed: a curve being drawn is abandoned.
    void surface_replaced();

    bool dragging_landmark() const { return landmark_held.has_value(); }
    bool drawing_curve() const { return vertex_held.has_value(); }
    bool selecting() const { return gathering; }
    // The landmark being dragged (its place in RES_LANDMARKS) and where it would drop.
    std::optional<std::size_t> dragged_landmark() const;
    point3 drag_position() const { return drop.position; }
    const surface_curve& curve_in_progress() const { return drawn; }
    std::vector<selected_contour>& selection() { return selected; }
    const std::vector<selected_contour>& selection() const { return selected; }
    int pick_cycle() const { return cycle.value(); }

private:
    struct held_landmark {
        std::size_t index = 0;
        wxString name;
        std::array<double, 3> position{};
    };
    struct landmark_drop_values {
        point3 position;
        point3 normal;
        int surface = 0;
    };
    // A vertex of the curve in progress (curve -1) or of curve `curve` of the set.
    struct held_vertex {
        long curve = -1;
        wxString name;
        std::int32_t object = -1;
        std::size_t vertex = 0;
        std::size_t count = 0;
    };

    struct picked_line {
        point3 near;
        point3 far;
    };
    std::optional<picked_line> line_under(int x, int y) const;
    std::optional<point3> near_under(int x, int y) const;
    // World length of one screen pixel.
    double pixel_size() const;
    double landmark_tolerance() const;
    double drawing_tolerance() const;
    void refresh() const;

    bool grab_landmark(const point3& near);
    void place_landmark(const point3& near, const std::vector<surface_hit>& hits);
    bool landmark_still_held() const;

    void continue_curve(const curve_vertex& hit, double tolerance);
    bool edit_set_curves(const curve_vertex& hit, double tolerance);
    void start_curve(const curve_vertex& hit);
    void finish_curve();
    curve_vertex* vertex_still_held();
    void restore_dimmed_object();

    bool erase_landmark(const point3& near);
    bool erase_curve_part(const point3& near);
    bool offer_surface_part(const point3& near, int x, int y);
    void start_gathering(int x, int y);
    void curve_menu(std::size_t curve);
    void rename_curve(std::size_t curve);
    void erase_curve(std::size_t curve);
    void split_surface(std::size_t curve);
    void surface_part_menu(int object, const curve_vertex& hit);
    void remap_curves(std::int32_t object) const;
    std::optional<std::size_t> curve_still_there(std::size_t index, const surface_curve& seen) const;

    bool group_operation();
    bool apply_group_choice(int entry, std::vector<int>& changed);
    void clear_all_concavities() const;
    void clean_up(const std::vector<int>& changed) const;

    hit_cycle cycle;
    std::optional<held_landmark> landmark_held;
    landmark_drop_values drop;
    surface_curve drawn;
    double saved_opacity = 1.0;
    std::optional<held_vertex> vertex_held;
    std::vector<selected_contour> selected;
    bool gathering = false;
    bool group_menu_open = false;
    int gather_x = 0, gather_y = 0;
};
