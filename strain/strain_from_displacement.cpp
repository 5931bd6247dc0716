/*
 * Moves tracked displacement measurements onto a regular grid and turns the displacement there
 * into strain, for single images and for volumes. Resampling runs one grid direction at a time,
 * and each pass also carries the positions that a later pass interpolates against. The strain
 * functions then take a gradient, optionally a signal-to-noise image, and finally normalise,
 * overwriting the caller's arrays. Values and weights travel together throughout, and a weight of
 * 0 marks a point without a usable measurement. Points are stored with rows fastest, then columns,
 * then planes, so the strides used here depend on that order.
 */
#include "strain/strain_from_displacement.h"

#include "strain/difference_gradient.h"
#include "strain/least_squares_gradient.h"
#include "strain/strain_normalisation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One line of measurements with their positions, resampled onto targets k x step.
struct line_view {
    int count;
    int stride;              // elements between successive measurements
    const float* position;   // position of measurement i at position[i * position_stride]
    // Kept apart from stride because positions may be interleaved in pairs or triples while the
    // values beside them are contiguous.
    int position_stride;
    float at(int i) const { return position[static_cast<std::ptrdiff_t>(i) * position_stride]; }
};

// Values carried along with a measurement; absent ones are null.
constexpr int channel_count = 6;
// Slot 1 has to be the weight: resample_line reads it without a null test, and copy_element clears
// it. The other slots may come in any order, and slots left out of an initialiser are null.
// Wherever an input is given its output must be too.
struct channels {
    const float* in[channel_count];
    float* out[channel_count];
};

// Copies every channel of one measurement to one target. With zero_weight the values stay as a
// plausible filler, but the target no longer counts as measured.
void copy_element(const channels& ch, std::ptrdiff_t to, std::ptrdiff_t from, bool zero_weight)
{
    for (int k = 0; k < channel_count; ++k)
        if (ch.in[k])
            ch.out[k][to] = ch.in[k][from];
    // Has to follow the loop, which has just copied the source's own weight into this slot.
    if (zero_weight)
        ch.out[1][to] = 0;
}

// Walks targets and measurements together in one sweep, so the line costs linear time; this relies
// on positions that rise along the line and a positive step. Inputs and outputs must be separate
// buffers, because a measurement can still be read after the target with its index was written.
// With positions 0, 12, 20 and step 10, target 10 blends the first two at f = 10/12, and target 20
// lands on the third at f = 1.
void resample_line(const line_view& line, float step, const channels& ch, float floor)
{
    int i = 0;
    const int last = line.count - 1;
    for (int t = 0; t < line.count; ++t) {
        const float target = t * step;
        const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(t) * line.stride;
        // With rising targets this holds only before the first measurement, since i later advances
        // only onto positions below the target.
        if (line.at(i) > target) {
            copy_element(ch, to, static_cast<std::ptrdiff_t>(i) * line.stride, true);
            continue;
        }
        // Stops at the last measurement before the target, so that i and i + 1 bracket it. The
        // index is never reset, as later targets lie further along.
        while (i < last && line.at(i + 1) < target)
            ++i;
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(i) * line.stride;
        // There is no following measurement to blend with, so this one is repeated without weight.
        if (i == last) {
            copy_element(ch, to, first, true);
            continue;
        }
        const std::ptrdiff_t second = first + line.stride;
        const float span = line.at(i + 1) - line.at(i);
        // Coincident or out-of-order locations would give no finite fraction.
        const float f = span > 0 ? std::clamp((target - line.at(i)) / span, 0.0f, 1.0f) : 0.0f;
        // Both ends must exceed the floor, otherwise a poor value would leak into a good one. The
        // weight is a channel like the others, so it is interpolated by the same fraction.
        if (ch.in[1][first] > floor && ch.in[1][second] > floor) {
            for (int k = 0; k < channel_count; ++k)
                if (ch.in[k])
                    ch.out[k][to] = (1 - f) * ch.in[k][first] + f * ch.in[k][second];
        } else {
            // The chosen end keeps its own weight, even one at or below the floor. A tie at f =
            // 0.5, and the f = 0 of coincident positions, go to the first.
            copy_element(ch, to, f <= 0.5f ? first : second, false);
        }
    }
}

}  // namespace

bool measurements_need_resampling(int algorithm)
{
    // True for 1 and for 3 upwards; 2, 0 and negative values give false.
    return algorithm == 1 || algorithm >= 3;
}

// Two passes: the columns go from the caller's arrays into temporaries, the rows from there back
// into the caller's arrays. The location array itself is only read.
void resample_to_window_grid(const strain_grid& grid, float* axial, float* weight, const float* location,
                             float* lateral, float floor)
{
    const int count = grid.count();
    std::vector<float> value(count), weights(count), vectors(count), laterals(lateral ? count : 0);
    std::vector<float> vector_in(count);
    // The vector positions are pulled out of the pairs because a channel shares the stride of the
    // values.
    for (int i = 0; i < count; ++i)
        vector_in[i] = location[2 * i + 1];
    for (int c = 0; c < grid.n_cols; ++c) {
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(c) * grid.n_rows;
        const line_view column{grid.n_rows, 1, location + 2 * base, 2};
        // The vector positions are resampled along with the values, so that after this pass they
        // describe the points now sitting on regular rows.
        resample_line(column, static_cast<float>(grid.skip),
                      {{axial + base, weight + base, vector_in.data() + base, lateral ? lateral + base : nullptr},
                       {value.data() + base, weights.data() + base, vectors.data() + base,
                        lateral ? laterals.data() + base : nullptr}},
                      floor);
    }
    // Still needs real storage, since resample_line writes an output for every input it is given.
    std::vector<float> unused(count);  // the vector positions are not needed after this pass
    for (int r = 0; r < grid.n_rows; ++r) {
        // Neighbours in a row lie n_rows elements apart, for the values and for the resampled
        // vector positions alike.
        const line_view row{grid.n_cols, grid.n_rows, vectors.data() + r, grid.n_rows};
        resample_line(row, static_cast<float>(grid.lat),
                      {{value.data() + r, weights.data() + r, vectors.data() + r, lateral ? laterals.data() + r : nullptr},
                       {axial + r, weight + r, unused.data() + r, lateral ? lateral + r : nullptr}},
                      floor);
    }
}

// Each pass swaps source and destination between the caller's arrays and the temporaries. After
// three passes the result is in the temporaries, which is why it is copied back at the end.
void resample_to_volume_grid(const volume_tracking_grid& g, float* axial, float* weight, const float* location,
                             float* lateral, float* elevational, float floor)
{
    const auto count = static_cast<std::size_t>(g.count());
    const int plane_size = g.rows * g.cols;
    std::vector<float> a(count), w(count), vectors(count), frames(count), unused(count);
    std::vector<float> l(lateral ? count : 0), e(elevational ? count : 0);
    // These two keep an absent component null at every offset; adding an offset to a null pointer
    // would defeat the null tests in resample_line.
    auto maybe = [](std::vector<float>& v, std::size_t at) { return v.empty() ? nullptr : v.data() + at; };
    auto given = [](float* p, std::size_t at) { return p ? p + at : nullptr; };
    // vector_in carries the vector positions into the first pass and the frame positions out of the second.
    std::vector<float> vector_in(count), frame_in(count);
    for (std::size_t i = 0; i < count; ++i) {
        vector_in[i] = location[3 * i + 1];
        frame_in[i] = location[3 * i + 2];
    }
    // Axially, column by column in every plane.
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c) {
            // Start of column c in plane k: with 100 rows and 20 columns, column 3 of plane 1
            // starts at 100 * (3 + 20) = 2300.
            const std::size_t b = static_cast<std::size_t>(g.rows) * (c + static_cast<std::size_t>(g.cols) * k);
            resample_line({g.rows, 1, location + 3 * b, 3}, static_cast<float>(g.skip),
                          {{axial + b, weight + b, vector_in.data() + b, frame_in.data() + b, given(lateral, b),
                            given(elevational, b)},
                           {a.data() + b, w.data() + b, vectors.data() + b, frames.data() + b, maybe(l, b),
                            maybe(e, b)}},
                          floor);
        }
    // Laterally, row by row in every plane, back into the caller's grids.
    for (int k = 0; k < g.planes; ++k)
        for (int r = 0; r < g.rows; ++r) {
            const std::size_t b = r + static_cast<std::size_t>(plane_size) * k;
            // The vector positions serve as positions here but are no longer carried as a channel;
            // the frame positions are, for the pass across the planes.
            resample_line({g.cols, g.rows, vectors.data() + b, g.rows}, static_cast<float>(g.lat_step),
                          {{a.data() + b, w.data() + b, frames.data() + b, maybe(l, b), maybe(e, b)},
                           {axial + b, weight + b, vector_in.data() + b, given(lateral, b), given(elevational, b)}},
                          floor);
        }
    // Across the planes, along every row and column, with the frame positions the lateral pass left.
    for (int c = 0; c < g.cols; ++c)
        for (int r = 0; r < g.rows; ++r) {
            const std::size_t b = r + static_cast<std::size_t>(g.rows) * c;
            // The same point in the next plane is plane_size elements away. Neither vector nor
            // frame positions are needed any more, so only the measurements are carried.
            resample_line({g.planes, plane_size, vector_in.data() + b, plane_size}, static_cast<float>(g.el_step),
                          {{axial + b, weight + b, given(lateral, b), given(elevational, b)},
                           {a.data() + b, w.data() + b, maybe(l, b), maybe(e, b)}},
                          floor);
        }
    std::copy(a.begin(), a.end(), axial);
    std::copy(w.begin(), w.end(), weight);
    if (lateral)
        std::copy(l.begin(), l.end(), lateral);
    if (elevational)
        std::copy(e.begin(), e.end(), elevational);
}

namespace {

// Weighted mean of the values below the top sixth of the rows, divided by half the scanned height.
// Integer division decides both limits: 100 rows skip 16, and a height of 1 gives a half of 0,
// hence a result of 0.
float mean_displacement_slope(const volume_tracking_grid& g, const float* values, const float* weight,
                              int scanned_height)
{
    double sum_w = 0, sum_wx = 0;
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int r = g.rows / 6; r < g.rows; ++r) {
                const std::size_t i = r + std::size_t(g.rows) * (c + std::size_t(g.cols) * k);
                sum_w += weight[i];
                sum_wx += double(weight[i]) * values[i];
            }
    const int half = scanned_height / 2;
    return sum_w != 0 && half != 0 ? static_cast<float>(sum_wx / sum_w / half) : 0.0f;
}

// m / sigma over each point's 3 x 3 x 3 neighbourhood (cut to the grid) of the axial grid.
void volume_signal_to_noise(const volume_tracking_grid& g, const float* axial, const float* weight, float* snr)
{
    auto at = [&](int r, int c, int k) { return r + std::size_t(g.rows) * (c + std::size_t(g.cols) * k); };
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int r = 0; r < g.rows; ++r) {
                // Summed in double, because the variance below is a difference of two sums that
                // can be nearly equal.
                double sum = 0, squares = 0;
                int n = 0;
                for (int kk = std::max(0, k - 1); kk <= std::min(g.planes - 1, k + 1); ++kk)
                    for (int cc = std::max(0, c - 1); cc <= std::min(g.cols - 1, c + 1); ++cc)
                        for (int rr = std::max(0, r - 1); rr <= std::min(g.rows - 1, r + 1); ++rr) {
                            const double v = axial[at(rr, cc, kk)];
                            sum += v;
                            squares += v * v;
                            ++n;
                        }
                const double m = std::fabs(sum) / n;
                // Taking the absolute mean does not alter the variance, as it enters squared.
                // Values 1, 2, 3 give m = 2, variance (14 - 12) / 2 = 1 and a ratio of 2. In flat
                // areas rounding can push the difference to or below 0, which the test on the next
                // lines turns into a ratio of 0.
                const double variance = n > 1 ? (squares - m * m * n) / (n - 1) : 0.0;
                const std::size_t i = at(r, c, k);
                // Only the centre's weight is tested; the neighbours enter the sums whatever
                // theirs are.
                snr[i] = variance > 0 && weight[i] > 0 ? static_cast<float>(m / std::sqrt(variance)) : 0.0f;
            }
}

}  // namespace

// The result replaces the displacement in the array of the chosen component, with shear delivered
// in axial. The array for component 2 or 3 must therefore be given when that component is asked
// for.
float volume_displacement_to_strain(const volume_tracking_grid& g, const volume_gradient_settings& s, float* axial,
                                    float* lateral, float* elevational, float* weight, float* scratch, float* snr)
{
    const auto count = static_cast<std::size_t>(g.count());
    float* values = s.component == 2 ? lateral : s.component == 3 ? elevational : axial;
    // Displacement is wanted, so the values and weights stay untouched and the scratch and
    // signal-to-noise arrays are not filled.
    if (s.gradient_length == 0)
        return mean_displacement_slope(g, values, weight, s.scanned_height);
    const int D = s.gradient_length;
    float slope = 0, scale = s.axial_scale;
    float* shear = nullptr;
    if (s.component == 2 || s.component == 3) {
        // Axes count rows as 0, columns as 1 and planes as 2, so each displacement is
        // differentiated along its own direction.
        const int axis = s.component == 2 ? 1 : 2;
        scale = 1.0f / static_cast<float>(s.component == 2 ? std::max(1, g.lat_step) : std::max(1, g.el_step));
        slope = ls_gradient_3d(values, g.rows, g.cols, g.planes, D, s.lateral_half, s.elevational_half, axis, 0.0f,
                               false, weight);
    } else {
        // Shear needs a second gradient of the same displacement, so values and weights are saved
        // before the axial gradient replaces them: values in the first count floats of scratch,
        // weights in the second.
        if (s.component == 1) {
            shear = scratch;
            std::copy(axial, axial + count, shear);
            std::copy(weight, weight + count, scratch + count);
        }
        slope = D == 1 ? difference_gradient_3d(axial, g.rows, g.cols, g.planes, weight)
                       : ls_gradient_3d(axial, g.rows, g.cols, g.planes, D, s.lateral_half, s.elevational_half, 0,
                                        0.0f, false, weight);
        // Differentiates the saved displacement across the columns, with the saved weights. The
        // returned figure is then this gradient's, not the axial one's.
        if (shear)
            slope = ls_gradient_3d(shear, g.rows, g.cols, g.planes, D, s.lateral_half, s.elevational_half, 1, 0.0f,
                                   false, scratch + count);
    }
    if (snr)
        volume_signal_to_noise(g, axial, weight, snr);
    // Null makes the normalisation work without the signal-to-noise grid, even when that grid was
    // computed for the caller.
    const float* fit = s.signal_to_noise_weights ? snr : nullptr;
    if (shear) {
        // Shear is normalised together with the axial strain, so axial may only be overwritten
        // with it afterwards.
        normalise_strain_3d(axial, shear, g.planes, g.cols, g.rows, scale, fit, weight, s.model);
        std::copy(shear, shear + count, axial);
    } else if (s.model == 0) {
        // Without a mean gradient nothing can be divided: the grid holds no strain.
        for (std::size_t i = 0; i < count; ++i) {
            // A slope of 0.02 turns a gradient of 0.01 into 0.5. With an unusable slope the values
            // stay and only the weights are cleared.
            if (slope != 0 && std::isfinite(slope))
                values[i] /= slope;
            else
                weight[i] = 0;
        }
    } else {
        normalise_strain_3d(values, nullptr, g.planes, g.cols, g.rows, scale, fit, weight, s.model);
    }
    return slope;
}

float signal_to_noise_image(const strain_grid& grid, const float* axial, const float* weight, float* snr)
{
    // A single plane cuts the neighbourhood to 3 x 3, or to 2 x 2 at the corners of the image.
    volume_signal_to_noise({grid.n_rows, grid.n_cols, 1}, axial, weight, snr);
    double total = 0;
    // Points whose ratio was set to 0 count in the mean as well, so unmeasured areas lower it.
    for (int i = 0; i < grid.count(); ++i)
        total += snr[i];
    return grid.count() > 0 ? static_cast<float>(total / grid.count()) : 0.0f;
}

// The image counterpart of volume_displacement_to_strain. For component 1 it overwrites location,
// so any resampling that reads the positions has to come first.
float displacement_to_strain(const strain_grid& grid, const gradient_settings& s, float* axial, float* lateral,
                             float* weight, float* location, float* snr)
{
    const int count = grid.count();
    float* shear = nullptr;
    float scale = s.axial_scale;
    if (s.component == 2) {
        scale = 1.0f / static_cast<float>(grid.lat);
        // Extents and half lengths are passed in swapped order compared with the axial call, the
        // direction being differentiated first.
        ls_gradient_2d(lateral, grid.n_cols, grid.n_rows, s.lateral_half, s.diff_offset, false, false, 0.0f, weight);
    } else {
        if (s.component == 1) {
            std::copy(axial, axial + count, location);
            std::copy(weight, weight + count, location + count);
        }
        if (s.diff_offset == 1)
            difference_gradient_2d(axial, grid.n_rows, grid.n_cols, weight);
        else
            ls_gradient_2d(axial, grid.n_rows, grid.n_cols, s.diff_offset, s.lateral_half, true, false, 0.0f, weight);
        if (s.component == 1) {
            shear = location;
            ls_gradient_2d(location, grid.n_cols, grid.n_rows, s.lateral_half, s.diff_offset, false, false, 0.0f,
                           location + count);
        }
    }
    // Has to precede the normalisation, which takes the filled image as an input.
    const float mean_snr = snr ? signal_to_noise_image(grid, axial, weight, snr) : 0.0f;
    normalise_strain_2d(s.component == 2 ? lateral : axial, shear, grid.n_cols, grid.n_rows, scale, snr, weight,
                        s.normalise_model);
    if (s.component == 1)
        std::copy(location, location + count, axial);
    return mean_snr;
}

void scale_displacement(int count, float divisor, float rows_per_sample, float* values, float* weight)
{
    if (divisor == 0 || !std::isfinite(divisor))
        return;
    // Dividing values by d divides their variance by d squared, so weights that act as inverse
    // variances grow by that square. With divisor 4 and rows_per_sample 2, values shrink to a
    // quarter and weights grow fourfold.
    const float weight_factor = (divisor / rows_per_sample) * (divisor / rows_per_sample);
    for (int i = 0; i < count; ++i) {
        values[i] /= divisor;
        weight[i] *= weight_factor;
    }
}

float mean_displacement_below_top(const strain_grid& grid, const float* values, const float* weight)
{
    double sum = 0, weights = 0;
    for (int c = 0; c < grid.n_cols; ++c)
        for (int r = grid.n_rows / 6; r < grid.n_rows; ++r) {
            const int i = r + grid.n_rows * c;
            sum += static_cast<double>(weight[i]) * values[i];
            weights += weight[i];
        }
    return weights != 0 ? static_cast<float>(sum / weights) : 0.0f;
}

float persistence_decay(int frames)
{
    // Equals 0.05 to the power 1 / frames: about 0.22 for 2 frames and 0.74 for 10. The count must
    // not be 0; apply_persistence returns before calling with fewer than 2.
    return static_cast<float>(std::pow(10.0, std::log10(0.05) / frames));
}

void apply_persistence(int count, int frames, float* values, float* weight, const float* kept_values,
                       const float* kept_weight)
{
    if (frames < 2)
        return;
    const float decay = persistence_decay(frames);
    for (int i = 0; i < count; ++i) {
        const float w_kept = decay * kept_weight[i];
        const float w_new = weight[i];
        // Where neither frame has weight the point is left alone, which avoids dividing 0 by 0.
        if (w_kept + w_new > 0) {
            // For 2 frames, a kept 10 and a new 20, both of weight 1, give (2.24 + 20) / 1.22,
            // about 18.2. The weight is updated after the value, to the sum of both, so a point
            // seen in several frames gains weight.
            values[i] = (w_kept * kept_values[i] + w_new * values[i]) / (w_kept + w_new);
            weight[i] = w_kept + w_new;
        }
    }
}
