/*
 * Spreads signed contour distances over a raster and reads the result at fractional positions, on
 * the raster or beyond it. Grid values are twelfths of a pixel, positive inside and negative
 * outside; the samplers return sixteenths of that, so one pixel is 192. chamfer_transform works in
 * place from the values near a contour, and the samplers take a grid as it stands, so it has to be
 * transformed first for distances farther off to be right. The outermost ring of pixels holds no
 * measurement: sampling reads interior pixels alone and extends them outward by chamfer paths,
 * with raster_box_of placing the grid in the plane.
 */
#include "surfaces/distance_field.h"

#include "segmentation/contour_object.h"
#include "surfaces/surface_plane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int seed_limit = 6;  // |v| <= 6: within half a pixel of a contour
// A straight step costs 12 and a diagonal 17, since 17/12 = 1.417 is close to the square root of
// 2; this keeps the arithmetic in integers.
constexpr int side_step = 12;
constexpr int diagonal_step = 17;

// Length of the shortest path of straight and diagonal steps over non-negative offsets: chamfer(3,
// 1) is one diagonal and two straight steps, 17 + 24 = 41 = 12 * 3 + 5 * 1.
std::int32_t chamfer(std::int32_t p, std::int32_t q)
{
    return 12 * std::max(p, q) + 5 * std::min(p, q);
}

std::int32_t clamp_distance(double v)
{
    // A NaN would pass through std::clamp, and converting it to an integer is undefined.
    if (!std::isfinite(v))
        return far_outside_distance;
    return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(far_outside_distance),
                                                static_cast<double>(far_inside_distance)));
}

// A grid with at least one interior pixel, read as int32.
class distance_grid_view {
public:
    // Keeps a reference, so the grid must outlive the view. Both sides must be at least 3, or
    // there is no interior pixel to read.
    distance_grid_view(const std::vector<std::int16_t>& grid, int width, int height)
        : grid_(grid), width_(width), height_(height)
    {
    }
    std::int32_t at(int c, int r) const { return grid_[static_cast<std::size_t>(r) * width_ + c]; }
    int last_column() const { return width_ - 2; }
    int last_row() const { return height_ - 2; }

    // From a point e pixels beyond interior row `row` at column c: the best of the chamfer
    // paths into that row, searching along it while a path could still be shorter.
    double beyond_row(int c, int row, int e) const
    {
        return beyond_line(c, e, last_column(), [&](int x) { return at(x, row); });
    }
    double beyond_column(int r, int column, int e) const
    {
        return beyond_line(r, e, last_row(), [&](int y) { return at(column, y); });
    }
    // From a point (ex, ey) beyond interior corner pixel (kc, kr), searching inward along the
    // corner's row and column.
    double beyond_corner(int kc, int kr, int ex, int ey) const
    {
        // h is a distance outward, hence the minus: a negative (outside) corner value lengthens
        // the path.
        double h = chamfer(ex, ey) - at(kc, kr);
        const int row_step = kr == 1 ? 1 : -1;
        const int column_step = kc == 1 ? 1 : -1;
        bool rows = true, columns = true;
        for (int k = 1; rows || columns; ++k) {
            if (rows) {
                const std::int32_t d = chamfer(ex, ey + k);
                // d grows with k while h only falls, so a direction that fails once can be dropped
                // for good. The limit on k ends the walk at the opposite interior row.
                rows = k < height_ - 2 && d < h;
                if (rows)
                    h = std::min(h, static_cast<double>(d - at(kc, kr + k * row_step)));
            }
            if (columns) {
                const std::int32_t d = chamfer(ex + k, ey);
                columns = k < width_ - 2 && d < h;
                if (columns)
                    h = std::min(h, static_cast<double>(d - at(kc + k * column_step, kr)));
            }
        }
        return h;
    }

private:
    // The search of beyond_row and beyond_column along the interior line read by `value`.
    template <typename Value>
    static double beyond_line(int p, int e, int last, Value value)
    {
        double h = 12.0 * e - value(p);
        // With the pixel straight ahead on the contour or inside, the direct path is taken without
        // a search.
        if (value(p) >= 0)
            return h;
        bool low = true, high = true;
        for (int k = 1; low || high; ++k) {
            const std::int32_t d = chamfer(k, e);
            // Past this point the path to the line alone is as long as the best total. With e = 1
            // and value(p) = -30, h starts at 42; a neighbour of -12 gives 17 + 12 = 29, and k = 2
            // stops the search because chamfer(2, 1) is 29.
            if (d >= h)
                break;
            low = low && p - k >= 1;
            high = high && p + k <= last;
            if (low)
                h = std::min(h, static_cast<double>(d - value(p - k)));
            if (high)
                h = std::min(h, static_cast<double>(d - value(p + k)));
        }
        return h;
    }

    const std::vector<std::int16_t>& grid_;
    int width_, height_;
};

} // namespace

void chamfer_transform(std::vector<std::int16_t>& grid, int width, int height)
{
    if (width < 3 || height < 3 || grid.size() != static_cast<std::size_t>(width) * height)
        return;
    const auto at = [width](std::vector<std::int16_t>& g, int c, int r) -> std::int16_t& {
        return g[static_cast<std::size_t>(r) * width + c];
    };
    // The forward pass reads the untouched input and writes here, so the seed tests see original
    // values, while the left and upper neighbours are already processed.
    std::vector<std::int16_t> out(grid.size(), 0);
    // The ring is a sentinel that spares the loops bounds checks: a step further out from it never
    // beats an outside pixel's own value in the maximum.
    for (int c = 0; c < width; ++c)
        at(out, c, 0) = at(out, c, height - 1) = static_cast<std::int16_t>(far_outside_distance);
    for (int r = 0; r < height; ++r)
        at(out, 0, r) = at(out, width - 1, r) = static_cast<std::int16_t>(far_outside_distance);
    for (int r = 1; r <= height - 2; ++r)
        for (int c = 1; c <= width - 2; ++c) {
            const int v = at(grid, c, r);
            const int left = at(out, c - 1, r), up = at(out, c, r - 1);
            const int up_left = at(out, c - 1, r - 1), up_right = at(out, c + 1, r - 1);
            int result = v;
            // Inside pixels take the smallest neighbour plus a step, outside pixels the largest
            // minus a step, and seeds stay. A far inside pixel right of a seed of 4 becomes 16.
            // This relies on seeds lying between inside and outside, as the minimum would
            // otherwise pull an inside pixel negative.
            if (v > seed_limit)
                result = std::min({v, left + side_step, up + side_step, up_left + diagonal_step, up_right + diagonal_step});
            else if (v < -seed_limit)
                result = std::max({v, left - side_step, up - side_step, up_left - diagonal_step, up_right - diagonal_step});
            at(out, c, r) = static_cast<std::int16_t>(result);
        }
    grid.swap(out);
    // The second pass runs in the opposite order and in place, so right and lower neighbours are
    // final when read. It needs no seed test: a seed of 1 to 6 beside another seed meets at least
    // -6 + 12 = 6 and keeps its value.
    for (int r = height - 2; r >= 1; --r)
        for (int c = width - 2; c >= 1; --c) {
            const int v = at(grid, c, r);
            const int right = at(grid, c + 1, r), down = at(grid, c, r + 1);
            const int down_left = at(grid, c - 1, r + 1), down_right = at(grid, c + 1, r + 1);
            const int result =
                v > 0 ? std::min({v, right + side_step, down + side_step, down_left + diagonal_step, down_right + diagonal_step})
                      : std::max({v, right - side_step, down - side_step, down_left - diagonal_step, down_right - diagonal_step});
            at(grid, c, r) = static_cast<std::int16_t>(result);
        }
    // Replaces the sentinel by one step further out than the adjoining interior pixel. Rows go
    // first, because the column loop below derives the corners from them, two steps out in all.
    for (int c = 1; c <= width - 2; ++c) {
        at(grid, c, 0) = static_cast<std::int16_t>(at(grid, c, 1) - side_step);
        at(grid, c, height - 1) = static_cast<std::int16_t>(at(grid, c, height - 2) - side_step);
    }
    for (int r = 0; r < height; ++r) {
        at(grid, 0, r) = static_cast<std::int16_t>(at(grid, 1, r) - side_step);
        at(grid, width - 1, r) = static_cast<std::int16_t>(at(grid, width - 2, r) - side_step);
    }
}

std::int32_t sample_distance_grid(const std::vector<std::int16_t>& grid, const raster_box& box, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || box.width < 3 || box.height < 3 ||
        grid.size() != static_cast<std::size_t>(box.width) * box.height)
        return far_outside_distance;
    // Far beyond any raster the field is far outside; this also keeps the indices in range.
    constexpr double reach = 1e6;
    if (std::fabs(x) > reach || std::fabs(y) > reach)
        return far_outside_distance;
    const distance_grid_view g(grid, box.width, box.height);
    // Floor rather than truncation keeps the fractions within 0 to 1 for negative coordinates too.
    const double X = std::floor(x), Y = std::floor(y);
    const int c = static_cast<int>(X) - box.x0, r = static_cast<int>(Y) - box.y0;
    const double fx = x - X, fy = y - Y;
    const int last_c = g.last_column(), last_r = g.last_row();
    const bool column_inside = c >= 1 && c <= last_c, row_inside = r >= 1 && r <= last_r;
    double value = 0;
    if (column_inside && row_inside) {
        // At the last interior column or row the neighbour is the pixel itself, so the ring never
        // enters the interpolation.
        const int c1 = c < last_c ? c + 1 : c, r1 = r < last_r ? r + 1 : r;
        const double top = g.at(c, r) * (1 - fx) + g.at(c1, r) * fx;
        const double bottom = g.at(c, r1) * (1 - fx) + g.at(c1, r1) * fx;
        value = top * (1 - fy) + bottom * fy;
    } else if (column_inside) {
        const bool above = r < 1;
        const double h = above ? g.beyond_row(c, 1, 1 - r) : g.beyond_row(c, last_r, r - last_r);
        // h is measured from the whole pixel (c, r). Above the raster a growing fy approaches it,
        // below it recedes, hence the opposite signs. With c inside, r = 0, fy = 0.25 and h = 42
        // the value is 3 - 42 = -39, returned as -624.
        value = above ? 12 * fy - h : -h - 12 * fy;
    } else if (row_inside) {
        const bool left = c < 1;
        const double h = left ? g.beyond_column(r, 1, 1 - c) : g.beyond_column(r, last_c, c - last_c);
        value = left ? 12 * fx - h : -h - 12 * fx;
    } else {
        const bool left = c < 1, above = r < 1;
        const int ex = left ? 1 - c : c - last_c, ey = above ? 1 - r : r - last_r;
        const double h = g.beyond_corner(left ? 1 : last_c, above ? 1 : last_r, ex, ey);
        // Each axis takes half of the diagonal step, so moving one pixel diagonally towards the
        // corner changes the value by 17.
        value = (left ? 8.5 : -8.5) * fx + (above ? 8.5 : -8.5) * fy - h;
    }
    // The limits apply after the scaling by 16, so a sample saturates at a sixteenth of the
    // distance a grid value can express.
    return clamp_distance(16 * value);
}

raster_box raster_box_of(const surface_plane& plane)
{
    // A plane without contours uses the box that shape_cover_plane stored along with its grid, so
    // the two agree in size.
    if (!plane.contours)
        return plane.cover_box;
    if (plane.contours->grid_width <= 0 || plane.contours->grid_height <= 0)
        return {};
    return {plane.contours->grid_x0, plane.contours->grid_y0, plane.contours->grid_width, plane.contours->grid_height};
}

std::int32_t sample_distance(const surface_plane& plane, double x, double y)
{
    if (!plane.distance_grid.empty())
        return sample_distance_grid(plane.distance_grid, raster_box_of(plane), x, y);
    const sbox& b = plane.bounds;
    const int narrower = std::min(b.y1 - b.y0, b.x1 - b.x0);
    if (narrower <= 0)
        return far_outside_distance;  // no bounds of its own either: simply outside
    // Without a grid the whole plane counts as outside by a quarter of the narrower side of its
    // bounds, whatever x and y are: a side of 40 gives 10 pixels, or -1920.
    return clamp_distance(std::trunc(narrower * 12.0 * 16.0 * -0.25));
}
