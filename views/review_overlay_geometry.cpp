/*
 * Computes overlay colours, point sizes, caliper text, a clamped region and depth tests from the
 * arguments passed in, keeping no state; the point size also reads a font table. The landmark and
 * target tests compare a depth with a multiple of the pixel width, while the slab clipping takes
 * depths already counted in pixel widths. The clipping first rejects segments lying wholly beyond
 * one face, which keeps the divisors in its helper from being zero.
 */
#include "views/review_overlay_geometry.h"

#include "segmentation/landmarks.h"
#include "views/bitmap_font.h"

#include <algorithm>
#include <cmath>

colour_fraction pale_colour(int red, int green, int blue)
{
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    // Near-white colours are darkened, as lightening would hardly change them: white becomes 0.67
    // grey, while pure red is lightened to (1, 0.67, 0.67).
    if (r + g + b >= 2.5)
        return {r / 1.5, g / 1.5, b / 1.5};
    return {(r + 2.0) / 3.0, (g + 2.0) / 3.0, (b + 2.0) / 3.0};
}

int overlay_point_size(long font, bool curves)
{
    // An unknown font number draws with the default font, whose size is used here as well.
    const long index = font >= 0 && font < static_cast<long>(gl_font_sizes.size()) ? font : 4;
    const double size = gl_font_sizes[static_cast<std::size_t>(index)];
    return static_cast<int>(std::floor(size * (curves ? 0.5 : 0.4) + 0.5));
}

std::optional<wxString> calipers_status_text(const calipers_t& calipers, double x_scale, double y_scale)
{
    if (calipers.view != 0)
        return std::nullopt;
    if (!calipers.second_set)
        return calipers.first_set ? std::optional<wxString>(wxString()) : std::nullopt;
    const double dx = (calipers.second_x - calipers.first_x) * x_scale;
    const double dy = (calipers.second_y - calipers.first_y) * y_scale;
    // The scales give centimetres per pixel, hence the factor 10: offsets of 0.3 and 0.4 read as
    // 5.0 mm.
    return wxString::Format("Distance measurement is %.1lf mm", 10.0 * std::sqrt(dx * dx + dy * dy));
}

region_rect clamp_region(const image_point& a, const image_point& b, double max_x, double max_y)
{
    // std::clamp needs a low bound no greater than the high one, so a negative limit is raised to
    // 0 first.
    const auto clamp = [](double v, double high) { return std::clamp(v, 0.0, std::max(0.0, high)); };
    return {clamp(std::min(a.x, b.x), max_x), clamp(std::min(a.y, b.y), max_y), clamp(std::max(a.x, b.x), max_x),
            clamp(std::max(a.y, b.y), max_y)};
}

bool in_frame_landmark_on(double stored_frame, long current)
{
    return std::round(stored_frame) == static_cast<double>(current);
}

bool landmark_drawn_at(int type, double depth, double x_scale)
{
    const double reach = type == landmark_surface ? 5.0 : 0.5;
    return std::fabs(depth) < reach * std::fabs(x_scale);
}

bool target_near_frame(double depth, double x_scale, int compounding)
{
    // The second test matters at compounding 0, where the first can never hold; from 1 upwards the
    // first already covers it.
    const double d = std::fabs(depth), s = std::fabs(x_scale);
    return d < compounding * s || d < 0.5 * s;
}

namespace {

constexpr double slab_half = 5.0;

slab_point towards(const slab_point& from, const slab_point& to, double fraction)
{
    return {from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction,
            from.depth + (to.depth - from.depth) * fraction};
}

slab_point clip_end(const slab_point& end, const slab_point& other)
{
    // An end at depth -15 with the other at 5 moves by (-5 + 15) / (5 + 15) = 0.5 of the way,
    // landing on -5.
    if (end.depth < -slab_half)
        return towards(end, other, (-slab_half - end.depth) / (other.depth - end.depth));
    if (end.depth > slab_half)
        return towards(end, other, (end.depth - slab_half) / (end.depth - other.depth));
    return end;
}

} // namespace

std::optional<slab_segment> clip_to_slab(const slab_point& a, const slab_point& b)
{
    if ((a.depth < -slab_half && b.depth < -slab_half) || (a.depth > slab_half && b.depth > slab_half))
        return std::nullopt;
    return slab_segment{clip_end(a, b), clip_end(b, a)};
}
