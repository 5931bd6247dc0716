#include "calibration/line_detection.h"

#include "resources/saturated_int.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void convolve_column(const derivative_kernel& kernel, std::vector<float>& response, int column,
                     const column_span& span, const std::uint8_t* image, int width, int height)
{
    response.assign(static_cast<std::size_t>(std::max(height, 0)), outside_band_response);
    const int c = kernel.half_length;
    const int first = std::max(c, height - span.max_y);
    const int last = std::min(height - c - 1, height - span.min_y);
    for (int r = first; r <= last; ++r) {
        float sum = 0.0f;
        for (int j = -c; j <= c; ++j)
            sum += static_cast<float>(image[static_cast<std::size_t>(r + j) * width + column]) *
                   kernel.taps[static_cast<std::size_t>(c - j)];
        response[static_cast<std::size_t>(r)] = sum;
    }
}

int find_column_edge(const std::vector<float>& response, const edge_search_settings& settings)
{
    const int height = static_cast<int>(response.size());
    const auto v = [&](int r) { return response[static_cast<std::size_t>(r)]; };
    int best_row = -1;
    float best = -1.0f;
    for (int i = 1; i <= height - 2; ++i) {
        const int r = settings.upside_down ? height - 1 - i : i;
        const int before = settings.upside_down ? r + 1 : r - 1;
        const int after = settings.upside_down ? r - 1 : r + 1;
        if (!(v(r) > v(before) && v(r) >= v(after)))
            continue;
        if (v(before) == outside_band_response || v(r) == outside_band_response || v(after) == outside_band_response)
            continue;
        if (v(r) > settings.min_gradient)
            return r;
        if (v(r) > best) {
            best = v(r);
            best_row = r;
        }
    }
    return best_row;
}

namespace {

// The vertex of the parabola through three responses a row apart, relative to the middle one
// and at most `reach` from it: a peak's when `peak`, else a trough's; none when the middle is
// not one.
double parabola_vertex(double before, double here, double after, bool peak, double reach = 0.5)
{
    const double curvature = before - 2.0 * here + after;
    if (peak ? !(curvature < 0.0) : !(curvature > 0.0))
        return 0.0;
    return std::clamp(0.5 * (before - after) / curvature, -reach, reach);
}

// The deepest trough of the response within four sigma of `row`, or -1.
int nearest_trough(const std::vector<float>& response, int row, double sigma)
{
    const int height = static_cast<int>(response.size());
    const int reach = static_cast<int>(std::ceil(4.0 * sigma));
    const auto v = [&](int r) { return response[static_cast<std::size_t>(r)]; };
    int trough = -1;
    for (int r = std::max(row - reach, 1); r <= std::min(row + reach, height - 2); ++r) {
        if (!(v(r) < 0.0f && v(r) < v(r - 1) && v(r) <= v(r + 1)))
            continue;
        if (v(r - 1) == outside_band_response || v(r + 1) == outside_band_response)
            continue;
        if (trough < 0 || v(r) < v(trough))
            trough = r;
    }
    return trough;
}

} // namespace

double refine_edge_row(const std::vector<float>& response, int row, double sigma)
{
    const int height = static_cast<int>(response.size());
    if (row < 1 || row > height - 2)
        return row;
    const auto v = [&](int r) { return static_cast<double>(response[static_cast<std::size_t>(r)]); };
    double edge = row + parabola_vertex(v(row - 1), v(row), v(row + 1), true);
    // A step answers the filter with a Gaussian of the kernel's sigma. The band's far edge, a
    // few sigma away, answers with a negative one whose tail pulls the peak towards it: fit
    // both Gaussians and take each vertex with the other's tail removed.
    const int trough = nearest_trough(response, row, sigma);
    if (trough < 0)
        return edge;
    const auto gauss = [sigma](double d) { return std::exp(-d * d / (2.0 * sigma * sigma)); };
    const auto nearest_row = [height](double r) { return std::clamp(static_cast<int>(std::lround(r)), 1, height - 2); };
    double other = trough + parabola_vertex(v(trough - 1), v(trough), v(trough + 1), false);
    // Each pass may move a vertex by up to a row, then looks again from the row nearest it.
    for (int pass = 0; pass < 8; ++pass) {
        // Heights of both Gaussians from the responses at the rows nearest their vertices.
        const int p = nearest_row(edge), q = nearest_row(other);
        const double a11 = gauss(p - edge), a12 = gauss(p - other);
        const double a21 = gauss(q - edge), a22 = gauss(q - other);
        const double determinant = a11 * a22 - a12 * a21;
        if (!(std::fabs(determinant) > 1e-6))
            break;
        const double peak_height = (v(p) * a22 - a12 * v(q)) / determinant;
        const double trough_height = (a11 * v(q) - a21 * v(p)) / determinant;
        const auto without_trough = [&](int r) { return v(r) - trough_height * gauss(r - other); };
        const auto without_peak = [&](int r) { return v(r) - peak_height * gauss(r - edge); };
        edge = p + parabola_vertex(without_trough(p - 1), without_trough(p), without_trough(p + 1), true, 1.0);
        other = q + parabola_vertex(without_peak(q - 1), without_peak(q), without_peak(q + 1), false, 1.0);
    }
    return edge;
}

bool fit_line_least_squares(const std::vector<stripe_point>& points, double& intercept, double& slope)
{
    // Columns are whole numbers: their sums stay exact in 64 bits, so all x equal is told exactly.
    std::int64_t sx = 0, sxx = 0;
    double sy = 0.0, sxy = 0.0;
    for (const stripe_point& p : points) {
        sx += p.x;
        sxx += static_cast<std::int64_t>(p.x) * p.x;
        sy += p.y;
        sxy += p.x * p.y;
    }
    const auto n = static_cast<std::int64_t>(points.size());
    if (n * sxx == sx * sx)
        return false;
    const double count = static_cast<double>(n), mean_x = static_cast<double>(sx) / count;
    slope = (sxy - mean_x * sy) / (static_cast<double>(sxx) - mean_x * static_cast<double>(sx));
    intercept = (sy - static_cast<double>(sx) * slope) / count;
    return true;
}

namespace {

std::vector<stripe_point> inliers_of(const std::vector<stripe_point>& stripes, double slope, double intercept,
                                     double threshold)
{
    std::vector<stripe_point> inliers;
    for (const stripe_point& p : stripes)
        if (p.y != no_edge && std::fabs(slope * p.x + intercept - p.y) < threshold)
            inliers.push_back(p);
    return inliers;
}

// Stripes whose column the fitted line crosses inside the region's span, give or take the threshold.
int support_of(const std::vector<stripe_point>& stripes, const calibration_roi& roi, double slope, double intercept,
               double threshold)
{
    int support = 0;
    for (const stripe_point& p : stripes) {
        if (p.y == no_edge || p.x < 0 || p.x >= roi.width())
            continue;
        const column_span& span = roi.spans()[static_cast<std::size_t>(p.x)];
        const int y = saturated_int32(slope * p.x + intercept);
        if (y >= span.min_y - threshold && y <= span.max_y + threshold)
            ++support;
    }
    return support;
}

} // namespace

line_consensus find_line_consensus(const std::vector<stripe_point>& stripes, const calibration_roi& roi,
                                   const consensus_settings& settings)
{
    line_consensus result;
    const std::size_t count = stripes.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (stripes[i].y == no_edge)
            continue;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (stripes[j].y == no_edge)
                continue;
            double intercept = 0.0, slope = 0.0;
            if (!fit_line_least_squares({stripes[i], stripes[j]}, intercept, slope))
                continue;
            std::vector<stripe_point> inliers = inliers_of(stripes, slope, intercept, settings.pixel_threshold);
            if (static_cast<int>(inliers.size()) > result.best_count) {
                result.best_count = static_cast<int>(inliers.size());
                result.best_set = std::move(inliers);
            }
        }
    }
    if (result.best_set.size() < 2 ||
        !fit_line_least_squares(result.best_set, result.intercept, result.slope))
        return result;
    result.fitted = true;
    const double a = result.slope, b = result.intercept;
    const int first = roi.first_column();
    const int end = roi.width() - roi.right_margin();
    result.support = support_of(stripes, roi, a, b, settings.pixel_threshold);
    // The ends stay between rows: whole rows would cap the calibration's accuracy.
    const double bottom_row = roi.height() - 1;
    result.line[0] = static_cast<float>(first);
    result.line[1] = static_cast<float>(end);
    result.line[2] = static_cast<float>(bottom_row - (a * first + b));
    result.line[3] = static_cast<float>(bottom_row - (a * end + b));
    result.accepted = static_cast<double>(result.best_count) >= result.support * settings.accept_ratio;
    return result;
}
