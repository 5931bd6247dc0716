/*
 * Solves two equations, one for each marked line, for the squares of the two pixel scales. Unset,
 * coincident and insufficiently orthogonal ends are refused in that order before any division that
 * depends on them, and a refused result keeps both scales at zero. The outcome then selects the
 * text for the user.
 */
#include "calibration/scale_lines.h"

#include <cmath>
#include <initializer_list>

scale_lines_result scales_from_lines(const scale_point_pos_t& a, const scale_point_pos_t& b, double l1, double l2)
{
    scale_lines_result result;
    // The negated comparison refuses NaN as well as negative coordinates, leaving the default
    // outcome unset_end.
    for (double v : {a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2})
        if (!(v >= 0.0))
            return result;
    const double dx1 = std::fabs(a.x2 - a.x1), dy1 = std::fabs(a.y2 - a.y1);
    const double dx2 = std::fabs(b.x2 - b.x1), dy2 = std::fabs(b.y2 - b.y1);
    if ((dx1 == 0.0 && dy1 == 0.0) || (dx2 == 0.0 && dy2 == 0.0)) {
        result.outcome = scale_lines_outcome::coincident_ends;
        return result;
    }
    const double n1 = std::hypot(dx1, dy1), n2 = std::hypot(dx2, dy2);
    // Cosine of the angle between the folded lines, 0.5 being 60 degrees. Parallel lines give 1,
    // so passing also keeps the determinant d away from zero.
    if ((dx1 / n1) * (dx2 / n2) + (dy1 / n1) * (dy2 / n2) >= 0.5) {
        result.outcome = scale_lines_outcome::not_orthogonal;
        return result;
    }
    // Cramer's rule on xx*dx² + yy*dy² = l². Extents (100, 0) and (0, 200) with lengths 5 and 4
    // give xx = 0.0025 and yy = 0.0004, hence scales 0.05 and 0.02.
    const double d = dx1 * dx1 * dy2 * dy2 - dy1 * dy1 * dx2 * dx2;
    const double xx = (l1 * l1 * dy2 * dy2 - l2 * l2 * dy1 * dy1) / d;
    const double yy = (l2 * l2 * dx1 * dx1 - l1 * l1 * dx2 * dx2) / d;
    // Lengths that no pair of scales can give would leave a negative radicand.
    if (!(xx > 0.0) || !(yy > 0.0) || !std::isfinite(xx) || !std::isfinite(yy)) {
        result.outcome = scale_lines_outcome::lengths_do_not_fit;
        return result;
    }
    result.outcome = scale_lines_outcome::solved;
    result.x_scale = std::sqrt(xx);
    result.y_scale = std::sqrt(yy);
    return result;
}

const char* scale_lines_message(scale_lines_outcome outcome)
{
    switch (outcome) {
    case scale_lines_outcome::unset_end: return "Step 3 must be completed before solving for spatial calibration.";
    case scale_lines_outcome::coincident_ends: return "Some of the line end points are coincident: please repeat step 3.";
    case scale_lines_outcome::not_orthogonal: return "The lines are not sufficiently orthogonal: please repeat step 3.";
    case scale_lines_outcome::lengths_do_not_fit:
        return "The line lengths do not fit the marked lines: please check the lengths or repeat step 3.";
    default: return "";
    }
}
