/*
 * Converts raw RF frames into 8-bit display images, choosing the path from the display mode and
 * the current probe. The common path demodulates each vector at each display row into an
 * intermediate vector image, may blend that with the history of earlier frames, and then maps it
 * to pixels for a linear or a curved probe. Strain frames and steered sweeps are handed to other
 * converters. The shared state is rf_probe and a single persistence history, which each conversion
 * may read and change.
 */
#include "strain/rf_conversion.h"

#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "strain/probe_definition.h"
#include "strain/rf_complex_filter.h"
#include "strain/rf_sample_values.h"
#include "strain/rf_strain_conversion.h"
#include "strain/steered_compounding.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace rf_utility {

namespace {

// A vector image beyond this many values is a damaged setting, not a frame.
constexpr long long most_vector_image_values = 1LL << 26;
constexpr double full_circle_half_field = 2.9452431;  // 15 pi / 16

// The running average of earlier B-scans, with what is needed to tell whether the next frame
// continues it. A last_index of -2 means no frame yet, distinct from the -1 stored for a frame
// that is not in the frame buffer.
struct persistence_history {
    std::vector<std::int16_t> values;
    std::int32_t stamp = -1;
    long rows = 0, vectors = 0;
    long last_index = -2;
};
persistence_history history;

// Where the frame's vector image lands and how it is laid out.
struct conversion_geometry {
    long rows = 0, n = 0;          // vector image rows and columns (RES_RF_VECTORS)
    double k = 0;                  // samples per display row
    float ppv = 0;                 // display pixels per vector
    bool curved = false;
    double half_field = 0, apex_row = 0;
};

// Returns zeroed values, which fill_vector_image needs when it sums filters and which the history
// reads as "nothing yet". Running out of memory ends the program, so callers have no failure to
// handle.
std::vector<std::int16_t> allocate_vector_image(std::size_t values)
{
    try {
        return std::vector<std::int16_t>(values, 0);
    } catch (const std::bad_alloc&) {
        wxLogError("rf_utility::filter_rf: Couldn't malloc space for envelope sum.");
        std::exit(1);
    }
}

// False when the probe and settings make no picture (the caller shows the checkerboard).
bool make_geometry(const probe_definition& probe, const probe_rate_block& block, const rf_conversion_settings& s,
                   conversion_geometry& g)
{
    if (!usable_geometry(probe, block, s.rf_scale))
        return false;
    g.n = s.vectors;
    // The height of a display row divided by the sample spacing: 0.01 cm against 0.001 cm gives 10
    // samples per row. In the same way a vector scale of 0.03 at that row height gives 3 pixels
    // per vector.
    g.k = s.rf_scale / sample_spacing_cm(block.sample_rate);
    g.ppv = static_cast<float>(probe.vector_scale / s.rf_scale);
    g.curved = probe.radius > 0;
    g.rows = s.height;
    if (g.curved) {
        // The angles below come from the probe's own vector count, while the data is indexed by
        // the setting's, so the two must agree.
        if (probe.vectors != s.vectors)
            return false;
        // Half of the angle the vectors span, in radians: a vector scale of 0.04, radius 1 and 100
        // vectors give 0.02 * 50 = 1.
        g.half_field = (probe.vector_scale / (2 * probe.radius)) * probe.vectors * 0.5;
        // The display row of the centre of the probe's circle. From a half field of 90 degrees the
        // centre sits at mid-height; below that it lies above the picture, so that the outermost
        // vectors start at row -y_pos. With a half field of 1, a radius of 100 rows and y_pos 0 it
        // is about -54.
        g.apex_row = g.half_field >= M_PI / 2 ? s.height * 0.5 - static_cast<double>(s.y_pos)
                                              : -std::cos(g.half_field) * probe.radius / s.rf_scale -
                                                    static_cast<double>(s.y_pos);
        // Tested before the cast to long, which is undefined for a value out of its range.
        if (!std::isfinite(g.apex_row) || g.apex_row < -static_cast<double>(most_vector_image_values))
            return false;
        // A centre above the display adds rows: height 400 and apex -54 give 454.
        g.rows = s.height - static_cast<long>(g.apex_row);
    }
    // The product is taken in 64 bits because long can be 32 bits wide, and an overflow could slip
    // past the limit.
    return g.rows >= 1 && g.n >= 1 && std::isfinite(g.k) && g.k > 0 &&
           static_cast<long long>(g.rows) * g.n <= most_vector_image_values;
}

// Identifies a frame by the address of its RF data, not by its contents. The result is -1 when no
// frame has that address or there is no buffer.
long frame_buffer_index(const std::int16_t* rf, long frames)
{
    if (!frame_buffer)
        return -1;
    for (long i = 0; i < frames; ++i)
        if (frame_buffer->imagecp(static_cast<std::int32_t>(i)).rf() == rf)
            return i;
    return -1;
}

// The history weight for this frame (0: no persistence), the history made ready for it.
// Only B-scans persist.
int prepare_persistence(const std::int16_t* rf, long mode, const rf_conversion_settings& s,
                        const conversion_geometry& g)
{
    if (mode != 1 || s.persist <= 1) {
        history.last_index = -2;
        return 0;
    }
    // The history must have as many values as the new vector image, because blend_persistence
    // walks both with one index.
    const std::size_t size = static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.n);
    if (history.values.size() != size)
        history.values = allocate_vector_image(size);
    const long index = frame_buffer_index(rf, s.frames);
    const long step = index - history.last_index;
    // The average goes on only under unchanged settings and for a frame that follows the last one,
    // directly or one volume later. After frame 7 with 10 frames per volume, frames 8 and 17
    // continue it, while 7 again or 6 starts afresh. A frame from outside the buffer has no place
    // in that order and is accepted.
    const bool continues = history.stamp == s.stamp && (index == -1 || step == 1 || step == s.frames_in_volume);
    if (!continues)
        std::fill(history.values.begin(), history.values.end(), std::int16_t{0});
    history.stamp = s.stamp;
    history.rows = g.rows;
    history.vectors = g.n;
    history.last_index = index;
    return persistence_history_weight(s.persist);
}

// Mixes old and new in 256ths and stores the result both for display and as the next history. With
// a = 94, an old 100 and a new 50 give (9400 + 8100) >> 8 = 68.
void blend_persistence(std::vector<std::int16_t>& values, int a)
{
    const int b = 256 - a;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int16_t& h = history.values[i];
        // Zero stands for no history, so the new value is taken whole; blending with it would
        // darken the first frame.
        if (h <= 0) {
            h = values[i];
            continue;
        }
        values[i] = static_cast<std::int16_t>((h * a + values[i] * b) >> 8);
        h = values[i];
    }
}

// Maps the angle to 40 levels per radian, about 251 for a full turn, and lifts 0 to 1. An angle of
// 0 gives 125.
std::uint8_t phase_level(std::int32_t i, std::int32_t q)
{
    const int c = static_cast<int>((std::atan2(static_cast<double>(q), static_cast<double>(i)) + M_PI) * 40);
    return static_cast<std::uint8_t>(std::clamp(c, 1, 255));
}

// Steps 8-10: demodulated B-scan or phase values of every vector at every row.
void fill_vector_image(const std::int16_t* rf, const probe_rate_block& block,
                       const rf_conversion_settings& s, const conversion_geometry& g, filter_set filters, long mode,
                       std::vector<std::int16_t>& out)
{
    const log_compressor compress(s);
    std::vector<long> row_sample(static_cast<std::size_t>(g.rows));
    // The sample for a row is the same for all vectors and filters, so it is worked out once.
    for (long r = 0; r < g.rows; ++r)
        row_sample[static_cast<std::size_t>(r)] = sample_of_row(s.y_pos + r, g.k, s.sample_offset);
    for (int f = filters.first; f < filters.end; ++f) {
        const rf_demodulator demodulator(block, f, s.samples);
        bool have_reference = false;
        int reference = 0;
        for (long v = 0; v < g.n; ++v) {
            const std::int16_t* vector = rf + v * s.samples;
            for (long r = 0; r < g.rows; ++r) {
                const long sample = row_sample[static_cast<std::size_t>(r)];
                int value = 0;
                if (demodulator.usable(sample)) {
                    std::int32_t i = 0, q = 0;
                    demodulator.demodulate(vector, sample, i, q);
                    if (mode == 2) {
                        const int c = phase_level(i, q);
                        // The first usable sample of each filter's pass becomes phase zero, and
                        // later phases are measured from it modulo 251. With reference 200, a
                        // level of 10 gives 10 + 251 - 200 = 61.
                        if (!have_reference) {
                            have_reference = true;
                            reference = c;
                        }
                        value = c >= reference ? c - reference : c + 251 - reference;
                    } else {
                        value = compress(static_cast<std::int64_t>(i) * i + static_cast<std::int64_t>(q) * q);
                    }
                }
                std::int16_t& cell = out[static_cast<std::size_t>(r * g.n + v)];
                cell = static_cast<std::int16_t>(filters.compounding ? cell + value : value);
            }
        }
    }
    // When compounding, the loop above adds the filters' values into each cell; this turns the
    // sums into means.
    if (filters.compounding)
        for (std::int16_t& cell : out)
            cell = static_cast<std::int16_t>(cell / filters.count());
}

void smooth_axially(std::vector<std::int16_t>& values, long rows, long n)
{
    // A copy of the column, so that each row is smoothed from its original neighbours and not from
    // a value already replaced. The weights are 1, 4, 1 over 6: 10, 40, 10 gives 30. The first and
    // last rows stand in for their missing neighbour.
    std::vector<int> column(static_cast<std::size_t>(rows));
    for (long v = 0; v < n; ++v) {
        for (long r = 0; r < rows; ++r)
            column[static_cast<std::size_t>(r)] = values[static_cast<std::size_t>(r * n + v)];
        for (long r = 0; r < rows; ++r) {
            const int above = column[static_cast<std::size_t>(r > 0 ? r - 1 : r)];
            const int below = column[static_cast<std::size_t>(r + 1 < rows ? r + 1 : r)];
            values[static_cast<std::size_t>(r * n + v)] =
                static_cast<std::int16_t>((above + 4 * column[static_cast<std::size_t>(r)] + below) / 6);
        }
    }
}

std::uint8_t clamp_grey(float value)
{
    // Written as a negated test so that NaN also ends up as 1. The lowest grey is 1, which keeps
    // image pixels apart from the 0 that marks the area outside the picture.
    if (!(value >= 1.0f))
        return 1;
    return value > 255.0f ? 255 : static_cast<std::uint8_t>(value);
}

struct spline_weights {
    float w[4];
};

// The uniform cubic B-spline's weights times 6: the sum is divided once, so that equal
// neighbours come out exactly.
spline_weights cubic_spline(float t)
{
    // At t = 0 the weights are 1, 4, 1, 0, and at t = 0.5 they are 0.125, 2.875, 2.875, 0.125. The
    // caller has to divide the sum by 6.
    return {{((3 - t) * t - 3) * t + 1, (3 * t - 6) * t * t + 4, ((3 - 3 * t) * t + 3) * t + 1, t * t * t}};
}

// The blend of two neighbouring values with an 8-bit weight, as the mode wants it.
std::uint8_t blend_values(long mode, int a, int b, int w)
{
    // w is the share of b in 256ths: a = 10, b = 20 and w = 64 give 12.
    const int u = (a * (256 - w) + b * w) >> 8;
    if (mode == 2 && std::abs(a - b) > 125)
        return static_cast<std::uint8_t>(u < 126 ? u + 126 : u - 126);
    return static_cast<std::uint8_t>(u);
}

void convert_linear_bscan(const std::vector<std::int16_t>& values, const rf_conversion_settings& s,
                          const conversion_geometry& g, std::uint8_t* image)
{
    const long n = g.n;
    const long rows = std::min(g.rows, s.height);
    for (long x = 0; x < s.width; ++x) {
        // Goes backwards from the display column to a fractional vector position. Columns to the
        // left of the first vector or beyond the last are skipped and keep the 0 that convert
        // wrote.
        const float p = static_cast<float>(s.x_pos + x) / g.ppv - static_cast<float>(s.vector_offset);
        if (!(p >= 0) || p > static_cast<float>(n - 1))
            continue;
        const long i = static_cast<long>(std::floor(p));
        const spline_weights sw = cubic_spline(p - static_cast<float>(i));
        long columns[4];
        // Four neighbours from i - 1 to i + 2, with those past an edge replaced by the edge
        // vector: i = 0 uses 0, 0, 1, 2.
        for (int j = 0; j < 4; ++j)
            columns[j] = std::clamp(i - 1 + j, 0L, n - 1);
        for (long y = 0; y < rows; ++y) {
            const std::int16_t* row = values.data() + y * n;
            float sum = 0;
            for (int j = 0; j < 4; ++j)
                sum += sw.w[j] * static_cast<float>(row[columns[j]]);
            image[y * s.width + x] = clamp_grey(sum / 6);
        }
    }
}

void convert_linear_blend(const std::vector<std::int16_t>& values, const rf_conversion_settings& s,
                          const conversion_geometry& g, long mode, std::uint8_t* image)
{
    const long rows = std::min(g.rows, s.height);
    double left = static_cast<double>(s.vector_offset) * g.ppv - static_cast<double>(s.x_pos);
    // Works forwards instead: each pair of neighbouring vectors fills the display columns lying
    // between them.
    for (long v = 1; v < g.n; ++v) {
        const double right = static_cast<double>(s.vector_offset + v) * g.ppv - static_cast<double>(s.x_pos);
        const long first = first_column_from(left, s.width);
        const long last = first_column_from(std::floor(right) + 1, s.width) - 1;
        for (long c = first; c <= last; ++c) {
            // Grows from 0 at the left vector towards 256 at the right one: with edges 10 and 14,
            // column 11 gets 64.
            const int w = static_cast<int>((c - left) / (right - left) * 256);
            for (long y = 0; y < rows; ++y)
                image[y * s.width + c] = blend_values(mode, values[static_cast<std::size_t>(y * g.n + v - 1)],
                                                      values[static_cast<std::size_t>(y * g.n + v)], w);
        }
        left = right;
    }
}

long wrapped(long index, long n)
{
    // The remainder keeps the sign of the index in C++, so -1 with n = 100 first gives -1 and is
    // then moved to 99.
    const long m = index % n;
    return m < 0 ? m + n : m;
}

void convert_curved(const std::vector<std::int16_t>& values, const probe_definition& probe,
                    const rf_conversion_settings& s, const conversion_geometry& g, long mode, std::uint8_t* image)
{
    const long n = g.n;
    const double big_n = probe.vectors;
    // A half field above 168.75 degrees is treated as a closed circle, where the last vector and
    // the first are neighbours and no column lies outside.
    const bool full = g.half_field > full_circle_half_field;
    const double rp = probe.radius / s.rf_scale;
    // Limits the depth to less than rows - 1, so that a pixel has data below it.
    const double outer = static_cast<double>(g.rows) + rp - 1;
    const double start_angle = std::fmod(probe.start_angle, 360.0) * M_PI / 180;  // a turn more or less is the same
    const auto value = [&](long row, long column) { return static_cast<int>(values[static_cast<std::size_t>(row * n + column)]); };
    for (long j = 0; j < s.height; ++j) {
        for (long i = 0; i < s.width; ++i) {
            const double dx = static_cast<double>(i) - (s.width * 0.5 - static_cast<double>(s.x_pos));
            const double dy = static_cast<double>(j) - g.apex_row;
            const double d2 = dx * dx + dy * dy;
            if (d2 < rp * rp || d2 >= outer * outer)
                continue;
            // With dx as the first argument the angle is 0 straight down and grows to the right.
            const float theta = std::atan2(static_cast<float>(dx), static_cast<float>(dy));
            // Turns the angle into a fractional vector number around the middle one. For a sector,
            // theta equal to half_field lands at big_n, the far edge. A full circle counts the
            // other way round and is turned by the start angle.
            double col = full ? big_n / 2 - 2 * (theta + start_angle) * probe.radius / probe.vector_scale
                              : 2 * theta * probe.radius / probe.vector_scale + big_n / 2;
            if (!full && (col < 0 || col >= big_n - 1))
                continue;
            // The face itself may round a little inside the radius.
            const double depth = std::max(0.0, std::sqrt(static_cast<float>(d2)) - rp);
            std::uint8_t& pixel = image[j * s.width + i];
            if (mode == 1) {
                const long ir = static_cast<long>(std::floor(depth));
                long ic = static_cast<long>(std::floor(col));
                const float t = static_cast<float>(col - static_cast<double>(ic));
                if (full)
                    ic = wrapped(ic, n);
                // The spline needs columns ic - 1 to ic + 2 and a row below. In a sector of 100
                // vectors, columns 1 to 97 have them, while columns 0 and 98 fall to the
                // two-column blend. A full circle wraps its columns and has no such edge.
                if ((full || (ic > 0 && ic <= n - 3)) && ir <= g.rows - 2) {
                    const int wr = static_cast<int>((depth - static_cast<double>(ir)) * 256);
                    const spline_weights sw = cubic_spline(t);
                    float sum = 0;
                    for (int c = 0; c < 4; ++c) {
                        const long column = full ? wrapped(ic - 1 + c, n) : ic - 1 + c;
                        // Blends the two rows first, in 256ths, and then applies the spline across
                        // the four columns.
                        sum += sw.w[c] *
                               static_cast<float>((value(ir + 1, column) * wr + value(ir, column) * (256 - wr)) >> 8);
                    }
                    pixel = clamp_grey(sum / 6);
                } else if (ir >= 0 && ir < g.rows && ic >= 0 && ic + 1 < n) {
                    pixel = blend_values(1, value(ir, ic), value(ir, ic + 1), static_cast<int>(t * 256));
                }
                continue;
            }
            if (full)
                col = std::fmod(std::fmod(col, big_n) + big_n, big_n);
            // Outside B-mode the nearest row is taken, and only the columns are blended.
            const long row = static_cast<long>(depth + 0.5);
            const long ic = std::min(static_cast<long>(std::floor(col)), n - 1);
            const long right = ic + 1 < n ? ic + 1 : (full ? 0 : ic);
            if (row < 0 || row >= g.rows || ic < 0)
                continue;
            pixel = blend_values(mode, value(row, ic), value(row, right),
                                 static_cast<int>((col - static_cast<double>(ic)) * 256));
        }
    }
}

void convert(const std::int16_t* rf, std::int32_t rf_size, std::uint8_t* image, std::int32_t image_size,
             long mode, const rf_conversion_settings& s)
{
    const long long pixels = static_cast<long long>(s.width) * s.height;
    // The sizes must match the settings exactly, since the loops below index by the settings
    // alone. On a mismatch the image is blanked. A null rf arrives here with size 0 and ends the
    // same way.
    if (s.samples < 1 || s.vectors < 1 || s.width < 1 || s.height < 1 ||
        rf_size != static_cast<long long>(s.samples) * s.vectors || image_size != pixels) {
        std::memset(image, 0, static_cast<std::size_t>(std::max(image_size, 0)));
        return;
    }
    const probe_rate_block* block = s.rate_index >= 0 ? rf_probe.rate_block(static_cast<int>(s.rate_index)) : nullptr;
    conversion_geometry g;
    const filter_set filters = block ? filters_to_run(rf_probe, *block, s.filter) : filter_set{};
    if (!block || filters.count() == 0 || !make_geometry(rf_probe, *block, s, g)) {
        fill_checkerboard(image, s.width, s.height);
        return;
    }
    // Strain frames go to their own converter and leave the history alone. A linear probe with
    // steering angles is the exception: its sweep converter handles this mode too.
    if (mode == 3 && !(rf_probe.has_steering_angles() && !g.curved)) {
        convert_strain_frame(rf, image, image_size);
        return;
    }
    const int history_weight = prepare_persistence(rf, mode, s, g);
    if (rf_probe.has_steering_angles() && !g.curved) {
        filter_sweep_rf(rf, image, mode != 3);
        return;
    }
    std::vector<std::int16_t> values =
        allocate_vector_image(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.n));
    fill_vector_image(rf, *block, s, g, filters, mode, values);
    if (history_weight > 0)
        blend_persistence(values, history_weight);
    // Comes after the blend, which has already saved its result. Smoothing earlier would put
    // smoothed values into the history and blur them again with each frame.
    if (mode == 1)
        smooth_axially(values, g.rows, g.n);
    // The mapping functions skip pixels outside the picture, so these have to be 0 beforehand.
    std::memset(image, 0, static_cast<std::size_t>(image_size));
    if (g.curved)
        convert_curved(values, rf_probe, s, g, mode, image);
    else if (mode == 1)
        convert_linear_bscan(values, s, g, image);
    else
        convert_linear_blend(values, s, g, mode, image);
}

}  // namespace

// Fills a cached image and does nothing when its stamp shows that it was made under the current
// settings. An existing image keeps its size, and convert blanks it if the display size has
// changed, so the caller has to reset the pointer to get a new allocation.
void filter_rf(const std::int16_t* rf, std::int32_t rf_size, std::unique_ptr<std::uint8_t[]>& image,
               std::int32_t& image_size, std::int32_t& stamp, bool bscan_only)
{
    rf_conversion_settings s = current_rf_conversion_settings();
    if (!image) {
        const long long pixels = std::max(0LL, static_cast<long long>(s.width) * s.height);
        image_size = static_cast<std::int32_t>(pixels);
        image = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max<long long>(pixels, 1)));
    } else if (stamp == s.stamp) {
        return;
    }
    stamp = s.stamp;
    convert(rf, rf ? rf_size : 0, image.get(), image_size, bscan_only ? 1 : s.display, s);
}

// Converts on each call, without a stamp check, into a buffer the caller owns.
void filter_rf_into(const std::int16_t* rf, std::int32_t rf_size, std::uint8_t* image, std::int32_t image_size,
                    bool bscan_only)
{
    if (!image)
        return;
    const rf_conversion_settings s = current_rf_conversion_settings();
    convert(rf, rf ? rf_size : 0, image, image_size, bscan_only ? 1 : s.display, s);
}

bool complex_filter_rf(const std::int16_t* rf, std::int16_t* out, int step, int first_vector, int first_sample,
                       int vector_count, int sample_count)
{
    const rf_conversion_settings s = current_rf_conversion_settings();
    const probe_rate_block* block = s.rate_index >= 0 ? rf_probe.rate_block(static_cast<int>(s.rate_index)) : nullptr;
    // Refuses a block whose taps check_blocks found incomplete.
    if (!block || !block->valid)
        return false;
    rf_frame_layout layout{static_cast<int>(s.samples), static_cast<int>(s.vectors), static_cast<int>(s.samples)};
    // The steering angles' vectors are interleaved, so one angle's vectors lie focii apart: 400
    // vectors with 4 focii give 100 vectors at a stride of 4 * samples. The start of rf decides
    // which angle is read.
    if (rf_probe.has_steering_angles()) {
        const long focii = std::max(1L, s.focii);
        layout.vectors = static_cast<int>(s.vectors / focii);
        layout.vector_stride = static_cast<int>(focii * s.samples);
    }
    // A setting equal to the filter count, such as 3 for filters 0 to 2, has no tap pair of its
    // own, so filter 1 is used.
    const int filter = s.filter == rf_probe.filters ? 1 : static_cast<int>(s.filter);
    return rf_utility::complex_filter_rf(rf, out, step, first_vector, first_sample, vector_count, sample_count, block,
                                         filter, layout);
}

int persistence_history_weight(long persist)
{
    if (persist <= 1)
        return 0;
    // Chosen so that a frame's share falls to about 5 percent after persist further frames:
    // persist 3 gives 256 * 0.368, cut to 94. The cap of 255 leaves the new frame at least 1/256.
    const double weight = 256 * std::pow(10.0, std::log10(0.05) / static_cast<double>(persist));
    return std::min(255, static_cast<int>(weight));
}

void free_persistence_history()
{
    // Assigning a fresh object releases the old buffer; the next persistent B-scan finds the size
    // different and allocates zeros.
    history = persistence_history{};
}

}  // namespace rf_utility
