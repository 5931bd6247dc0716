/*
 * Draws a random image volume from the caller's generator and prints its numbers and samples in
 * the forms that image files need. draw_volume() picks sizes, then a turn, a possible reflection,
 * spacings and an origin, lets apply_fault() spoil the axes, and fills in the values last. The
 * generator is the only shared state, so the order of the draws decides what a seed yields: one
 * draw added or moved changes what follows it.
 */
#include "tests/import/drawn_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace {

point3 scaled(double k, const point3& p)
{
    return point3_scale(k, p);
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// An axis-aligned turn: the world axes in a random order with random signs.
void draw_aligned_turn(std::mt19937& random, point3 columns[3])
{
    // Shuffling the axis numbers keeps the columns perpendicular: order 2, 0, 1 with signs +, -, +
    // gives (0,0,1), (-1,0,0), (0,1,0).
    int order[3] = {0, 1, 2};
    std::shuffle(order, order + 3, random);
    for (int a = 0; a < 3; ++a) {
        double v[3] = {0, 0, 0};
        v[order[a]] = std::bernoulli_distribution(0.5)(random) ? 1 : -1;
        columns[a] = {v[0], v[1], v[2]};
    }
}

void apply_fault(std::mt19937& random, drawn_volume& v)
{
    // Only axes the image has are spoiled, so a fault in a 2-D image never hides in its unused
    // third axis. At least two are needed, or the search below for a different second axis would
    // not end.
    const int axes = v.index_dimensions;
    std::uniform_int_distribution<int> axis(0, axes - 1);
    const int a = axis(random);
    int b = axis(random);
    while (b == a)
        b = axis(random);
    switch (v.fault) {
    case drawn_fault::none: break;
    case drawn_fault::sheared: {
        // Leaning 3 to 50 degrees towards another axis, the length kept.
        const double lean = std::uniform_real_distribution<double>(0.05, 0.9)(random);
        // The length is kept so that the spacing stays as drawn and only the angle is wrong. A
        // lean of 0.5 tilts the axis by atan(0.5), about 27 degrees.
        const double l = length(v.axes[b]);
        const point3 leaned = point3_add(point3_unit(v.axes[b]), scaled(lean, point3_unit(v.axes[a])));
        v.axes[b] = scaled(l, point3_unit(leaned));
        break;
    }
    // One bad component is enough: the axis length becomes NaN as well, and spacing() falls back
    // to 1.
    case drawn_fault::not_a_number: v.axes[a].y = std::numeric_limits<double>::quiet_NaN(); break;
    case drawn_fault::zero: v.axes[a] = {0, 0, 0}; break;
    case drawn_fault::parallel:
        // The random sign makes the axis point along the other one or straight against it; its own
        // length is kept.
        v.axes[b] = scaled((std::bernoulli_distribution(0.5)(random) ? 1 : -1) * length(v.axes[b]),
                           point3_unit(v.axes[a]));
        break;
    }
}

} // namespace

void draw_rotation(std::mt19937& random, point3 columns[3])
{
    // Four independent normal numbers have no preferred direction, so scaling them to unit length
    // gives a uniformly drawn quaternion. With w = z = 0.7071 and x = y = 0, the columns start
    // (0,1,0), (-1,0,0): a quarter turn about z.
    std::normal_distribution<double> normal;
    double q[4];
    double norm = 0;
    for (double& v : q) {
        v = normal(random);
        norm += v * v;
    }
    for (double& v : q)
        v /= std::sqrt(norm);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    columns[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    columns[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    columns[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}


// The words are meant to be looked for inside a longer message; the empty string for a sound
// volume is found in any text.
const char* refusal_words(drawn_fault fault)
{
    switch (fault) {
    case drawn_fault::none: return "";
    case drawn_fault::sheared: return "not square to each other";
    case drawn_fault::not_a_number: return "not";  // "not numbers" or "not 9 numbers"
    case drawn_fault::zero: return "of length zero";
    case drawn_fault::parallel: return "parallel";
    }
    return "";
}

const char* fault_name(drawn_fault fault)
{
    switch (fault) {
    case drawn_fault::none: return "sound";
    case drawn_fault::sheared: return "sheared";
    case drawn_fault::not_a_number: return "NaN";
    case drawn_fault::zero: return "zero";
    case drawn_fault::parallel: return "parallel";
    }
    return "";
}

point3 drawn_volume::voxel(int i, int j, int k) const
{
    return point3_add(origin, point3_add(scaled(i, axes[0]), point3_add(scaled(j, axes[1]), scaled(k, axes[2]))));
}

double drawn_volume::spacing(int a) const
{
    // A zero or NaN length gives 1 here and leaves direction() unscaled, so spacing times
    // direction still gives back the faulty axis instead of hiding the fault.
    const double l = length(axes[a]);
    return l > 0 && std::isfinite(l) ? l : 1.0;
}

point3 drawn_volume::direction(int a) const
{
    const double l = length(axes[a]);
    return l > 0 && std::isfinite(l) ? scaled(1 / l, axes[a]) : axes[a];
}

drawn_volume draw_volume(std::mt19937& random, int index_dimensions, drawn_fault fault, drawn_turn turn)
{
    drawn_volume v;
    v.index_dimensions = index_dimensions;
    v.fault = fault;
    std::uniform_int_distribution<int> extent(2, 6);
    v.size[0] = extent(random);
    v.size[1] = extent(random);
    // Volumes of one slice among them.
    v.size[2] = index_dimensions == 3 ? std::uniform_int_distribution<int>(1, 4)(random) : 1;
    point3 columns[3];
    // Drawn even when `turn` leaves it unused, so this step takes the same draws for each kind of
    // turn.
    const double style = std::uniform_real_distribution<double>(0, 1)(random);
    if (turn == drawn_turn::aligned) {
        columns[0] = {1, 0, 0}, columns[1] = {0, 1, 0}, columns[2] = {0, 0, 1};
    } else if (turn == drawn_turn::planar) {
        const double angle = std::uniform_real_distribution<double>(-M_PI, M_PI)(random);
        columns[0] = {std::cos(angle), std::sin(angle), 0};
        columns[1] = {-std::sin(angle), std::cos(angle), 0};
        columns[2] = {0, 0, 1};
    } else if (style < 0.25) {
        draw_aligned_turn(random, columns);
    } else {
        draw_rotation(random, columns);
    }
    // A reflection: one axis turned over.
    if (turn != drawn_turn::aligned && std::bernoulli_distribution(0.5)(random)) {
        // A planar volume flips only its first two axes, so its third stays (0,0,1).
        const int flip = std::uniform_int_distribution<int>(0, turn == drawn_turn::planar ? 1 : 2)(random);
        columns[flip] = scaled(-1, columns[flip]);
    }
    std::uniform_real_distribution<double> spacing(0.2, 3.0), place(-200, 200);
    for (int a = 0; a < 3; ++a)
        v.axes[a] = scaled(spacing(random), columns[a]);
    // Braces evaluate left to right, which fixes the order of the x, y and z draws.
    v.origin = {place(random), place(random), turn == drawn_turn::planar ? 0.0 : place(random)};
    // This comes after the scaling, because the sheared and parallel faults keep the drawn
    // lengths.
    apply_fault(random, v);
    std::uniform_int_distribution<int> value(-3000, 3000);
    v.values.resize(std::size_t(v.count()));
    for (std::int16_t& s : v.values)
        s = std::int16_t(value(random));
    return v;
}

std::string number_text(double v)
{
    // Handled apart because printf may write NaN with a sign or in another spelling.
    if (std::isnan(v))
        return "nan";
    char text[40];
    // 17 significant digits let a double be read back exactly.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// `count` may be at most 3. For (1,2,3) with count 2 and extra {5} the result is "(1,2,5)".
std::string vector_text(const point3& v, int count, const std::vector<double>& extra)
{
    const double xyz[3] = {v.x, v.y, v.z};
    std::string text = "(";
    for (int k = 0; k < count; ++k)
        text += (k ? "," : "") + number_text(xyz[k]);
    for (double e : extra)
        text += "," + number_text(e);
    return text + ")";
}

void write_drawn_values(const std::string& path, const drawn_volume& volume, int offset)
{
    std::ofstream out(path, std::ios::binary);
    for (std::int16_t s : volume.values) {
        // The sum is made in int so that an offset of 32768 fits: -3000 becomes 29768, written low
        // byte first as 48 74.
        const int v = s + offset;
        const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        out.write(bytes, 2);
    }
}
