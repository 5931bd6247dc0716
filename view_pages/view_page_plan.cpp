/*
 * Holds the table that tells what each notebook page deletes, creates and shows, and works out the
 * first size of the reslice engine. Both functions only compute or look up; the caller carries out
 * the plan.
 */
#include "view_pages/view_page_plan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using enum lower_arrangement;

// Rows are found by position, so their order must match the view_page constants. In each row the
// deleted and created entries do not overlap and together cover 0 to 4.
const std::array<view_page_plan, view_page_count> plans{{
    {"Blank", nullptr, {3, 4, 2, 1, 0}, blank, panorama_made::none, {}, true},
    {"Ortho", "ortho.htm", {0, 3, 4}, split, panorama_made::none, {2, 1}, false},
    {"Reslice", "reslice.htm", {2, 1, 3, 4}, single, panorama_made::none, {0}, false},
    {"Isocentre", "vis_isocent.htm", {2, 1, 0, 4}, single, panorama_made::none, {3}, false},
    {"Panorama", "panorama.htm", {2, 1, 0, 3, 4}, single, panorama_made::free_height, {}, false},
    {"Pressure", "vis_pressure.htm", {2, 1, 0, 3}, single, panorama_made::at_least_one_frame, {4}, false},
    {"Thickness", "vis_thickness.htm", {2, 1, 0, 3, 4}, single, panorama_made::none, {}, false},
    {"RF Oscilloscope", "rfscope.htm", {2, 1, 0, 3, 4}, single, panorama_made::none, {}, false},
    {"Spine", "spine_intro.htm", {2, 1, 0, 3}, single, panorama_made::none, {4}, false},
}};

constexpr int largest_side = 4096;
constexpr int least_side = 24;

} // namespace

const view_page_plan& plan_of_view_page(int page)
{
    return page >= 0 && page < view_page_count ? plans[static_cast<std::size_t>(page)] : plans[view_page::blank];
}

std::pair<int, int> first_use_reslice_size(int width, int height)
{
    // As doubles, the product of the sides cannot overflow an int.
    double w = width;
    double h = height;
    if (w > largest_side) {
        // Keeps the area: 8192 by 1000 becomes 4096 by 2000.
        h = std::floor(w * h / largest_side + 0.5);
        w = largest_side;
    }
    if (h > largest_side) {
        w = std::floor(w * h / largest_side + 0.5);
        h = largest_side;
    }
    // Both sides above 4096 would leave the width above it after the second step.
    const auto side = [](double v) { return static_cast<int>(std::clamp(v, double(least_side), double(largest_side))); };
    return {side(w), side(h)};
}
