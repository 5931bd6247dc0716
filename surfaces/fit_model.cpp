/*
 * Measures point sets, sorts the target points into a cubic grid and finds for each model vertex
 * the nearest target point whose normal does not face away. The target's extent must be current
 * before the grid is built, and the grid before the search, which otherwise reports no matches.
 * Building the grid also sets the slider scale from which the search radius is computed. Edits to
 * the target points make the stored indices stale, so they must be followed by the change notice,
 * which drops the matches and calls the installed refit. The remaining functions build the fit's
 * transform and rebuild vertices from the shape modes.
 */
#include "surfaces/fit_model.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// A squared distance that marks a vertex without a match. It is large enough to lose against any
// real candidate within reach and to fail the radius test.
constexpr double no_match = 1e10;
constexpr int grid_cells = search_grid_cells * search_grid_cells * search_grid_cells;
// The largest search radius the ring table serves, in cells.
constexpr double ring_reach = 7.071068;

// A local static is constructed on first use, so installing works even during the start-up of
// other globals. It stays empty until then.
std::function<void(fit_model&, int)>& installed_refit()
{
    static std::function<void(fit_model&, int)> refit;
    return refit;
}

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

double squared_distance(const point3& a, const point3& b)
{
    const point3 d = point3_sub(a, b);
    return point3_dot(d, d);
}

// A cell coordinate, truncated toward zero; far points land far outside the grid.
int cell_coordinate(double value, double minimum, double cell)
{
    const double c = (value - minimum) / cell;
    // Clamped before the conversion, because a double outside the int range has no defined result.
    // Even with a ring offset of 8 added, 1000 and -1000 stay outside the grid.
    return std::isfinite(c) ? static_cast<int>(std::clamp(c, -1000.0, 1000.0)) : -1000;
}

// A point at the box maximum computes to cell 100 and has to go into the last cell, 99.
int clamped_cell(double value, double minimum, double cell)
{
    return std::clamp(cell_coordinate(value, minimum, cell), 0, search_grid_cells - 1);
}

// Adjacent cells touch, so an offset d leaves |d| - 1 whole cells between. The offset (3, -2, 0)
// gives 2, 1, 0 and a gap of sqrt(5) = 2.236068. Offsets stop at 8 because 9 would already leave a
// gap of 8.
std::vector<search_ring_offset> make_ring_table()
{
    std::vector<search_ring_offset> table;
    const auto beyond_neighbour = [](int d) { return std::max(std::abs(d) - 1, 0); };
    for (int dx = -8; dx <= 8; ++dx)
        for (int dy = -8; dy <= 8; ++dy)
            for (int dz = -8; dz <= 8; ++dz) {
                const int gx = beyond_neighbour(dx), gy = beyond_neighbour(dy), gz = beyond_neighbour(dz);
                const double gap = std::sqrt(static_cast<double>(gx * gx + gy * gy + gz * gz));
                // Squared gaps are whole numbers, so the next gap after 7 is sqrt(50), about
                // 7.071. This is why the table serves radii up to ring_reach.
                if (gap <= 7.0)
                    table.push_back({dx, dy, dz, std::round(gap * 1e6) / 1e6});
            }
    // The search stops at the first ring that is too far, which is right just because gaps ascend.
    // The offsets break ties so that the visiting order is fixed.
    std::sort(table.begin(), table.end(), [](const search_ring_offset& a, const search_ring_offset& b) {
        return std::tie(a.gap, a.dx, a.dy, a.dz) < std::tie(b.gap, b.dx, b.dy, b.dz);
    });
    return table;
}

} // namespace

// One object shared by all models that have not been given their own controls, so a scale set
// through one of them shows in the others.
fit_model_controls& default_fit_model_controls()
{
    static fit_model_controls controls;
    return controls;
}

const std::vector<search_ring_offset>& search_ring_table()
{
    static const std::vector<search_ring_offset> table = make_ring_table();
    return table;
}

// Expanded along the first row; the translation in m[3] plays no part.
double mtx_det3(const mtx& m)
{
    const auto& a = m.m;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Picks the smallest power of ten that gives the slider at least 50 steps. A cell of 1.5 mm
// reaches 10.6 mm: 10 steps at k = 0 are too few, 106 at k = 1 will do, so a step is 0.1 mm.
// cell_size must be positive, as 0 would not reach 50 at any power; build_search_grid returns
// before calling with it.
search_range_unit search_range_unit_for(double cell_size)
{
    const double reach = ring_reach * cell_size;
    // Kept within int range: the count only has to reach 50.
    const auto steps = [&](int k) { return static_cast<int>(std::min(std::pow(10.0, k) * reach, 1e9)); };
    int k = -10;
    search_range_unit unit;
    unit.maximum = steps(k);
    if (unit.maximum >= 50) {
        unit.steps_per_mm = 1e-10;
        unit.label = wxString::Format("Search range (x10^%d mm)", 10);
        return unit;
    }
    while (unit.maximum < 50)
        unit.maximum = steps(++k);
    unit.steps_per_mm = std::pow(10.0, k);
    switch (k) {
    case -2: unit.label = "Search range (x100 mm)"; break;
    case -1: unit.label = "Search range (x10 mm)"; break;
    case 0: unit.label = "Search range (mm)"; break;
    case 1: unit.label = "Search range (x0.1 mm)"; break;
    case 2: unit.label = "Search range (x0.01 mm)"; break;
    default:
        unit.label = k > 0 ? wxString::Format("Search range (x10^-%d mm)", k)
                           : wxString::Format("Search range (x10^%d mm)", -k);
    }
    return unit;
}

void fit_model_part::compute_extent(const std::vector<point3>& points)
{
    // Entries beyond count are ignored. With no points in use, the former extent stays as it was.
    const std::size_t n = std::min(points.size(), static_cast<std::size_t>(std::max(count, 0)));
    if (n == 0)
        return;
    point3 sum;
    min_x = min_y = min_z = 1e10;
    max_x = max_y = max_z = -1e10;
    for (std::size_t i = 0; i < n; ++i) {
        const point3& p = points[i];
        sum = point3_add(sum, p);
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        min_z = std::min(min_z, p.z), max_z = std::max(max_z, p.z);
    }
    centroid = point3_scale(1.0 / static_cast<double>(n), sum);
    add_centroid = mtx_translation(centroid.x, centroid.y, centroid.z);
    subtract_centroid = mtx_inverse_translation(centroid.x, centroid.y, centroid.z);
    float largest = 0;
    // A second pass, since the distances need the finished centroid.
    for (std::size_t i = 0; i < n; ++i)
        largest = std::max(largest, static_cast<float>(squared_distance(points[i], centroid)));
    radius = std::sqrt(largest);
}

// Triangle indices are used unchecked and must lie within vertices. The corner order sets the
// side: (0,0,0), (1,0,0), (0,1,0) gives a normal along +z.
void fit_model_part::compute_normals()
{
    normals.assign(vertices.size(), point3{});
    std::vector<int> faces(vertices.size(), 0);
    for (const auto& t : triangles) {
        const point3& a = vertices[static_cast<std::size_t>(t[0])];
        point3 n = cross(point3_sub(a, vertices[static_cast<std::size_t>(t[1])]),
                         point3_sub(a, vertices[static_cast<std::size_t>(t[2])]));
        // Unit length keeps large triangles from outweighing small ones. A triangle without area
        // has a zero normal, which is left alone to avoid dividing by 0.
        if (const double l = length(n); l != 0)
            n = point3_scale(1.0 / l, n);
        for (const std::int32_t v : t) {
            normals[static_cast<std::size_t>(v)] = point3_add(normals[static_cast<std::size_t>(v)], n);
            ++faces[static_cast<std::size_t>(v)];
        }
    }
    for (std::size_t i = 0; i < normals.size(); ++i)
        if (faces[i] > 0)
            normals[i] = point3_unit(point3_scale(1.0 / faces[i], normals[i]));
}

fit_model::fit_model() = default;

fit_model::~fit_model() = default;

// Replaces any earlier function; an empty one brings back the plain dropping of matches.
void install_target_refit(std::function<void(fit_model&, int)> refit)
{
    installed_refit() = std::move(refit);
}

void fit_model::add_target(const point3& position, const point3& normal)
{
    // Cuts or pads both lists to count first, so that the new position and its normal share the
    // index count.
    target.loaded_vertices.resize(static_cast<std::size_t>(target.count));
    target.normals.resize(static_cast<std::size_t>(target.count));
    target.loaded_vertices.push_back(position);
    target.normals.push_back(normal);
    ++target.count;
}

bool fit_model::remove_target(std::int32_t i)
{
    if (i < 0 || i >= target.count || static_cast<std::size_t>(i) >= target.loaded_vertices.size())
        return false;
    // Later points move down by one, so grid entries and closest_index no longer fit until
    // target_points_changed has led to a new search.
    target.loaded_vertices.erase(target.loaded_vertices.begin() + i);
    if (static_cast<std::size_t>(i) < target.normals.size())
        target.normals.erase(target.normals.begin() + i);
    --target.count;
    return true;
}

void fit_model::target_points_changed(int reset_range)
{
    // The indices in closest_index keep their old values; they mean something just where the
    // distance passes valid_match.
    model.searched_radius2 = -1.0;
    std::fill(model.closest_distance2.begin(), model.closest_distance2.end(), no_match);
    if (installed_refit())
        installed_refit()(*this, reset_range);
}

double fit_model::search_radius2() const
{
    // Slider steps to millimetres: 40 steps at 10 per mm are 4 mm, which returns 16.
    const double r = controls->search_range() / search_steps_per_mm;
    return r * r;
}

bool fit_model::valid_match(std::int32_t vertex, double radius2) const
{
    return vertex >= 0 && static_cast<std::size_t>(vertex) < model.closest_distance2.size() &&
           model.closest_distance2[static_cast<std::size_t>(vertex)] < radius2;
}

void fit_model::build_search_grid()
{
    grid.points.clear();
    // Cells are cubes sized by the longest side of the box: 150 mm gives 1.5 mm. Shorter sides
    // leave cells unused.
    cell_size = std::max({target.max_x - target.min_x, target.max_y - target.min_y, target.max_z - target.min_z, -1.0}) /
                search_grid_cells;
    const std::size_t n = std::min(target.loaded_vertices.size(), static_cast<std::size_t>(std::max(target.count, 0)));
    // Written as a negation so that a NaN size is refused too. A cell_size of 0 tells
    // find_closest_points that there is no grid.
    if (!(cell_size > 0) || n == 0) {
        cell_size = 0;
        return;
    }
    // Allocated by the first grid built: most data sets never fit a model.
    grid.start.assign(static_cast<std::size_t>(grid_cells) + 2, 0);
    const search_range_unit unit = search_range_unit_for(cell_size);
    search_steps_per_mm = unit.steps_per_mm;
    controls->set_search_scale(unit.maximum, unit.label);
    // The index (x * 100 + y) * 100 + z must stay the same as the one in find_closest_points.
    const auto cell_of = [&](const point3& p) {
        return (static_cast<std::size_t>(clamped_cell(p.x, target.min_x, cell_size)) * search_grid_cells +
                static_cast<std::size_t>(clamped_cell(p.y, target.min_y, cell_size))) *
                   search_grid_cells +
               static_cast<std::size_t>(clamped_cell(p.z, target.min_z, cell_size));
    };
    // Counting sort: counts two places on, summed, then each point placed at its cell's cursor,
    // which leaves start[c] .. start[c + 1] holding cell c's points in index order.
    for (std::size_t j = 0; j < n; ++j)
        ++grid.start[cell_of(target.loaded_vertices[j]) + 2];
    // With two points in cell 0 and one in cell 1, start goes from 0, 0, 2, 1 to 0, 0, 2, 3.
    // Placing the points moves the cursors at 1 and 2 on, which ends in 0, 2, 3, 3.
    for (std::size_t c = 1; c < grid.start.size(); ++c)
        grid.start[c] += grid.start[c - 1];
    grid.points.resize(n);
    for (std::size_t j = 0; j < n; ++j)
        grid.points[static_cast<std::size_t>(grid.start[cell_of(target.loaded_vertices[j]) + 1]++)] =
            static_cast<std::int32_t>(j);
}

void fit_model::find_closest_points()
{
    const double radius2 = search_radius2();
    const mtx& to_world = registration;
    // Normals are directions, so they take the linear part without the translation; the scale in
    // it is removed by point3_unit.
    mtx turn = registration;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    const std::size_t n = std::min(model.vertices.size(), static_cast<std::size_t>(std::max(model.count, 0)));
    model.closest_index.resize(n, 0);
    model.closest_distance2.resize(n, no_match);
    const std::vector<search_ring_offset>& rings = search_ring_table();
    for (std::size_t i = 0; i < n; ++i) {
        double& best = model.closest_distance2[i];
        best = no_match;
        if (cell_size == 0)
            continue;
        const point3 p = mtx_transform_point(to_world, model.vertices[i]);
        const point3 nv = i < model.normals.size() ? point3_unit(mtx_transform_point(turn, model.normals[i])) : point3{};
        const int ix = cell_coordinate(p.x, target.min_x, cell_size);
        const int iy = cell_coordinate(p.y, target.min_y, cell_size);
        const int iz = cell_coordinate(p.z, target.min_z, cell_size);
        for (const search_ring_offset& ring : rings) {
            const double reach = ring.gap * cell_size;
            const double z2 = reach * reach;
            if (z2 > radius2) {
                // Rings from here on are not searched, and one of them could hold a point nearer
                // than best, so a match farther than z2 is not proven the nearest and is dropped.
                if (best > z2)
                    best = no_match;
                break;
            }
            // No point in this or a later ring can be nearer. With 1.5 mm cells and best = 4, the
            // ring at gap 1.414 has z2 = 4.5 and ends the search.
            if (z2 > best)
                break;
            const int cx = ix + ring.dx, cy = iy + ring.dy, cz = iz + ring.dz;
            if (cx < 0 || cy < 0 || cz < 0 || cx >= search_grid_cells || cy >= search_grid_cells || cz >= search_grid_cells)
                continue;
            const std::size_t cell = (static_cast<std::size_t>(cx) * search_grid_cells + static_cast<std::size_t>(cy)) *
                                         search_grid_cells +
                                     static_cast<std::size_t>(cz);
            for (auto k = grid.start[cell]; k < grid.start[cell + 1]; ++k) {
                const auto j = static_cast<std::size_t>(grid.points[static_cast<std::size_t>(k)]);
                const double d2 = squared_distance(p, target.loaded_vertices[j]);
                const point3 tn = j < target.normals.size() ? target.normals[j] : point3{};
                // Normals more than 90 degrees apart rule a point out, which keeps a vertex from
                // matching the far side of a thin shape. A missing normal is zero and passes. At
                // equal distance the first point found stays.
                if (d2 < best && point3_dot(nv, tn) >= 0) {
                    best = d2;
                    model.closest_index[i] = static_cast<std::int32_t>(j);
                }
            }
        }
    }
    // The small margin lets a later request for the same radius count as covered despite rounding.
    model.searched_radius2 = radius2 + 1e-8;
}

mtx fit_model::similarity(const double* x) const
{
    // x[6] scales the linear part alone; the translation stays in millimetres. Row 0 is the image
    // of the model's x axis, so negating it mirrors the model before it is turned and moved.
    mtx m = mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= x[6];
    if (reflected)
        for (int r = 0; r < 3; ++r)
            m.m[r][0] = -m.m[r][0];
    return m;
}

std::int32_t fit_model::usable_modes() const
{
    return std::clamp(modes_in_use, 0, mode_count);
}

// Mean plus weighted modes, per coordinate. The y of vertex 2 is variable 7, and with 10 modes its
// row starts at 70. k must not exceed mode_count, or the sum runs into the next variable's row; k
// = 0 gives the mean shape.
point3 fit_model::mode_vertex(std::int32_t vertex, const double* b, std::int32_t k) const
{
    double c[3];
    for (int axis = 0; axis < 3; ++axis) {
        const std::size_t v = 3 * static_cast<std::size_t>(vertex) + static_cast<std::size_t>(axis);
        double value = ssm_mean[v];
        const float* row = &ssm_basis[v * static_cast<std::size_t>(mode_count)];
        for (std::int32_t j = 0; j < k; ++j)
            value += row[j] * b[j];
        c[axis] = value;
    }
    return {c[0], c[1], c[2]};
}
