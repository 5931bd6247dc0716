/*
 * Works out how many slices a thick reslice takes and folds them pixel by pixel into one image. A
 * slice_combiner is tied to one slice number, which only the averages use, so a running average
 * needs a new combiner for each slice, numbered upwards from 1. The minimum modes treat 0 as no
 * data: it is replaced by the other value and never wins over it.
 */
#include "reslice/slice_combining.h"

#include <cmath>

thick_slices thick_slice_count(double thickness, int slice_subsampling, double x_scale)
{
    if (!(thickness > 0) || !std::isfinite(thickness))
        return {};
    const double step = std::max(1, slice_subsampling) * x_scale;
    double count = thickness / step;
    // Negated so that an infinite or NaN count, as an x_scale of 0 gives, is capped as well before
    // the cast to int.
    if (!(count < max_slices_a_side))
        count = max_slices_a_side - 1;
    // A thickness of 10 in steps of 3 gives a count of 3.33, so K = 4 and the spacing is 2.5;
    // rounding up keeps the spacing below the step unless the cap applied.
    const int K = static_cast<int>(count) + 1;
    return {K, thickness / K};
}

combine_mode combine_mode_of(int compounding, bool doppler)
{
    switch (compounding) {
    case 1:
        return doppler ? combine_mode::doppler_minimum : combine_mode::grey_minimum;
    case 2:
        return doppler ? combine_mode::doppler_average : combine_mode::grey_average;
    default:
        return doppler ? combine_mode::doppler_maximum : combine_mode::grey_maximum;
    }
}

int doppler_velocity(int v)
{
    if (v >= 192)
        return v - 192;
    if (v >= 128)
        return 127 - v;
    return 0;
}

// The weights are 16-bit fractions that sum to exactly 65536: slice 3 gives 21845 new and 43691
// old, and slice 1 ignores the old value entirely.
slice_combiner::slice_combiner(combine_mode mode, int slice_number, scale_blend strain_blend)
    : mode_(mode), slice_number_(std::max(1, slice_number)),
      w_new_(static_cast<int>(65536.0 / slice_number_ + 0.5)), w_old_(65536 - w_new_),
      strain_blend_(std::move(strain_blend))
{
}

namespace {

// Doppler maximum: colour beats grey, and colour values of different bands compare by band magnitude.
bool doppler_greater(int cur, int out)
{
    if (out < 192 && cur < 192)
        return out < cur;
    // Each value is measured from the start of its band: out 140 is 12 and cur 200 is 8, so out
    // stays. A grey out turns negative and loses.
    if (out < 192)
        return out - 128 < cur - 192;
    if (cur >= 192)
        return out < cur;
    return out - 192 < cur - 128;
}

// Doppler minimum, for two values that both hold data.
bool doppler_smaller(int cur, int out)
{
    if (out < 192 && cur < 192)
        return cur < out;
    if (out < 192)
        return cur - 192 < out - 128;
    if (cur >= 192)
        return cur < out;
    return cur - 128 < out - 192;
}

} // namespace

std::uint8_t slice_combiner::grey_average(int out, int cur) const
{
    if (strain_blend_)
        return static_cast<std::uint8_t>(strain_blend_(out, cur, w_old_, w_new_));
    const int v = (w_old_ * out + w_new_ * cur + 32768) >> 16;
    if (out == 0 && cur == 0)
        return static_cast<std::uint8_t>(v);
    // Data averaged with empty slices stays data.
    const int kept = v % 256;
    // At slice 10, out 0 and cur 3 round to 0 and are stored as 1.
    return static_cast<std::uint8_t>(kept == 0 ? 1 : kept);
}

std::uint8_t slice_combiner::doppler_average(int out, int cur) const
{
    if (out < 128 && cur < 128)
        return static_cast<std::uint8_t>((w_new_ * cur + w_old_ * out + 32768) >> 16);
    const double s = slice_number_;
    // Grey counts as velocity 0. At slice 2, out 212 (20) and cur 137 (-10) average to 5, stored
    // as 197; the result is a colour value whatever the sign.
    const int m = static_cast<int>((doppler_velocity(out) * (s - 1) + doppler_velocity(cur)) / s + 0.5);
    return static_cast<std::uint8_t>(m >= 0 ? 192 + m : 127 - m);
}

std::uint8_t slice_combiner::operator()(std::uint8_t out, std::uint8_t cur) const
{
    switch (mode_) {
    case combine_mode::grey_maximum:
        return out < cur ? cur : out;
    case combine_mode::grey_minimum:
        return out == 0 || (cur != 0 && cur < out) ? cur : out;
    case combine_mode::grey_average:
        return grey_average(out, cur);
    case combine_mode::doppler_maximum:
        return doppler_greater(cur, out) ? cur : out;
    case combine_mode::doppler_minimum:
        return out == 0 || (cur != 0 && doppler_smaller(cur, out)) ? cur : out;
    case combine_mode::doppler_average:
        return doppler_average(out, cur);
    }
    return out;
}

void slice_combiner::combine_row(std::uint8_t* out, const std::uint8_t* cur, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = (*this)(out[i], cur[i]);
}
