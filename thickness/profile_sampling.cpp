#include "thickness/profile_sampling.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "thickness/imported_volume.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One frame's intensity at continuous pixel coordinates (a pixel's value lies at its centre);
// none when the frame yields no image.
std::optional<double> intensity(std::size_t frame, double x, double y, double floor)
{
    const image_handle& image = frame_buffer->images[frame];
    const double column = x - 0.5, row = y - 0.5;
    // Far outside, or not a number: the floor, before any conversion to int.
    if (!(std::fabs(column) < 1e6 && std::fabs(row) < 1e6))
        return floor;
    // Rounding down instead of truncating keeps the fractions in 0..1 left of the first pixel too:
    // column -0.25 gives x0 = -1 and fx = 0.75.
    const int x0 = int(std::floor(column)), y0 = int(std::floor(row));
    const double fx = column - x0, fy = row - y0;
    if (const std::uint16_t* samples = image.data16())
        return thickness::bicubic16(samples, x0, y0, fx, fy);
    const std::uint8_t* bytes = image.image();
    if (!bytes)
        return std::nullopt;
    return thickness::bicubic8(bytes, x0, y0, fx, fy);
}

// Signed distances of every posed frame from `frame` along the stack, in cm.
std::vector<double> stack_distances(std::size_t frame)
{
    const std::size_t posed = std::min(frame_buffer->positions.size(), frame_buffer->images.size());
    std::vector<double> distance(posed, 0.0);
    const pose_t* origin = frame_buffer->positions[frame].pose();
    for (std::size_t n = 0; n < posed; ++n) {
        const pose_t* p = frame_buffer->positions[n].pose();
        if (!p || !origin)
            continue;
        const double d = std::sqrt(double(p->x - origin->x) * (p->x - origin->x) + double(p->y - origin->y) * (p->y - origin->y)
                                   + double(p->z - origin->z) * (p->z - origin->z));
        // The magnitude is a straight-line distance, so the sign comes from the frame order alone.
        // With frames 0.1 cm apart and frame 2 as the origin the list runs -0.2, -0.1, 0, 0.1; the
        // bracket search relies on such ascending values.
        distance[n] = n < frame ? -d : d;
    }
    return distance;
}

// Keeps a reference to the measurement, which must outlive it, and computes the stack distances
// once for all lines. A read restarts its bracket at the measured frame, so the lines may be read
// in any order.
class line_reader {
public:
    line_reader(const thickness& t, int frame, double floor) : t_(t), frame_(std::size_t(frame)), floor_(floor)
    {
        if (!t.in_frame)
            distance_ = stack_distances(frame_);
    }

    // `count` samples from the line's start to its end; false when a frame yields no image.
    bool read(const thickness_sampling_line& line, int count, std::vector<double>& out)
    {
        out.assign(std::size_t(count), floor_);
        lower_ = frame_;
        upper_ = std::min(frame_ + 1, distance_.empty() ? frame_ : distance_.size() - 1);
        for (int k = 0; k < count; ++k) {
            const double s = count > 1 ? double(k) / (count - 1) : 0.0;
            const double x = line.start[0] + s * (line.end[0] - line.start[0]);
            const double y = line.start[1] + s * (line.end[1] - line.start[1]);
            std::optional<double> v = t_.in_frame ? intensity(frame_, x, y, floor_)
                                                  : across_stack(x, y, line.z_start + s * (line.z_end - line.z_start));
            if (!v)
                return false;
            // The test is for greater, so that a NaN becomes the floor as well.
            out[std::size_t(k)] = *v > floor_ ? *v : floor_;
        }
        return true;
    }

private:
    // The bracket of frames moves along with z; a z outside the stack is missing.
    std::optional<double> across_stack(double x, double y, double z)
    {
        const std::size_t last = distance_.size() - 1;
        while (z < distance_[lower_] && lower_ > 0) {
            --lower_;
            upper_ = lower_ + 1;
        }
        while (z > distance_[upper_] && upper_ < last) {
            ++upper_;
            lower_ = upper_ - 1;
        }
        // An exact hit needs just one frame. It also serves the last frame, where both ends of the
        // bracket can coincide and an interpolation would divide by zero.
        if (z == distance_[lower_])
            return intensity(lower_, x, y, floor_);
        if (z == distance_[upper_])
            return intensity(upper_, x, y, floor_);
        if (!(z > distance_[lower_] && z < distance_[upper_]))
            return floor_;
        const std::optional<double> a = intensity(lower_, x, y, floor_), b = intensity(upper_, x, y, floor_);
        if (!a || !b)
            return std::nullopt;
        // One missing neighbour makes the sample missing; blending the floor in would produce an
        // intensity that looks real.
        if (*a <= floor_ || *b <= floor_)
            return floor_;
        const double share = (z - distance_[lower_]) / (distance_[upper_] - distance_[lower_]);
        return *a + share * (*b - *a);
    }

    const thickness& t_;
    std::size_t frame_;
    double floor_;
    std::vector<double> distance_;
    std::size_t lower_ = 0, upper_ = 0;
};

bool used(const thickness& t, const thickness_sampling_line& line)
{
    return t.in_frame || !(line.z_start == -1 && line.z_end == -1);
}

// The shift of `line` (2N half-samples) against `reference` with the least weighted mean
// difference, searched from 0 outward in each direction while the cost keeps falling.
int best_shift(const std::vector<double>& line, const std::vector<double>& reference, const std::vector<double>& weights,
               int range, double floor)
{
    const int count = int(reference.size());
    const auto cost = [&](int shift) {
        double sum = 0;
        int pairs = 0;
        for (int k = range; k <= count - range - 1; ++k) {
            const int at = k + shift;
            if (at < 0 || at >= count || line[std::size_t(at)] <= floor || reference[std::size_t(k)] <= floor)
                continue;
            // The reference holds two half-samples for each weight, hence k / 2. The sum is later
            // divided by the pairs, since their number varies with the shift.
            sum += std::fabs(line[std::size_t(at)] - reference[std::size_t(k)]) * weights[std::size_t(k / 2)];
            ++pairs;
        }
        return pairs ? sum / pairs : 0.0;
    };
    const double at_zero = cost(0);
    double best = at_zero;
    int best_at = 0;
    for (int direction : {1, -1}) {
        double previous = at_zero;
        // Costs of 5 at 0, 4 at 1, 3 at 2 and 3.5 at 3 end the upward search; if -1 then costs 6,
        // the result is 2. Shifts stay below the range, which keeps the compared samples inside
        // the line.
        for (int shift = direction; std::abs(shift) <= range - 1; shift += direction) {
            const double c = cost(shift);
            if (!(c < previous))
                break;
            previous = c;
            if (c < best)
                best = c, best_at = shift;
        }
    }
    return best_at;
}

} // namespace

void thickness_weights(std::vector<double>& weights, int n, double centre)
{
    weights.assign(std::size_t(n), 0.0);
    const double c = std::max(centre, 0.5);
    const double span = n > 1 ? n - 1 : 1;
    for (int k = 0; k < n; ++k) {
        const double a = (k + c) / span, b = (k - c) / span;
        // The weight is 1 at k = c and falls off to both sides: for n = 76 and a centre of 25 it
        // is 0.05 at k = 0 and k = 75, and about 0.14 at k = 50.
        weights[std::size_t(k)] = a / (b * b * 19 * span / c + a);
    }
}

bool sample_thickness_profile(thickness& t, int frame, double floor)
{
    const imported_volume_facts volume = imported_volume();
    const int n = thickness_sample_count(t.line_length, res->xscale->read(), res->yscale->read(), volume.slice_thickness_cm);
    t.n_samples = n;
    // The arrays start as all missing, and a failed read leaves the profile so, without setting
    // `valid`.
    t.profile.assign(std::size_t(n), floor);
    t.residual.assign(std::size_t(n), 0.0);
    t.model.assign(std::size_t(n), floor);
    t.line_samples.clear();
    thickness_model_settings().floor = floor;
    thickness_weights(t.weights, n, (n - 1) * t.outer_fraction);

    line_reader reader(t, frame, floor);
    std::vector<double> values;
    if (t.lines.size() == 1) {
        if (!reader.read(t.lines[0], n, values))
            return false;
        t.profile = values;
        t.valid = true;
        return true;
    }
    const bool keep_lines = res->thickness_threshold->read() && res->thickness_endo_model->read();
    if (keep_lines)
        t.line_samples.assign(t.lines.size() * std::size_t(n), floor);
    std::vector<double> sum(std::size_t(n), 0.0);
    std::vector<int> seen(std::size_t(n), 0);
    std::vector<double> reference;
    if (!reader.read(t.lines[0], 2 * n, reference))
        return false;
    // Counted in half-samples: a radius of 3 gives a range of 6 and shifts of up to 5, which is
    // 2.5 profile samples.
    const int range = 2 * t.bundle_radius;
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        if (!used(t, t.lines[l]))
            continue;
        int shift = 0;
        if (l > 0) {
            if (!reader.read(t.lines[l], 2 * n, values))
                return false;
            shift = best_shift(values, reference, t.weights, range, floor);
        }
        const std::vector<double>& line = l > 0 ? values : reference;
        for (int k = 0; k < n; ++k) {
            const int at = 2 * k + shift;
            if (at < 0 || at >= 2 * n || line[std::size_t(at)] <= floor)
                continue;
            sum[std::size_t(k)] += line[std::size_t(at)];
            ++seen[std::size_t(k)];
            if (keep_lines)
                t.line_samples[l * std::size_t(n) + std::size_t(k)] = line[std::size_t(at)];
        }
    }
    // A sample needs values from more than half of n_lines, so 5 of 9; with fewer it keeps the
    // floor.
    for (std::size_t k = 0; k < std::size_t(n); ++k)
        if (seen[k] > t.n_lines / 2)
            t.profile[k] = sum[k] / seen[k];
    t.valid = true;
    return true;
}
