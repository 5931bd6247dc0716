/*
 * Chains frames that slid within their own plane into one flat image and draws them.
 * place_panorama puts the first available frame at the origin, carries each later one over through
 * the pixels of the last placed frame, and cuts the strips where neighbours meet. Until
 * size_and_shift inverts them, the transforms lead from frame pixels to the panorama;
 * draw_panorama_strip needs the inverted direction, and alignment has to come before sizing.
 * Matrices act on row vectors: row 3 holds the translation, and the right factor of mtx_multiply
 * is applied first.
 */
#include "reslice/panorama_layout.h"

#include <algorithm>
#include <cmath>

namespace {

point3 row_of(const mtx& M, int row)
{
    return {M.m[row][0], M.m[row][1], M.m[row][2]};
}

void set_row(mtx& M, int row, const point3& p)
{
    M.m[row][0] = p.x;
    M.m[row][1] = p.y;
    M.m[row][2] = p.z;
}

bool finite_point(const point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Drops the out-of-plane part, so a frame that tilts or drifts out of the plane is projected onto
// it.
point3 flat(const point3& p)
{
    return {p.x, p.y, 0.0};
}

// The last placed frame of the chain.
struct chain_link {
    int index = -1;
    mtx placement{};  // U: frame pixels to panorama
    mtx from_world{};
    point3 top, bottom, depth, across;
};

// A point of a frame with depth axis f moved onto the boundary line through m along e.
point3 onto_boundary(const point3& P, const point3& f, const point3& m, const point3& e)
{
    // The result keeps P's component along f, so P moves only at right angles to the frame's depth
    // axis. If e is zero or perpendicular to f the division gives a non-finite point, which
    // place_panorama tests for.
    return point3_add(m, point3_scale(point3_dot(point3_sub(P, m), f) / point3_dot(e, f), e));
}

// Rotation taking the unit direction D onto +y, for row vectors.
mtx rotation_onto_y(const point3& D)
{
    // For D = (1, 0) the upper rows become (0, 1) and (-1, 0), and D times R is (0, 1).
    const double n = std::hypot(D.y, D.x);
    mtx R = mtx_identity();
    R.m[0][0] = D.y / n;
    R.m[0][1] = D.x;
    R.m[1][0] = -D.x / n;
    R.m[1][1] = D.y;
    return R;
}

void align(panorama_placement& out, const point3& direction)
{
    // Summed depth axes can cancel out; without a usable direction the panorama stays as chained.
    // The negated comparison also catches NaN.
    if (!(std::hypot(direction.x, direction.y) > 0.0) || !finite_point(direction))
        return;
    const mtx R = rotation_onto_y(point3_unit(flat(direction)));
    for (panorama_frame& frame : out.frames) {
        if (!frame.valid)
            continue;
        frame.transform = mtx_multiply(R, frame.transform);
        for (point3& corner : frame.corners)
            corner = mtx_transform_point(R, corner);
    }
}

// Size from the strips' corners, then every frame shifted into it and its transform inverted.
void size_and_shift(panorama_placement& out, const panorama_placement_input& in)
{
    double min_x = 1e10, min_y = 1e10, max_x = -1e10, max_y = -1e10;
    for (const panorama_frame& frame : out.frames)
        if (frame.valid)
            for (const point3& c : frame.corners) {
                min_x = std::min(min_x, c.x);
                min_y = std::min(min_y, c.y);
                max_x = std::max(max_x, c.x);
                max_y = std::max(max_y, c.y);
            }
    // Corners from x = -3.2 to 10.5 give ox = -4 and a span of 11 + 4 + 1 = 16 columns.
    double ox = std::floor(min_x);
    double oy = std::floor(min_y);
    const double span_x = std::ceil(max_x) - ox + 1.0;
    const double span_y = std::ceil(max_y) - oy + 1.0;
    // Compared as doubles, because converting a value outside the integer's range is undefined.
    // Returning here or below leaves the size at 0 and the transforms not inverted.
    if (!(span_x >= 1.0 && span_y >= 1.0 && span_x <= double(max_panorama_side) &&
          span_y <= double(max_panorama_side)))
        return;
    std::int64_t width = static_cast<std::int64_t>(span_x);
    std::int64_t height = static_cast<std::int64_t>(span_y);
    // The extra room is split between both sides: a height of 16 that was 20 before moves the
    // origin up by 2, which keeps the strips centred.
    if (in.keep_size && height < in.previous_height) {
        oy -= double((in.previous_height - height) / 2);
        height = in.previous_height;
    }
    if (in.keep_size && width < in.previous_width) {
        ox -= double((in.previous_width - width) / 2);
        width = in.previous_width;
    }
    // Tested after the kept size is applied, and for the area as well as the sides.
    if (!panorama_size_allowed(width, height))
        return;
    const point3 shift{-ox, -oy, 0.0};
    for (panorama_frame& frame : out.frames) {
        if (!frame.valid)
            continue;
        for (point3& c : frame.corners)
            c = point3_add(c, shift);
        // The shift must enter before the inversion, so that the inverse starts from final
        // panorama pixels. A rigid inverse suffices because the axes are perpendicular unit
        // vectors.
        set_row(frame.transform, 3, point3_add(row_of(frame.transform, 3), shift));
        frame.transform = mtx_rigid_inverse(frame.transform);
    }
    out.width = width;
    out.height = height;
}

} // namespace

bool panorama_size_allowed(std::int64_t width, std::int64_t height)
{
    // The sides are tested first, so the product is at most 65536 * 65536 and cannot overflow.
    return width >= 1 && height >= 1 && width <= max_panorama_side && height <= max_panorama_side &&
           width * height <= max_panorama_bytes;
}

frame_pixel_transforms pixel_transforms(const mtx& calibration, const mtx& calibration_inverse, const pose_t& pose,
                                        double x_scale, double y_scale)
{
    mtx scale = mtx_identity();
    scale.m[0][0] = x_scale;
    scale.m[1][1] = y_scale;
    mtx unscale = mtx_identity();
    // Both scales must be non-zero.
    unscale.m[0][0] = 1.0 / x_scale;
    unscale.m[1][1] = 1.0 / y_scale;
    return {mtx_multiply(mtx_from_pose_f(pose), mtx_multiply(calibration, scale)),
            mtx_multiply(unscale, mtx_multiply(calibration_inverse, mtx_inverse_from_pose_f(pose)))};
}

panorama_placement place_panorama(const std::vector<std::optional<frame_pixel_transforms>>& frame_to_world,
                                  const panorama_placement_input& in)
{
    panorama_placement out;
    out.frames.resize(frame_to_world.size());
    const double t = in.frame_width / 2;
    const double H = in.frame_height;
    chain_link previous;
    int first = -1;
    point3 start{}, direction_sum{};
    mtx last_to_world{};
    for (std::size_t i = 0; i < frame_to_world.size(); ++i) {
        if (!frame_to_world[i])
            continue;
        const mtx& A = frame_to_world[i]->to_world;
        chain_link link;
        link.index = static_cast<int>(i);
        link.from_world = frame_to_world[i]->from_world;
        panorama_frame& frame = out.frames[i];
        // The first frame defines the panorama plane: its own pixels are panorama pixels.
        if (first < 0) {
            link.placement = mtx_identity();
            link.top = {t, 0, 0};
            link.bottom = {t, H, 0};
            link.depth = {0, 1, 0};
            link.across = {1, 0, 0};
            start = mtx_transform_point(A, {0, 0, 0});
        } else {
            // This frame's centre column in the previous frame's pixels, continued in the panorama.
            const mtx in_previous = mtx_multiply(previous.from_world, A);
            link.top = mtx_transform_point(previous.placement, flat(mtx_transform_point(in_previous, {t, 0, 0})));
            link.bottom = mtx_transform_point(previous.placement, flat(mtx_transform_point(in_previous, {t, H, 0})));
            link.depth = point3_unit(point3_sub(link.bottom, link.top));
            // A quarter turn of the depth axis: depth (0, 1) gives across (1, 0), as in the first
            // frame.
            link.across = point3_unit({link.depth.y, -link.depth.x, 0});
            link.placement = previous.placement;
            set_row(link.placement, 0, link.across);
            set_row(link.placement, 1, link.depth);
            // Puts the origin where frame pixel (t, 0) lands on link.top.
            set_row(link.placement, 3, point3_sub(link.top, point3_scale(t, link.across)));
            // The boundary between the two strips, half way between their centre lines.
            const point3 m = point3_scale(0.25, point3_add(point3_add(previous.top, previous.bottom),
                                                           point3_add(link.top, link.bottom)));
            // The mean of both depth axes; it becomes zero when they are opposite.
            const point3 e = point3_scale(0.5, point3_add(previous.depth, link.depth));
            const std::array<point3, 4> boundary = {
                onto_boundary(link.top, link.depth, m, e), onto_boundary(link.bottom, link.depth, m, e),
                onto_boundary(previous.bottom, previous.depth, m, e), onto_boundary(previous.top, previous.depth, m, e)};
            // Leaving before anything is stored keeps `previous` at the last placed frame, so the
            // next frame chains to that one.
            if (!std::all_of(boundary.begin(), boundary.end(), finite_point))
                continue;
            frame.corners[0] = boundary[0];
            frame.corners[1] = boundary[1];
            // The shared boundary also closes the previous strip. Bottom comes before top here so
            // that the corners run round the outline, as the edge loop in draw_panorama_strip
            // expects.
            out.frames[previous.index].corners[2] = boundary[2];
            out.frames[previous.index].corners[3] = boundary[3];
        }
        frame.transform = link.placement;
        frame.valid = true;
        direction_sum = point3_add(direction_sum, link.depth);
        if (first < 0)
            first = link.index;
        previous = link;
        last_to_world = A;
    }
    if (first < 0)
        return out;
    // The outer sides: the first frame's and the last frame's far halves.
    const bool moving_right = previous.top.x > t;
    // A single frame counts as not moving right: its strip starts at x = 2 * t and ends at 0,
    // covering both halves.
    const double side = moving_right ? t : -t;
    out.frames[first].corners[0] = {moving_right ? 0.0 : 2 * t, 0, 0};
    out.frames[first].corners[1] = {moving_right ? 0.0 : 2 * t, H, 0};
    out.frames[previous.index].corners[2] = point3_add(previous.bottom, point3_scale(side, previous.across));
    out.frames[previous.index].corners[3] = point3_add(previous.top, point3_scale(side, previous.across));
    // Motion within the image plane is reproduced by the chaining, motion across it is not.
    if (in.test_panoramic && in.x_scale > 0.0) {
        const point3 moved = point3_sub(mtx_transform_point(last_to_world, {0, 0, 0}), start);
        // World travel in frame pixels: 5 cm at 0.01 cm per pixel is 500, so the last frame's
        // origin must lie more than 400 from the first's. Without travel the result is false.
        const double travel = std::sqrt(point3_dot(moved, moved)) / in.x_scale;
        const point3 placed_origin = row_of(previous.placement, 3);
        out.panoramic = std::sqrt(point3_dot(placed_origin, placed_origin)) > 0.8 * travel;
    }
    // first_upright needs no turn, since the first frame was placed unrotated. The sum serves as
    // the mean because only its direction counts.
    if (in.alignment == panorama_alignment::mean_depth_down)
        align(out, direction_sum);
    else if (in.alignment == panorama_alignment::last_upright)
        align(out, previous.depth);
    size_and_shift(out, in);
    return out;
}

void draw_panorama_strip(const panorama_frame& frame, const std::uint8_t* image, int frame_width, int frame_height,
                         std::uint8_t* pixels, std::int64_t width, std::int64_t height, bool zero_is_no_data)
{
    const auto& c = frame.corners;
    double min_y = c[0].y, max_y = c[0].y;
    for (const point3& p : c) {
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const point3 step_x = row_of(frame.transform, 0);
    const point3 step_y = row_of(frame.transform, 1);
    const point3 origin = row_of(frame.transform, 3);
    // Starts strictly below min_y: 3.0 and 3.7 both give row 4.
    const std::int64_t first_row = std::max<std::int64_t>(static_cast<std::int64_t>(min_y) + 1, 0);
    for (std::int64_t r = first_row; r < max_y && r < height; ++r) {
        double xa = 1e300, xb = -1e300;
        for (int j = 0; j < 4; ++j) {
            const point3& a = c[j];
            const point3& b = c[(j + 1) % 4];
            // Skips edges the row misses, and level edges, which would divide by zero; their ends
            // belong to the adjoining edges too.
            if (a.y == b.y || (a.y - r) * (b.y - r) > 0)
                continue;
            const double x = a.x + (r - a.y) * (b.x - a.x) / (b.y - a.y);
            xa = std::min(xa, x);
            xb = std::max(xb, x);
        }
        // No edge was crossed, and the starting values are too large to convert to integers.
        if (xa > xb)
            continue;
        // Columns lie right of xa and up to xb, so one exactly on a shared upright boundary goes
        // to the left strip alone: with x = 7, the left ends at 7 and the right starts at 8.
        const std::int64_t first_column = std::max<std::int64_t>(static_cast<std::int64_t>(xa) + 1, 0);
        const std::int64_t last_column = std::min<std::int64_t>(static_cast<std::int64_t>(xb), width - 1);
        std::uint8_t* out = pixels + r * width;
        for (std::int64_t k = first_column; k <= last_column; ++k) {
            // The added half turns the later truncation into rounding: 41.7 becomes 42.2 and reads
            // column 42.
            const double fx = origin.x + k * step_x.x + r * step_y.x + 0.5;
            const double fy = origin.y + k * step_x.y + r * step_y.y + 0.5;
            if (!(fx > 0 && fx < frame_width && fy > 0 && fy < frame_height))
                continue;
            const std::uint8_t v = image[std::size_t(fy) * std::size_t(frame_width) + std::size_t(fx)];
            // With zero_is_no_data a zero leaves whatever an earlier strip drew there.
            if (v != 0)
                out[k] = v;
            else if (!zero_is_no_data)
                out[k] = 1;
        }
    }
}
