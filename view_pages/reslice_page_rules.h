#pragma once
// The plain rules of the Ortho and Reslice pages: the slab thickness slider's mapping, the
// value texts of captioned sliders, the crop choice's items, the sweep controls' states and
// the plane moves of the Reslice page's buttons.
#include <wx/string.h>

#include <array>
#include <vector>

// Slider position p (0 to 200) gives the slab value t = p^2 / 4000, shown as 20 t mm.
double slab_value_of_position(int position);
int position_of_slab_value(double t);
double slab_millimetres(double t);

// A captioned slider's value text: " %5.2lf  ".
wxString slider_value_text(double value);

// Crop choice items: "(none)" (-1), the named objects that have a surface, and "(all)" (-2)
// when at least one object is listed.
inline constexpr int crop_none = -1;
inline constexpr int crop_all = -2;
struct crop_item {
    wxString label;
    int value;
};
// `names[i]` and `has_surface[i]` describe object i, for the objects shown.
std::vector<crop_item> crop_choice_items(const std::vector<wxString>& names, const std::vector<bool>& has_surface);

// The sweep controls of the Reslice page from the sweep count N, whether contours exist, the
// two check boxes' resources and the shown sweep.
struct sweep_control_states {
    bool adjustment_enabled;
    bool partitioning_enabled;
    bool number_enabled;
    bool single_sweep_enabled;
    int number_min;
    int number_max;
    int number_value;  // -1: the slider keeps its position
};
sweep_control_states sweep_controls(int sweeps, bool contours, bool use_partitioning, bool single_sweep,
                                    long shown_sweep);

using vec3 = std::array<double, 3>;

// A reslice plane as its engine is told it.
struct plane_placement {
    vec3 normal;
    double plane_constant;
    vec3 centre;
    vec3 up_point;
};

// The same plane seen from its other side.
plane_placement flipped_plane(const plane_placement& plane);
// The image turned half a turn in its plane: the up point reflected through the centre.
plane_placement rotated_half_turn(const plane_placement& plane);
// The plane through three landmark positions, centred on the first with the image's up
// direction from the second towards the first. Coincident first and second landmarks are
// separated by one unit along y; collinear ones give the normal (0, 0, 1). An up direction
// along the normal cannot be drawn: the plane's current up direction is kept then.
plane_placement plane_through_landmarks(const vec3& p1, const vec3& p2, const vec3& p3, const plane_placement& current);
