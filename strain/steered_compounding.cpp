/*
 * Turns a steered frame into an 8-bit image by summing one contribution per pixel from each
 * steering angle, or from each pair of opposite angles for strain, and dividing at the end. Both
 * sweeps share a 16-bit accumulator whose low four bits count contributions and whose upper twelve
 * hold the sum of values, so one addition updates both. filter_sweep_rf takes the settings,
 * derives the geometry, runs one sweep and lets average_into unpack the cells. The include flags
 * are process-wide state that the sweeps consult angle by angle.
 */
#include "strain/steered_compounding.h"

#include "resources/resource_record.h"
#include "strain/elastography.h"
#include "strain/probe_definition.h"
#include "strain/rf_sample_values.h"

#include <wx/log.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace rf_utility {

namespace {

// A sixteenth contribution would carry out of the four count bits into the sum. With values up to
// 255, fifteen contributions reach 15 * (255 * 16 + 1) = 61215, which still fits 16 bits.
constexpr int angle_slots = 15;  // the accumulator counts at most 15 contributions

std::array<bool, 16>& include_flags()
{
    // Built on first use, so the flags are valid even when called during static initialisation
    // elsewhere.
    static std::array<bool, 16> flags = [] {
        std::array<bool, 16> all{};
        all.fill(true);
        return all;
    }();
    return flags;
}

// Running out of memory ends the process, so callers need no failure path; the message names
// filter_sweep_rf whichever helper asked.
template <typename T>
std::vector<T> allocate_or_exit(std::size_t values, const char* what)
{
    try {
        return std::vector<T>(values, T{});
    } catch (const std::bad_alloc&) {
        wxLogError("rf_utility::filter_sweep_rf: %s", what);
        std::exit(1);
    }
}

// What every angle shares: the frame's layout and the lay-down geometry.
struct sweep_geometry {
    long nv = 0;               // lateral positions
    double spacing = 0;        // cm per sample
    double ppv = 0;            // display pixels per lateral position
    double shift = 0;          // lateral reach in pixels of the table's first angle
    long first = 0, end = 0;   // angle indices in use
};

bool make_sweep_geometry(const probe_definition& probe, const probe_rate_block& block, const rf_conversion_settings& s,
                         sweep_geometry& g)
{
    const long angles = static_cast<long>(probe.steering_angles.size());
    // Guarantees that each angle index in use, and index 0 read below, lies inside the steering
    // table; both sweeps then index it unchecked.
    if (s.focii < 1 || s.focus < 0 || s.focus + s.focii > angles)
        return false;
    // Vectors left over after the last complete group of angles are dropped: 130 vectors at 4
    // angles give 32 positions.
    g.nv = s.vectors / s.focii;
    g.spacing = sample_spacing_cm(block.sample_rate);
    g.ppv = probe.vector_scale / s.rf_scale;
    // Depth in cm times the tangent gives the sideways reach, which rf_scale turns into pixels; a
    // first angle that leans the other way gives 0.
    g.shift = std::max(0.0, std::tan(probe.steering_angles[0]) * (static_cast<double>(s.samples) * g.spacing) / s.rf_scale);
    g.first = s.focus;
    g.end = std::min<long>(s.focus + s.focii, angle_slots);
    return g.nv >= 1;
}

// Angle indices count from the table's start but the frame begins at s.focus. With focus 2 and
// focii 3, angle 3 at position 4 is vector (3 - 2) + 4 * 3 = 13.
const std::int16_t* angle_vector(const std::int16_t* rf, const rf_conversion_settings& s, long a, long v)
{
    return rf + ((a - s.focus) + v * s.focii) * s.samples;
}

// One angle's B-scan, RES_BUF_HEIGHT rows by lateral position.
void angle_bscan(const std::int16_t* rf, const rf_demodulator& demodulator, const log_compressor& compress,
                 const rf_conversion_settings& s, const sweep_geometry& g, long a, double angle,
                 std::vector<std::int16_t>& out)
{
    // Samples per display row. A slanted beam travels 1 / cos(angle) further to reach the same
    // depth, so its rows step through more samples.
    const double k = s.rf_scale / (std::cos(angle) * g.spacing);
    for (long y = 0; y < s.height; ++y) {
        const long sample = sample_of_row(s.y_pos + y, k, s.sample_offset);
        for (long v = 0; v < g.nv; ++v) {
            int value = 0;
            // Rows outside the demodulator's usable samples are written as 0 rather than skipped,
            // so the caller can reuse one buffer for all angles without clearing it.
            if (demodulator.usable(sample)) {
                std::int32_t i = 0, q = 0;
                demodulator.demodulate(angle_vector(rf, s, a, v), sample, i, q);
                value = compress(static_cast<std::int64_t>(i) * i + static_cast<std::int64_t>(q) * q);
            }
            out[static_cast<std::size_t>(y * g.nv + v)] = static_cast<std::int16_t>(value);
        }
    }
}

// Fills the pixels between neighbouring beams by linear interpolation, row by row. Each pair of
// beams ends at the column where the next begins, so an angle adds at most one contribution to a
// pixel.
void lay_down(const std::vector<std::int16_t>& values, const rf_conversion_settings& s, const sweep_geometry& g,
              double angle, std::vector<std::uint16_t>& sum)
{
    const double slope = std::tan(angle);
    for (long y = 0; y < s.height; ++y) {
        double left = static_cast<double>(s.vector_offset) * g.ppv + g.shift - static_cast<double>(s.x_pos) -
                      slope * static_cast<double>(s.y_pos + y);
        const std::int16_t* row = values.data() + y * g.nv;
        for (long v = 1; v < g.nv; ++v) {
            const double right = left + g.ppv;
            const long first = first_column_from(left, s.width);
            const long end = std::min(first_column_from(right, s.width), s.width - 1);
            for (long c = first; c < end; ++c) {
                const int w = static_cast<int>((static_cast<double>(c) - left) / (right - left) * 256);
                // The blend is scaled by 256, so shifting by 4 leaves the value already in the
                // sum's position, and the mask clears the fraction from the count bits. Values 100
                // and 200 with w = 64 give 32000, then 2000 = 125 * 16, and 1 for the count.
                const int contribution = (((row[v - 1] * (256 - w) + row[v] * w) >> 4) & 0x0FF0) + 1;
                std::uint16_t& cell = sum[static_cast<std::size_t>(y * s.width + c)];
                cell = static_cast<std::uint16_t>(cell + contribution);
            }
            left = right;
        }
    }
}

// Contributions 100 and 51 are held as 151 * 16 + 2 and average to 75. With at_least_one, a
// covered pixel never falls to 0, which keeps it distinct from one no beam reached; strain values
// start at 1 and need no such lift.
void average_into(const std::vector<std::uint16_t>& sum, std::uint8_t* image, bool at_least_one)
{
    for (std::size_t i = 0; i < sum.size(); ++i) {
        const int count = sum[i] & 15;
        const int value = count ? (sum[i] >> 4) / count : 0;
        image[i] = static_cast<std::uint8_t>(count && at_least_one ? std::max(1, value) : value);
    }
}

void bscan_sweep(const std::int16_t* rf, const probe_definition& probe, const probe_rate_block& block,
                 const rf_conversion_settings& s, const sweep_geometry& g, std::vector<std::uint16_t>& sum)
{
    // The compounding choice names no filter here; filter 1 serves, as for the strain estimators.
    const long filter = s.filter == probe.filters ? 1 : s.filter;
    const filter_set filters = filters_to_run(probe, block, filter);
    // Unless exactly one filter results, nothing is accumulated and the image comes out all 0.
    if (filters.count() != 1)
        return;
    const rf_demodulator demodulator(block, filters.first, s.samples);
    const log_compressor compress(s);
    std::vector<std::int16_t> values =
        allocate_or_exit<std::int16_t>(static_cast<std::size_t>(s.height * g.nv), "Couldn't malloc space for envelope.");
    for (long a = g.first; a < g.end; ++a) {
        if (!angle_included(static_cast<int>(a)))
            continue;
        const double angle = probe.steering_angles[static_cast<std::size_t>(a)];
        angle_bscan(rf, demodulator, compress, s, g, a, angle, values);
        lay_down(values, s, g, angle, sum);
    }
}

// The opposite of angle a among the angles in use (include flags aside), or -1.
long opposite_angle(const probe_definition& probe, const rf_conversion_settings& s, long a)
{
    // The match is exact floating-point equality, so the table must hold precisely mirrored
    // angles. Angle 0 would match itself; strain_sweep asks only for positive angles.
    for (long b = s.focus; b < s.focus + s.focii; ++b)
        if (probe.steering_angles[static_cast<std::size_t>(b)] == -probe.steering_angles[static_cast<std::size_t>(a)])
            return b;
    return -1;
}

// Interpolates between lateral positions at row y: p = 2.25 takes three quarters of position 2 and
// one quarter of position 3. The caller keeps p within 0 and nv - 1, as a negative p would index
// before the grid.
float strain_at(const std::vector<float>& column_major, long rows, long nv, double p, long y)
{
    const long i = static_cast<long>(std::floor(p));
    const double t = p - static_cast<double>(i);
    const float a = column_major[static_cast<std::size_t>(i * rows + y)];
    const float b = column_major[static_cast<std::size_t>(std::min(i + 1, nv - 1) * rows + y)];
    return static_cast<float>(a + (b - a) * t);
}

// Maps a combined strain to 1..80. With range 2, a zero strain_diff_offset and a display other
// than 1, 0.5 gives 20 / 2 + 40 = 50. The (value + 80) / 2 branch instead folds -80..80 into
// 0..80.
int strain_display_value(double combined)
{
    const double range = res->strain_norm_range->read();
    const long display = res->rf_strain_display->read();
    double value = combined * 40;
    if (display == 1)
        value += (range - M_PI) * 40;
    value /= range;
    if (res->strain_diff_offset->read() == 0)
        value += 40;
    else if (display != 1 && res->strain_normalise->read() == 10)
        value = (value + 80) / 2;
    // Written as a negation so that NaN also ends at 1 instead of reaching the integer conversion.
    if (!(value >= 1))
        return 1;
    return value > 80 ? 80 : static_cast<int>(value);
}

void strain_sweep(const std::int16_t* rf, const probe_definition& probe, const rf_conversion_settings& s,
                  const sweep_geometry& g, std::vector<std::uint16_t>& sum)
{
    const std::size_t cells = static_cast<std::size_t>(s.height * g.nv);
    // generate_elastogram is handed this picture, but the sweep reads only the strain grids.
    std::vector<std::uint16_t> picture = allocate_or_exit<std::uint16_t>(cells, "Couldn't malloc space for envelope.");
    std::vector<float> first = allocate_or_exit<float>(cells, "Couldn't malloc space for envelope.");
    std::vector<float> second = allocate_or_exit<float>(cells, "Couldn't malloc space for envelope.");
    // This setting chooses lateral over axial strain here; no log compression takes place.
    const bool lateral = res->strain_logcompress->read();
    for (long a = g.first; a < g.end; ++a) {
        const double angle = probe.steering_angles[static_cast<std::size_t>(a)];
        // Starting only from the positive angle handles each opposite pair once. Only that angle's
        // include flag counts: its partner is used even when switched off.
        const long b = angle > 0 && angle_included(static_cast<int>(a)) ? opposite_angle(probe, s, a) : -1;
        if (b < 0)
            continue;
        const float k = static_cast<float>(s.rf_scale / (std::cos(angle) * g.spacing));
        for (auto [index, out] : {std::pair{a, &first}, std::pair{b, &second}})
            elastography::generate_elastogram(static_cast<int>(s.samples), static_cast<int>(g.nv), rf,
                                              static_cast<int>(s.height), picture.data(), static_cast<int>(s.y_pos),
                                              k, static_cast<int>(s.sample_offset), 0, 0, 0, 0,
                                              static_cast<int>(index), 0, out->data(), nullptr, nullptr);
        const double slope = std::tan(angle);
        for (long y = 0; y < s.height; ++y) {
            for (long x = 0; x < s.width; ++x) {
                const double base = static_cast<double>(s.vector_offset) + (static_cast<double>(x) - g.shift);
                const double d = static_cast<double>(y) * slope;
                const double p1 = (base + d) / g.ppv - static_cast<double>(s.x_pos);
                const double p2 = (base - d) / g.ppv - static_cast<double>(s.x_pos);
                const double end = static_cast<double>(g.nv - 1);
                // Both beams must cover the pixel, since one strain alone cannot be split into
                // axial and lateral parts. The negated test also rejects NaN positions before they
                // become indices.
                if (!(p1 >= 0 && p1 < end && p2 >= 0 && p2 < end))
                    continue;
                const float s1 = strain_at(first, s.height, g.nv, p1, y);
                const float s2 = strain_at(second, s.height, g.nv, p2, y);
                // Taking each beam's strain as axial * cos plus or minus lateral * sin, the sum
                // cancels the lateral part and the difference the axial one. Strains 0.3 and 0.5
                // at 30 degrees give 0.2 / 0.5 = 0.4 laterally.
                const double combined = lateral ? (s2 - s1) / std::sin(angle) : (s1 + s2) / std::cos(angle);
                std::uint16_t& cell = sum[static_cast<std::size_t>(y * s.width + x)];
                cell = static_cast<std::uint16_t>(cell + strain_display_value(combined) * 16 + 1);
            }
        }
    }
}

}  // namespace

bool angle_included(int index)
{
    // The range test must come first, because a negative index cast to size_t would become huge.
    return index >= 0 && index < 16 && include_flags()[static_cast<std::size_t>(index)];
}

void set_angle_included(int index, bool included)
{
    if (index >= 0 && index < 16)
        include_flags()[static_cast<std::size_t>(index)] = included;
}

void filter_sweep_rf(const std::int16_t* rf, std::uint8_t* image, bool bscan_only)
{
    const rf_conversion_settings s = current_rf_conversion_settings();
    const std::size_t pixels = static_cast<std::size_t>(s.width * s.height);
    std::vector<std::uint16_t> sum = allocate_or_exit<std::uint16_t>(pixels, "Couldn't malloc space for envelope sum.");
    const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(s.rate_index));
    sweep_geometry g;
    const bool strain = !bscan_only && s.display == 3;
    // Without a rate block or a valid geometry the sum stays zero, and average_into still writes
    // all width * height bytes, so the caller gets a blank image rather than stale pixels.
    if (block && make_sweep_geometry(rf_probe, *block, s, g)) {
        if (strain)
            strain_sweep(rf, rf_probe, s, g, sum);
        else
            bscan_sweep(rf, rf_probe, *block, s, g, sum);
    }
    average_into(sum, image, !strain);
}

}  // namespace rf_utility
