#include "positions/frame_counter_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Wide enough for any origin of a run's first frame relative to its first request.
constexpr double origin_span = 1e9;  // 100 s

// Adds a corner unless it repeats the last one: cuts through a corner would pile up copies.
void keep(std::vector<frame_counter_clock_corner>& corners, frame_counter_clock_corner k)
{
    if (!corners.empty() && std::abs(corners.back().origin - k.origin) < 1e-6
        && std::abs(corners.back().period - k.period) < 1e-9)
        return;
    corners.push_back(k);
}

// Keeps the corners where weight_o × origin + weight_p × period <= limit.
std::vector<frame_counter_clock_corner> cut(const std::vector<frame_counter_clock_corner>& from, double weight_o,
                                           double weight_p, double limit)
{
    std::vector<frame_counter_clock_corner> kept;
    const std::size_t n = from.size();
    for (std::size_t i = 0; i < n; ++i) {
        const frame_counter_clock_corner& a = from[i];
        const frame_counter_clock_corner& b = from[(i + 1) % n];
        const double fa = weight_o * a.origin + weight_p * a.period - limit;
        const double fb = weight_o * b.origin + weight_p * b.period - limit;
        if (fa <= 0)
            keep(kept, a);
        if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
            const double t = fa / (fa - fb);
            keep(kept, {a.origin + t * (b.origin - a.origin), a.period + t * (b.period - a.period)});
        }
    }
    return kept;
}

}  // namespace

frame_counter_clock::frame_counter_clock(std::vector<double> nominal_rates)
{
    for (double rate : nominal_rates)
        if (rate > 0)
            nominal_periods_.push_back(10'000'000.0 / rate);
}

void frame_counter_clock::hold_to_nominal()
{
    if (!advanced_ || region_.empty())
        return;
    if (!nominal_) {
        const double fitted = centroid().period;
        for (double period : nominal_periods_)
            if (std::abs(fitted / period - 1.0) < nominal_match)
                nominal_ = period;
        if (!nominal_)
            return;
    }
    region held = cut(region_, 0.0, 1.0, *nominal_ * (1.0 + nominal_tolerance));
    held = cut(held, 0.0, -1.0, -*nominal_ * (1.0 - nominal_tolerance));
    // A counter that no longer fits the nominal period is another device: fit it afresh.
    if (held.empty())
        nominal_.reset();
    else
        region_ = std::move(held);
}

void frame_counter_clock::start_afresh(std::uint32_t frame, std::int64_t sent)
{
    started_ = true;
    advanced_ = false;
    last_frame_ = frame;
    count_ = 0;
    contradictions_ = 0;
    reference_ = sent;
    region_ = {{-origin_span, shortest_period},
               {origin_span, shortest_period},
               {origin_span, longest_period},
               {-origin_span, longest_period}};
}

frame_counter_clock::region frame_counter_clock::bounded(std::int64_t count, double sent, double began,
                                                         double margin) const
{
    const auto c = static_cast<double>(count);
    // The frame was measured before the reply began...
    region r = cut(region_, 1.0, c, began + margin);
    if (r.empty())
        return r;
    // ...and the next one not yet when the request reached the device.
    return cut(r, -1.0, -(c + 1.0), -(sent - margin));
}

// Every pair in the region is as likely as any other: their mean, the region's centroid,
// strays least. The extremes of the region are thin slivers where the period is least known.
frame_counter_clock_corner frame_counter_clock::centroid() const
{
    const corner base = region_.front();
    double area = 0.0, origin = 0.0, period = 0.0;
    const std::size_t n = region_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double ao = region_[i].origin - base.origin, ap = region_[i].period - base.period;
        const double bo = region_[(i + 1) % n].origin - base.origin, bp = region_[(i + 1) % n].period - base.period;
        const double cross = ao * bp - bo * ap;
        area += cross;
        origin += (ao + bo) * cross;
        period += (ap + bp) * cross;
    }
    if (std::abs(area) < 1e-9) {
        // A region worn down to a line or a point: the mean of its corners.
        corner mean{0.0, 0.0};
        for (const corner& k : region_) {
            mean.origin += k.origin / static_cast<double>(n);
            mean.period += k.period / static_cast<double>(n);
        }
        return mean;
    }
    return {base.origin + origin / (3.0 * area), base.period + period / (3.0 * area)};
}

std::pair<double, double> frame_counter_clock::times_allowed(std::int64_t count) const
{
    // A frame's time is linear in the origin and the period: its extremes lie at corners.
    double earliest = std::numeric_limits<double>::max(), latest = std::numeric_limits<double>::lowest();
    for (const corner& k : region_) {
        const double t = k.origin + static_cast<double>(count) * k.period;
        earliest = std::min(earliest, t);
        latest = std::max(latest, t);
    }
    return {earliest, latest};
}

double frame_counter_clock::spread_at(std::int64_t count) const
{
    if (region_.empty())
        return 0.0;
    const auto [earliest, latest] = times_allowed(count);
    return latest - earliest;
}

std::optional<double> frame_counter_clock::period() const
{
    if (!started_ || !advanced_ || region_.empty())
        return std::nullopt;
    return centroid().period;
}

std::optional<std::int64_t> frame_counter_clock::unsure_frame_start_after(std::int64_t time) const
{
    if (!started_ || !advanced_ || region_.empty())
        return std::nullopt;
    const corner centre = centroid();
    const auto since = static_cast<double>(time - reference_);
    // The centroid's frame after `time`, or the one after it when the middle of the times
    // allowed for it lies before `time`: the middles are a period apart.
    auto count = static_cast<std::int64_t>(std::floor((since - centre.origin) / centre.period)) + 1;
    for (;; ++count) {
        const auto [earliest, latest] = times_allowed(count);
        const double middle = (earliest + latest) / 2.0;
        if (middle >= since)
            return reference_ + std::llround(middle);
    }
}

std::optional<std::uint64_t> frame_counter_clock::measured(std::uint32_t frame, std::int64_t sent, std::int64_t began,
                                                           std::int64_t margin)
{
    if (!started_)
        start_afresh(frame, sent);
    // Unsigned difference: the counter wraps at 2^32.
    const auto step = static_cast<std::int32_t>(frame - last_frame_);
    if (step < 0) {
        // The counter ran back: the device started counting again.
        ++restarts_;
        start_afresh(frame, sent);
    }
    count_ += step < 0 ? 0 : step;
    last_frame_ = frame;
    advanced_ = advanced_ || step > 0;

    const auto relative = [this](std::int64_t t) { return static_cast<double>(t - reference_); };
    const auto tolerance = static_cast<double>(std::max<std::int64_t>(margin, 0));
    region cut = bounded(count_, relative(sent), relative(began), tolerance);
    if (cut.empty()) {
        ++dropped_;
        if (++contradictions_ >= contradictions_to_restart) {
            ++restarts_;
            start_afresh(frame, sent);
            region_ = bounded(0, 0.0, relative(began), tolerance);
        }
    } else {
        contradictions_ = 0;
        region_ = std::move(cut);
    }
    hold_to_nominal();
    if (!advanced_ || region_.empty())
        return std::nullopt;
    last_spread_ = spread_at(count_);
    const corner centre = centroid();
    const double since_reference = centre.origin + static_cast<double>(count_) * centre.period;
    return static_cast<std::uint64_t>(reference_ + std::llround(since_reference));
}
