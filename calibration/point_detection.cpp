/*
 * Finds a pointer tip in an 8-bit image in passes that each narrow the next. The brightest pixel
 * inside the region's spans becomes the pivot, sums along slanted lines near it are scored for
 * symmetry to give the track's angle and column, and the rows along that track are weighed to pick
 * the target row. find_point_target runs the passes in this order and hands them one track_search.
 * It checks the sizes first, because the helpers divide and index without checks of their own. A
 * pass that finds nothing ends the search without a target.
 */
#include "calibration/point_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr int max_angle = 45;
// Both ends and zero count, so 2 * 45 + 1 = 91 angles; index i stands for i - 45 degrees.
constexpr int angle_count = 2 * max_angle + 1;

double tangent_of(int degrees)
{
    return std::tan(degrees * std::numbers::pi / 180.0);
}

// The pixel at `column` blended with its right neighbour by `f`.
double blended(const std::uint8_t* row, int column, double f)
{
    return row[column] * (1.0 - f) + row[column + 1] * f;
}

// The window that the passes share and do not change. Angles pivot on the centre row, where the
// shift is zero, and first_row and last_row are both inclusive.
struct track_search {
    const std::uint8_t* pixels;
    int width;
    pixel_position centre;
    int reach;
    int first_row, last_row;
};

// Cell k of each angle's row sums the image along the slanted track through column
// centre - 2 reach + k of the centre row; the column moves by -(row - centre row) tan angle.
std::vector<double> slanted_sums(const track_search& s)
{
    const int cells = 4 * s.reach + 1;
    std::vector<double> sums(static_cast<std::size_t>(angle_count) * cells, 0.0);
    for (int i = 0; i < angle_count; ++i) {
        const double t = tangent_of(i - max_angle);
        double* cell = &sums[static_cast<std::size_t>(i) * cells];
        for (int r = s.first_row; r <= s.last_row; ++r) {
            const double shift = (r - s.centre.row) * t;
            // Floor rather than truncation keeps f from 0 up to 1 for negative shifts too: -1.25
            // gives a = -2 and f = 0.75, so neither blending weight goes negative.
            const int a = static_cast<int>(std::floor(shift));
            const double f = shift - a;
            const int origin = s.centre.column - 2 * s.reach - a;
            const std::uint8_t* row = s.pixels + static_cast<std::size_t>(r) * s.width;
            // The blend also reads the pixel to the right, so the last usable column is width - 2.
            // Cells whose line leaves the image just gather fewer rows.
            const int last = std::min(s.centre.column + 2 * s.reach - a, s.width - 2);
            for (int j = std::max(origin, 0); j <= last; ++j)
                cell[j - origin] += blended(row, j, f);
        }
    }
    return sums;
}

// The column is where the track crosses the centre row; on other rows it must be shifted by the
// angle.
struct best_track {
    int angle = 0;
    int column = 0;
    bool found = false;
};

// The angle and column whose sums are the most symmetric about the track.
best_track most_symmetric_track(const std::vector<double>& sums, const track_search& s)
{
    const int cells = 4 * s.reach + 1;
    best_track best;
    double best_score = 0.0;
    for (int i = 0; i < angle_count; ++i) {
        const double* cell = &sums[static_cast<std::size_t>(i) * cells];
        // Keeping k a full reach from both ends keeps k - m and k + m inside the row. With reach 2
        // there are 9 cells and k runs from 2 to 6, which puts the track at most 2 columns from
        // the centre.
        for (int k = s.reach; k <= 3 * s.reach; ++k) {
            double score = 0.0;
            for (int m = 1; m <= s.reach; ++m)
                score += cell[k - m] * cell[k + m];
            // The strict comparison leaves found false when every score is zero, and on a tie
            // keeps the lower angle, then the column further left.
            if (score > best_score) {
                best_score = score;
                best = {i - max_angle, s.centre.column - 2 * s.reach + k, true};
            }
        }
    }
    return best;
}

// The row, from reach rows above to reach rows below the centre, where the weighted band
// around the track is brightest; -1 when none gathers any brightness.
int brightest_track_row(const track_search& s, const best_track& track, int height)
{
    const double t = tangent_of(track.angle);
    // At least 1, since the caller refuses a reach below 2; the band weight divides by it.
    const int h = s.reach / 2;
    const double span = s.last_row - s.first_row;
    int best_row = -1;
    double best_sum = 0.0;
    for (int r = s.first_row; r <= std::min(s.centre.row + s.reach, height - 1); ++r) {
        const double shift = (r - s.centre.row) * t;
        const int a = static_cast<int>(std::floor(shift));
        const double f = shift - a;
        // Falls from 10 on the first row to no less than 9 on the last, so upper rows win between
        // nearly equal ones. The span is not zero because the caller refuses a window of one row.
        const double row_weight = 10.0 - (r - s.first_row) / span;
        const std::uint8_t* row = s.pixels + static_cast<std::size_t>(r) * s.width;
        double sum = 0.0;
        const int last = std::min(track.column + h - a, s.width - 2);
        for (int k = std::max(track.column - h - a, 0); k <= last; ++k)
            sum += (10.0 - std::abs(k - track.column) / static_cast<double>(h)) * row_weight * blended(row, k, f);
        if (sum > best_sum) {
            best_sum = sum;
            best_row = r;
        }
    }
    return best_row;
}

} // namespace

std::optional<pixel_position> brightest_region_pixel(const std::uint8_t* pixels, int width, int height,
                                                     const std::vector<column_span>& spans)
{
    std::optional<pixel_position> kept;
    int kept_value = 0;
    const int columns = std::min(width, static_cast<int>(spans.size()));
    for (int x = 0; x < columns; ++x) {
        const column_span& span = spans[static_cast<std::size_t>(x)];
        // A negative limit marks a column without any region pixels to search.
        if (span.min_y < 0 || span.max_y < 0)
            continue;
        const int last = std::min(height - 1 - span.min_y, height - 1);
        // Spans count y upwards from the bottom while rows count down from the top, so the limits
        // swap: with height 480, y from 100 to 200 becomes rows 279 to 379.
        for (int r = std::max(height - 1 - span.max_y, 0); r <= last; ++r) {
            const int value = pixels[static_cast<std::size_t>(r) * width + x];
            if (value > kept_value) {
                kept_value = value;
                kept = pixel_position{x, r};
            }
        }
    }
    return kept;
}

std::optional<point_target> find_point_target(const std::uint8_t* pixels, int width, int height,
                                              const std::vector<column_span>& spans, int reach)
{
    // Below two columns of half-width the band weights divide by zero.
    if (reach < 2 || width < 2 || height < 1)
        return std::nullopt;
    const std::optional<pixel_position> centre = brightest_region_pixel(pixels, width, height, spans);
    if (!centre)
        return std::nullopt;
    // The window reaches three times as far below the pivot as above it, cropped to the image.
    const track_search s{pixels, width, *centre, reach, std::max(centre->row - reach, 0),
                         std::min(centre->row + 3 * reach, height - 1)};
    if (s.last_row == s.first_row)
        return std::nullopt;
    const best_track track = most_symmetric_track(slanted_sums(s), s);
    if (!track.found)
        return std::nullopt;
    const int row = brightest_track_row(s, track, height);
    if (row < 0)
        return std::nullopt;
    point_target target;
    target.angle = track.angle;
    // The track's column holds on the centre row, so it is carried to the target row: at 45
    // degrees, a target 10 rows below the centre lies 10 columns to the left.
    target.x = track.column - static_cast<int>((row - centre->row) * tangent_of(track.angle) + 0.5);
    target.y = row;
    target.first_row = s.first_row;
    target.last_row = s.last_row;
    return target;
}
