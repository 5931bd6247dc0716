// Rasterisation of a frame's contours: area and centre of the enclosed region and the
// inside grid with a signed distance band, or a scan-line fill when the contours are tangled.
#include "segmentation/contour_object.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr std::int16_t far_inside = 32000;
constexpr std::int16_t far_outside = -32000;
// The grid is 16-bit: larger boxes cannot be addressed by its users.
constexpr std::int64_t largest_grid_side = 32767;
// Edges store distances of at most 1, so a test for equality with this value finds the cells no
// edge has reached.
constexpr double untouched = 1e10;

bool is_closed_and_filled(const contour& c)
{
    return c.closed && !c.points.empty();
}

bool all_vertices_finite(const std::vector<contour>& contours)
{
    // Open contours are checked too, since the area loop in rasterise includes them. A NaN could
    // slip through std::min and std::max, and converting a non-finite number to an integer is
    // undefined.
    for (const contour& c : contours)
        for (const point2& p : c.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
    return true;
}

// Starts inverted, so the first vertex sets all four limits. With no vertex in a closed contour
// min_x stays above max_x, which rasterise takes as nothing to draw.
struct box {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
};

box closed_contours_box(const std::vector<contour>& contours)
{
    box b;
    for (const contour& c : contours) {
        if (!is_closed_and_filled(c))
            continue;
        for (const point2& p : c.points) {
            b.min_x = std::min(b.min_x, p.x);
            b.min_y = std::min(b.min_y, p.y);
            b.max_x = std::max(b.max_x, p.x);
            b.max_y = std::max(b.max_y, p.y);
        }
    }
    return b;
}

// How many other contours (of 3 or more vertices, taken as closed) hold each contour's first vertex.
std::vector<int> nesting_depths(const std::vector<contour>& contours)
{
    // An even depth marks the outline of a body, an odd one a hole: a ring's outer contour has 0,
    // its inner one 1, an island in the hole 2. One vertex stands for the whole contour, which
    // holds only while contours do not cross.
    std::vector<int> depth(contours.size(), 0);
    for (std::size_t t = 0; t < contours.size(); ++t) {
        if (contours[t].points.empty())
            continue;
        for (std::size_t c = 0; c < contours.size(); ++c)
            if (c != t && contours[c].points.size() >= 3 && contours[c].contains_point(contours[t].points[0]))
                ++depth[t];
    }
    return depth;
}

// 12 times the distance, halves away from zero, never 0.
std::int16_t band_value(double d)
{
    // 0.3 gives trunc(4.1) = 4 and -0.7 gives trunc(-8.9) = -8. A distance of -0.03 would end as 0
    // and lose its side, so it becomes -1.
    if (d < 0) {
        const auto v = static_cast<std::int16_t>(std::trunc(12 * d - 0.5));
        return v == 0 ? std::int16_t{-1} : v;
    }
    const auto v = static_cast<std::int16_t>(std::trunc(12 * d + 0.5));
    return v == 0 ? std::int16_t{1} : v;
}

// Draws the contours into the grid box that rasterise has just set on the entry, and writes the
// fault position and any recounted area and centre back through the reference. build moves the
// grid out, so an object serves for one call.
class raster {
public:
    raster(frame_contours& entry, std::vector<bool> flipped)
        : e(entry), flip(std::move(flipped)), w(entry.grid_width), h(entry.grid_height),
          grid(static_cast<std::size_t>(w) * h, 0)
    {
    }

    std::vector<std::int16_t> build()
    {
        distance_band();
        // A single contradiction discards the whole band. The position is turned back into image
        // coordinates; without a fault, fault_x and fault_y keep the -1 set by rasterise.
        if (const std::optional<std::pair<int, int>> fault = first_fault()) {
            e.fault_x = e.grid_x0 + fault->first;
            e.fault_y = e.grid_y0 + fault->second;
            scan_line_fill();
        }
        return std::move(grid);
    }

private:
    std::int16_t& at(int column, int row) { return grid[static_cast<std::size_t>(row) * w + column]; }

    void distance_band()
    {
        std::vector<double> distance(grid.size(), untouched);
        std::vector<double> sine(grid.size(), 0.0);
        for (std::size_t k = 0; k < e.contours.size(); ++k) {
            const contour& c = e.contours[k];
            if (!c.closed || c.points.size() < 3 || c.signed_area() == 0)
                continue;
            point2 prev = c.points.back();
            for (const point2& cur : c.points) {
                add_edge(prev, cur, flip[k], distance, sine);
                prev = cur;
            }
        }
        for (int row = 0; row < h; ++row) {
            // Each row starts outside, and a cell without a distance takes the side of the last
            // band cell to its left. Distances none, -0.7, 0.3, none, 0.4, -0.6, none give -32000,
            // -8, 4, 32000, 5, -7, -32000. A gap in the band lets the wrong side run on, which
            // first_fault looks for.
            std::int16_t run = far_outside;
            for (int column = 0; column < w; ++column) {
                const double d = distance[static_cast<std::size_t>(row) * w + column];
                if (d == untouched) {
                    at(column, row) = run;
                    continue;
                }
                at(column, row) = band_value(d);
                run = d < 0 ? far_outside : far_inside;
            }
        }
    }

    void add_edge(point2 start, point2 end, bool flipped, std::vector<double>& distance, std::vector<double>& sine)
    {
        const double length = std::hypot(end.x - start.x, end.y - start.y);
        if (length == 0)
            return;
        const double ux = (end.x - start.x) / length;
        const double uy = (end.y - start.y) / length;
        const int c0 = std::max(0, static_cast<int>(std::floor(std::min(start.x, end.x) - e.grid_x0)) - 1);
        const int c1 = std::min(static_cast<int>(std::ceil(std::max(start.x, end.x) - e.grid_x0)) + 1, w - 1);
        const int r0 = std::max(0, static_cast<int>(std::floor(std::min(start.y, end.y) - e.grid_y0)) - 1);
        const int r1 = std::min(static_cast<int>(std::ceil(std::max(start.y, end.y) - e.grid_y0)) + 1, h - 1);
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1; ++column) {
                const double px = e.grid_x0 + column;
                const double py = e.grid_y0 + row;
                double ox = px - start.x;
                double oy = py - start.y;
                // Where the pixel projects onto the edge. From length onwards the end vertex is
                // nearest, at 0 or below the start, whose offset ox and oy already hold; in
                // between, taking off the part along the edge leaves the perpendicular.
                const double along = ox * ux + oy * uy;
                if (along >= length) {
                    ox = px - end.x;
                    oy = py - end.y;
                } else if (along > 0) {
                    ox -= along * ux;
                    oy -= along * uy;
                }
                const double p = std::hypot(ox, oy);
                if (p > 1)
                    continue;
                const std::size_t cell = static_cast<std::size_t>(row) * w + column;
                // A pixel exactly on the edge has no side and would divide by zero below.
                // band_value later makes it 1, so it counts as inside.
                if (p == 0) {
                    distance[cell] = 0;
                    sine[cell] = 1;
                    continue;
                }
                // Sine of the angle between edge and offset; its sign is the side. Near a corner
                // both edges have the same nearest point but may disagree, and the one faced more
                // squarely decides. With edges arriving along (1, 0) and leaving along (-0.8,
                // 0.6), a pixel at (0.8, 0.2) from the corner gets 0.24 and -0.78, so the second
                // wins.
                const double s = (ux * oy - uy * ox) / p;
                double signed_distance = s >= 0 ? p : -p;
                if (flipped)
                    signed_distance = -signed_distance;
                const double stored = std::abs(distance[cell]);
                const bool nearer = p < stored - 1e-5;
                const bool as_near_but_squarer = p >= stored - 1e-5 && p < stored + 1e-5 && std::abs(s) > sine[cell];
                if (nearer || as_near_but_squarer) {
                    distance[cell] = signed_distance;
                    sine[cell] = std::abs(s);
                }
            }
        }
    }

    // The first pixel at which the band contradicts itself: inside on the border, or a
    // far value next to the opposite side.
    std::optional<std::pair<int, int>> first_fault()
    {
        for (int row : {0, h - 1})
            for (int column = 0; column < w; ++column)
                if (at(column, row) > 0)
                    return std::pair{column, row};
        for (int row = 1; row < h - 1; ++row)
            if (at(0, row) > 0)
                return std::pair{0, row};
        for (int row = 1; row < h - 1; ++row) {
            // Far values are carried from left to right, so an inside value on the right border
            // began further left. The walk back reports that place: with inside values in columns
            // 7 to 9 of 10, it returns column 6.
            if (at(w - 1, row) > 0) {
                int column = w - 1;
                while (column >= 1 && at(column, row) > 0)
                    --column;
                return std::pair{column >= 1 ? column : 0, row};
            }
        }
        for (int row = 1; row < h - 1; ++row) {
            for (int column = 1; column < w - 1; ++column) {
                // Only far values are tested, as two neighbouring band pixels may rightly lie on
                // opposite sides of a contour passing between them. No value is 0 here, so n < 1
                // means outside.
                const std::int16_t v = at(column, row);
                const std::int16_t around[4] = {at(column - 1, row), at(column + 1, row), at(column, row - 1),
                                                at(column, row + 1)};
                if (v == far_inside && std::any_of(std::begin(around), std::end(around), [](int n) { return n < 1; }))
                    return std::pair{column, row};
                if (v == far_outside && std::any_of(std::begin(around), std::end(around), [](int n) { return n > 0; }))
                    return std::pair{column, row};
            }
        }
        return std::nullopt;
    }

    void add_count(int column, int row, int amount)
    {
        if (column >= 0 && column < w && row >= 0 && row < h)
            at(column, row) = static_cast<std::int16_t>(at(column, row) + amount);
    }

    void mark_crossings(const contour& c)
    {
        // An edge between rows adds 1 in each row except its starting one, so a vertex passed
        // straight through counts once. Where the contour turns between up and down, the vertex
        // gets 1 more and stays even. Down from row 1 to row 3 and back up thus gives each of the
        // three rows a sum of 2.
        struct pixel {
            int column, row;
        };
        std::vector<pixel> pixels;
        pixels.reserve(c.points.size());
        for (const point2& p : c.points)
            pixels.push_back({static_cast<int>(std::floor(p.x + 0.5)) - e.grid_x0,
                              static_cast<int>(std::floor(p.y + 0.5)) - e.grid_y0});
        const std::size_t n = pixels.size();
        bool going_down = false;
        // The walk below starts at the last vertex, so the direction of arrival there must be
        // known first. Vertices on the same row are skipped because a level edge says nothing
        // about up or down.
        for (std::size_t k = n - 1; k-- > 0;) {
            if (pixels[k].row != pixels[n - 1].row) {
                going_down = pixels[k].row < pixels[n - 1].row;
                break;
            }
        }
        pixel from = pixels[n - 1];
        for (const pixel& to : pixels) {
            if (to.row == from.row) {
                // Level stretches add 2, which marks their pixels as outline without changing the
                // parity. The starting pixel was counted by the edge that led to it, and
                // going_down is kept so that a turn across the level part is still noticed.
                if (to.column > from.column)
                    for (int column = from.column + 1; column <= to.column; ++column)
                        add_count(column, from.row, 2);
                else
                    for (int column = to.column; column < from.column; ++column)
                        add_count(column, from.row, 2);
            } else if (to.row > from.row) {
                if (!going_down)
                    add_count(from.column, from.row, 1);
                const int rows = to.row - from.row;
                for (int i = 1; i <= rows; ++i)
                    add_count(from.column + static_cast<int>(static_cast<float>(i) * static_cast<float>(to.column - from.column) /
                                                             static_cast<float>(rows)),
                              from.row + i, 1);
                going_down = true;
            } else {
                if (going_down)
                    add_count(from.column, from.row, 1);
                const int rows = from.row - to.row;
                // Columns are stepped from the upper end, as in the downward case, so an edge
                // covers the same pixels in its inner rows whichever way it is drawn.
                for (int i = 0; i < rows; ++i)
                    add_count(to.column + static_cast<int>(static_cast<float>(i) * static_cast<float>(from.column - to.column) /
                                                           static_cast<float>(rows)),
                              to.row + i, 1);
                going_down = false;
            }
            from = to;
        }
    }

    void scan_line_fill()
    {
        std::fill(grid.begin(), grid.end(), std::int16_t{0});
        for (const contour& c : e.contours)
            if (c.closed && c.points.size() >= 2)
                mark_crossings(c);
        // The parity needs no reset between rows, because closed contours add an even sum to each
        // row. Counts 0 1 0 0 1 0 become 0 1 1 1 1 0: a pixel on the outline is inside whatever
        // the parity.
        bool parity = false;
        for (std::int16_t& v : grid) {
            if (v % 2 != 0)
                parity = !parity;
            v = v >= 1 ? 1 : static_cast<std::int16_t>(parity ? 1 : 0);
        }
        for (int row = 1; row < h - 1; ++row) {
            for (int column = 1; column < w - 1; ++column) {
                // The grid is rewritten in place: neighbours above and to the left already hold
                // their final values, the others still 0 or 1, and n >= 1 reads both forms alike.
                // Border pixels keep 0 or 1. On the band's scale of 12 per pixel, 6 is half a
                // pixel.
                const bool inside = at(column, row) >= 1;
                const int around[4] = {at(column - 1, row), at(column + 1, row), at(column, row - 1), at(column, row + 1)};
                const bool all_alike = std::all_of(std::begin(around), std::end(around),
                                                   [inside](int n) { return (n >= 1) == inside; });
                if (inside)
                    at(column, row) = all_alike ? far_inside : std::int16_t{6};
                else
                    at(column, row) = all_alike ? far_outside : std::int16_t{-6};
            }
        }
        // Counted pixels replace the area and centre that rasterise took from the vertices, since
        // signed areas of crossing contours partly cancel.
        double count = 0, sum_x = 0, sum_y = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                if (at(column, row) > 0) {
                    ++count;
                    sum_x += column;
                    sum_y += row;
                }
        e.area = count;
        if (count > 0) {
            e.centroid_x = sum_x / count + e.grid_x0;
            e.centroid_y = sum_y / count + e.grid_y0;
        }
    }

    frame_contours& e;
    std::vector<bool> flip;
    int w;
    int h;
    // Must stay declared after w and h: members are initialised in this order and its size needs
    // both.
    std::vector<std::int16_t> grid;
};

void refuse(frame_contours& entry, const wxString& owner, const wxString& why)
{
    entry.grid_width = 0;
    entry.grid_height = 0;
    entry.area = 0;
    entry.centroid_x = 0;
    entry.centroid_y = 0;
    const wxString whose = owner.empty() ? wxString() : wxString::Format("%s, ", owner);
    wxLogWarning("The contours of %sframe %d cannot be measured: %s.", whose, entry.frame, why);
}

} // namespace

// An empty result can mean that there is nothing closed to draw, that the entry was refused, or
// that measure_only was set; in the last case the area, centre and grid box are still filled in.
std::vector<std::int16_t> frame_contours::rasterise(int margin, bool measure_only, const wxString& owner)
{
    fault_x = -1;
    fault_y = -1;
    area = 0;
    centroid_x = 0;
    centroid_y = 0;
    if (contours.empty())
        return {};
    if (!all_vertices_finite(contours)) {
        refuse(*this, owner, "a vertex is not a finite number");
        return {};
    }
    const box b = closed_contours_box(contours);
    if (b.min_x > b.max_x) {
        grid_width = 0;
        grid_height = 0;
        return {};
    }
    // Both end pixels count: x from 10.2 to 15.7 with a margin of 2 gives 16 - 10 + 4 + 1 = 11
    // columns, the first at 8. The margin leaves a ring of outside pixels, which the border test
    // in first_fault relies on.
    const std::int64_t width =
        static_cast<std::int64_t>(std::ceil(b.max_x) - std::floor(b.min_x)) + 2 * std::int64_t{margin} + 1;
    const std::int64_t height =
        static_cast<std::int64_t>(std::ceil(b.max_y) - std::floor(b.min_y)) + 2 * std::int64_t{margin} + 1;
    // The 1e9 limit keeps the origin within 32 bits in the conversions below.
    if (width > largest_grid_side || height > largest_grid_side || width < 1 || height < 1 ||
        std::abs(b.min_x) > 1e9 || std::abs(b.min_y) > 1e9) {
        refuse(*this, owner, "they span more than 32767 pixels");
        return {};
    }
    grid_x0 = static_cast<std::int32_t>(std::floor(b.min_x)) - margin;
    grid_y0 = static_cast<std::int32_t>(std::floor(b.min_y)) - margin;
    grid_width = static_cast<std::int32_t>(width);
    grid_height = static_cast<std::int32_t>(height);

    const std::vector<int> depth = nesting_depths(contours);
    std::vector<bool> flipped(contours.size(), false);
    double total = 0, sum_x = 0, sum_y = 0;
    for (std::size_t k = 0; k < contours.size(); ++k) {
        point2 centre;
        const double a = contours[k].area_and_centroid(centre);
        // Makes bodies contribute negative areas and holes positive ones, whichever way they are
        // drawn: an outline of 100 with a hole of 20 gives -100 + 20 = -80. The sign cancels in
        // the centre and std::abs takes it off the area. The same flags set the sign of the band
        // in raster.
        flipped[k] = (depth[k] % 2 == 0) != (a < 0);
        const double contribution = flipped[k] ? -a : a;
        total += contribution;
        sum_x += centre.x * contribution;
        sum_y += centre.y * contribution;
    }
    if (total != 0) {
        centroid_x = sum_x / total;
        centroid_y = sum_y / total;
    }
    area = std::abs(total);
    if (measure_only)
        return {};
    // The grid and the two arrays of doubles behind it take 18 bytes per pixel, so a box within
    // the side limit can still be too large: 30000 by 30000 needs about 16 GB.
    try {
        return raster(*this, std::move(flipped)).build();
    } catch (const std::bad_alloc&) {
        refuse(*this, owner, "not enough memory for the grid");
        return {};
    }
}
