#pragma once
// The arithmetic of the centre view's thickness key and profile plot, without a window: the
// scale of the shown map, its ticks and labels, the rows of the key and the runs of the plotted
// profile between the padding gaps.
#include <wx/string.h>

#include <vector>

// The range a map's key shows: lower .. lower + span, in `unit`.
struct thickness_key_scale {
    wxString unit;
    double lower = 0;
    double span = 0.1;  // at least 0.1
    int label_base = 28;
};

// Map `map` (RES_THICKNESS_DISP_MAP) under the current scale resources.
thickness_key_scale thickness_key_scale_of(long map, long scale_humm, long scale_hu, long zero_hu, long scale_mm);

struct thickness_key_ticks {
    double unit = 0.01;  // U
    double step = 0;     // D
    int label_width = 0; // P, pixels
    const char* format = "%.0f %s";
    std::vector<double> values;
};

// Ticks of the key in a font of `font_size` pixels; a step too small to move the value stops
// the list rather than repeating it.
thickness_key_ticks thickness_key_ticks_of(const thickness_key_scale& scale, int font_size);

// The row (pixels above 20) of tick value `value` on a key `height` pixels high.
int thickness_key_row(double value, const thickness_key_scale& scale, int height);

// "<%.1f %s" or "<%.0f %s" (">..." for the upper bound) by whether the bound has a fraction.
wxString thickness_key_bound(double value, const wxString& unit, bool upper);

struct plot_point {
    double x = 0, y = 0;
};

// The line strips of a plotted profile of `values` against the gap samples of `gaps` (samples
// at or below `threshold` end a run): sample j at x = left + j * width / (n - 1) (integer
// division), height y(value). A run of one sample gets a second vertex half a step on. Fewer
// than two samples draw nothing.
template <typename Height>
std::vector<std::vector<plot_point>> profile_runs(const std::vector<double>& values, const std::vector<double>& gaps,
                                                  double threshold, int left, int width, Height height)
{
    std::vector<std::vector<plot_point>> runs;
    const int n = int(std::min(values.size(), gaps.size()));
    if (n < 2)
        return runs;
    std::vector<plot_point> run;
    const auto close = [&](double end_x) {
        if (run.size() == 1)
            run.push_back({end_x, run.front().y});
        if (!run.empty())
            runs.push_back(run);
        run.clear();
    };
    for (int j = 0; j < n; ++j) {
        if (gaps[std::size_t(j)] <= threshold) {
            close(left + (j - 0.5) * width / (n - 1));
            continue;
        }
        run.push_back({double(left + (j * width) / (n - 1)), height(values[std::size_t(j)])});
    }
    close(left + width);
    return runs;
}
