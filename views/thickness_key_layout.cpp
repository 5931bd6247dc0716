/*
 * Computes the key's range, tick spacing, rows and bound texts from plain numbers, with no
 * drawing. thickness_key_scale_of comes first; its result feeds the tick and row functions, which
 * rely on its minimum span of 0.1 for their divisions and logarithm.
 */
#include "views/thickness_key_layout.h"

#include <algorithm>
#include <cmath>

thickness_key_scale thickness_key_scale_of(long map, long scale_humm, long scale_hu, long zero_hu, long scale_mm)
{
    thickness_key_scale s;
    double span = 0;
    if (map == 1) {
        s.unit = "HUmm";
        span = scale_humm * 1000.0;
        s.label_base = 43;
    } else if (map == 2 || map == 5 || map == 7) {
        s.unit = "HU";
        s.lower = zero_hu * 100.0;
        span = scale_hu * 100.0;
    } else {
        s.unit = "mm";
        span = scale_mm * 0.1;
    }
    s.span = std::max(0.1, span);
    return s;
}

thickness_key_ticks thickness_key_ticks_of(const thickness_key_scale& scale, int font_size)
{
    thickness_key_ticks t;
    const double m = scale.span, o = scale.lower;
    const double e = m / 80;
    // unit becomes the first power of ten above an 80th of the span, but at least 0.01, which puts
    // the step between a sixth and a quarter of the span. A span of 5 gives unit 0.1, step 1.2
    // and, from 0, ticks up to 4.8; a span of 2000 gives 100 and 500.
    if (e >= 0.01)
        while (t.unit <= e)
            t.unit *= 10;
    int s = 0;
    if (t.unit == 0.01) {
        s = scale.label_base + 20;
        t.format = "%.2f %s";
    } else if (t.unit == 0.1) {
        s = scale.label_base + 14;
        t.format = "%.1f %s";
    } else {
        s = int(std::floor(std::log10(m)) + 1) * 6 + scale.label_base;
    }
    t.step = std::floor(m / (4 * t.unit)) * t.unit;
    t.label_width = ((o < 0 ? s + 4 : s) * font_size) / 10;
    if (!(t.step > 0))
        return t;
    double first = 0;
    if (o >= 0) {
        first = std::ceil(o / t.step) * t.step;
    } else {
        // Down from 0 while above the lower bound, then one step back up.
        long k = 0;
        while (-double(k) * t.step > o)
            ++k;
        // A negative lower bound gets no tick itself: -1000 with step 500 starts at -500.
        first = -double(k - 1) * t.step;
    }
    // Counted, not accumulated: the number of ticks is bounded by the span however small the step.
    const long count = long(std::floor((o + m - first) / t.step + 1e-9)) + 1;
    for (long i = 0; i < std::min(count, 1000L); ++i)
        t.values.push_back(first + double(i) * t.step);
    return t;
}

int thickness_key_row(double value, const thickness_key_scale& scale, int height)
{
    // Maps the span to units 50 to 305 of 330, the extent of the colour bar: 2.4 of a span of 5 at
    // height 660 gives 172 * 660 / 330 = 344.
    const long scaled = long(std::trunc((value - scale.lower) * -255 / scale.span));
    return int(((50 - scaled) * height) / 330);
}

wxString thickness_key_bound(double value, const wxString& unit, bool upper)
{
    const bool fraction = value != std::floor(value);
    const wxString format = wxString(upper ? ">" : "<") + (fraction ? "%.1f %s" : "%.0f %s");
    return wxString::Format(format, value, unit);
}
