#pragma once
// Plain arithmetic of the review view's overlays: colours, point sizes, the calipers' status
// text and the region rectangle, kept apart from the drawing so it is checked without a window.
#include "views/calipers.h"
#include "views/review_gestures.h"

#include <wx/string.h>

#include <optional>

struct colour_fraction {
    double red = 0.0, green = 0.0, blue = 0.0;
};

// The pale variant of an object's colour (components 0..255) used for landmarks and curves.
colour_fraction pale_colour(int red, int green, int blue);

// Point size of the overlays for the bitmap font of RES_GLUT_FONT; curves use larger points.
int overlay_point_size(long font, bool curves);

// The status text the calipers overlay writes: empty with only the first end placed, the
// distance with both, nothing (no write) without a first end or for calipers of another view.
std::optional<wxString> calipers_status_text(const calipers_t& calipers, double x_scale, double y_scale);

struct region_rect {
    double x_lo = 0.0, y_lo = 0.0, x_hi = 0.0, y_hi = 0.0;
};

// The region between two corners, ordered and clamped to columns 0..max_x and rows 0..max_y.
region_rect clamp_region(const image_point& a, const image_point& b, double max_x, double max_y);

// Whether an in-frame landmark stored with frame number `stored_frame` shows on frame
// `current`: the number rounded half away from zero.
bool in_frame_landmark_on(double stored_frame, long current);
// Whether a landmark of that type at `depth` centimetres from the plane is drawn: surface
// landmarks within five pixel widths, the others within half of one.
bool landmark_drawn_at(int type, double depth, double x_scale);
// Whether a target point `depth` centimetres from the plane is near the frame, with the
// display compounding of the Fit shape model page.
bool target_near_frame(double depth, double x_scale, int compounding);

struct slab_point {
    double x = 0.0, y = 0.0, depth = 0.0;  // image pixels; depth in pixel widths
};
struct slab_segment {
    slab_point a, b;
};
// The part of segment a-b within the slab -5 <= depth <= 5; nothing when both ends lie on
// the same side outside it.
std::optional<slab_segment> clip_to_slab(const slab_point& a, const slab_point& b);
