#pragma once
// The outline view's orientation as its right and front vectors (up = front x right), the
// arrow-key steps that turn, roll and pan it, and the texts of its centre and orientation
// dialogs.
#include "resources/point3.h"

#include <wx/string.h>

#include <optional>

struct view_vectors {
    point3 right{1, 0, 0};
    point3 front{0, 0, 1};
};

point3 cross_product(const point3& a, const point3& b);

enum class arrow_key { left, right, up, down };
enum class arrow_modifier { none, shift, ctrl };

// The view after an arrow key: no modifier turns by `degrees`, Shift rolls by it, Ctrl pans
// `step_cm` across the view, moving `cog`. Nothing changes for a zero step.
struct arrow_result {
    view_vectors view;
    point3 cog;
    bool changed = false;
};
arrow_result apply_arrow_key(arrow_key key, arrow_modifier modifier, double degrees, double step_cm,
                             const view_vectors& view, const point3& cog);

// "x y z" of the centre dialog; tokens are split at " \t\r\n,;". Exactly three tokens are
// needed; a token that is not a number keeps that coordinate of `current`.
std::optional<point3> parse_centre_text(const wxString& text, const point3& current);
wxString centre_text(const point3& cog);

// "right (x y z) front (x y z)" of the orientation dialog; six tokens, a token that is not a
// number keeps that component. Zero or parallel vectors have no orientation: refused with a
// warning.
std::optional<view_vectors> parse_view_vectors_text(const wxString& text, const view_vectors& current);
wxString view_vectors_text(const view_vectors& view);
