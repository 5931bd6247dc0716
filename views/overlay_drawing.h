#pragma once
// GL drawing shared by the overlays of the review, centre and corner views: object colours,
// dashed circles, bitmap-font text at the raster position, and the curve segments that show
// how far a surface curve lies from the shown plane. Call with the view's GL context current.
#include "segmentation/contour_object.h"
#include "views/review_overlay_geometry.h"

#include <wx/string.h>

#include <functional>
#include <utility>
#include <vector>

// Where an image point (x to the right, y downwards) is drawn, in GL window units.
using overlay_mapping = std::function<std::pair<double, double>(double x, double y)>;

// The object's colour; white for an index out of range or an object without a colour.
object_colour colour_of_object(int index);
// The pale variant of the object's colour, for its landmarks and curves.
void set_pale_colour(int object);

void begin_blending();
// A dashed circle of 36 vertices round a window point; radius in window pixels.
void dashed_circle(double x, double y, double radius);
// Text in the RES_GLUT_FONT font from the current raster position.
void draw_bitmap_text(const wxString& text);

// One step of a curve from `a` to `b` (depths in pixel widths from the plane): the part within
// five pixel widths of the plane, a circle round `b` when it lies within them, bars at clipped
// ends, the ribbon whose width is the depth, the point where the step crosses the plane, and
// `name` beside it when not empty. `size` is the point size; `pixels_per_image_pixel` scales
// the circle. Nothing when the step lies wholly on one side beyond five pixel widths.
void draw_curve_segment(const slab_point& a, const slab_point& b, const wxString& name, int size,
                        const overlay_mapping& to_window, double pixels_per_image_pixel);
// A whole curve through its points: a closed curve starts from its last point, an open one
// from its first point with itself; the name goes beside the first step drawn.
void draw_curve(const std::vector<slab_point>& points, bool closed, const wxString& name, int size,
                const overlay_mapping& to_window, double pixels_per_image_pixel);
