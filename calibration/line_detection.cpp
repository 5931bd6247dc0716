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

bool fit_line_least_squares(const std::vector<stripe_point>& points, float& intercept, float& slope)
{
    // 64-bit sums: wide images with many stripes overflow 32 bits in the squares.
    std::int64_t sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (const stripe_point& p : points) {
        sx += p.x;
        sy += p.y;
        sxy += static_cast<std::int64_t>(p.x) * p.y;
        sxx += static_cast<std::int64_t>(p.x) * p.x;
    }
    const auto n = static_cast<std::int64_t>(points.size());
    if (n * sxx == sx * sx)
        return false;
    const float count = static_cast<float>(n);
    slope = (static_cast<float>(sxy) - static_cast<float>(sx * sy) / count) /
            (static_cast<float>(sxx) - static_cast<float>(sx * sx) / count);
    intercept = (static_cast<float>(sy) - static_cast<float>(sx) * slope) / count;
    return true;
}

namespace {

std::vector<stripe_point> inliers_of(const std::vector<stripe_point>& stripes, float slope, float intercept,
                                     double threshold)
{
    std::vector<stripe_point> inliers;
    for (const stripe_point& p : stripes)
        if (p.y != no_edge && std::fabs(slope * static_cast<float>(p.x) + intercept - static_cast<float>(p.y)) < threshold)
            inliers.push_back(p);
    return inliers;
}

// Stripes whose column the fitted line crosses inside the region's span, give or take the threshold.
int support_of(const std::vector<stripe_point>& stripes, const calibration_roi& roi, float slope, float intercept,
               double threshold)
{
    int support = 0;
    for (const stripe_point& p : stripes) {
        if (p.y == no_edge || p.x < 0 || p.x >= roi.width())
            continue;
        const column_span& span = roi.spans()[static_cast<std::size_t>(p.x)];
        const int y = saturated_int32(slope * static_cast<float>(p.x) + intercept);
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
            float intercept = 0.0f, slope = 0.0f;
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
    const float a = result.slope, b = result.intercept;
    const int first = roi.first_column();
    const int end = roi.width() - roi.right_margin();
    const int y_first = saturated_int32(a * static_cast<float>(first) + b);
    const int y_end = saturated_int32(a * static_cast<float>(end) + b);
    result.support = support_of(stripes, roi, a, b, settings.pixel_threshold);
    const int height = roi.height();
    result.line[0] = static_cast<float>(first);
    result.line[1] = static_cast<float>(end);
    result.line[2] = static_cast<float>(height - 1 - y_first);
    result.line[3] = static_cast<float>(height - 1 - y_end);
    result.accepted = static_cast<double>(result.best_count) >= result.support * settings.accept_ratio;
    return result;
}
