#include "calibration/temporal_calibration.h"

#include "calibration/rotation_zyx.h"

#include "positions/pos_stat.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr std::uint64_t still_time = 25'000'000;    // 2.5 s
constexpr std::uint64_t moving_time = 30'000'000;   // 3 s
constexpr std::uint64_t settle_time = 5'000'000;    // 0.5 s of frames after the movement
// Stillness and movement are judged by speed, so that they mean the same at every tracker
// rate: 1 mm between the samples of a 25 Hz tracker. The speed is taken over at least 30 ms,
// so that a fast tracker's noise between neighbouring samples is not taken for movement.
constexpr double still_speed = 2.5;                 // cm/s
constexpr std::uint64_t speed_baseline = 300'000;   // 30 ms
constexpr int minimum_samples = 41;
constexpr double minimum_line_range = 80.0;        // rows
constexpr long minimum_confidence = 90;
// Another minimum whose mean squared difference (of signals spanning -0.5 to 0.5) is within
// three times the best one's plus this margin fits too nearly as well to be told apart from it.
constexpr double ambiguity_ratio = 3.0;
constexpr double ambiguity_margin = 0.0005;
constexpr std::int64_t distinct_offsets = 250'000;  // 25 ms: closer minima are one

struct position_fix {
    double x = 0.0, y = 0.0, z = 0.0;
    std::uint64_t time = 0;
};

// What the machine remembers between runs: the latest samples, back to the newest one at
// least a speed baseline old, and the phases' times.
struct temporal_memory {
    std::deque<position_fix> recent;
    temporal_phases phases;
};

temporal_memory& memory()
{
    static temporal_memory kept;
    return kept;
}

std::int64_t signed_ticks(std::uint64_t t)
{
    return static_cast<std::int64_t>(t);
}

// The probe's speed in cm/s from the newest remembered sample at least a baseline before
// `now`, none without one; `now` is remembered in its turn.
std::optional<double> speed_over_baseline(std::deque<position_fix>& recent, const position_fix& now)
{
    while (recent.size() >= 2 && recent[1].time + speed_baseline <= now.time)
        recent.pop_front();
    std::optional<double> speed;
    if (!recent.empty() && recent.front().time + speed_baseline <= now.time) {
        const position_fix& then = recent.front();
        const double dx = now.x - then.x, dy = now.y - then.y, dz = now.z - then.z;
        speed = std::sqrt(dx * dx + dy * dy + dz * dz) / (static_cast<double>(now.time - then.time) / 1e7);
    }
    recent.push_back(now);
    return speed;
}

// The line samples with a height, oldest first.
std::vector<line_sample> lines_in_order(const temporal_rings& rings)
{
    std::vector<line_sample> lines;
    for (const line_sample& s : rings.lines)
        if (s.height != 0.0)
            lines.push_back(s);
    return lines;
}

struct offset_fit {
    double error = 1e10;
    int count = 0;
    double largest_difference = 0.0;
};

// How the line's height follows the projected position: with it, against it, or either.
enum class line_sign { with_position, against_position, either };

// The fits of one offset with the line following the position and against it.
struct offset_fits {
    offset_fit with_position, against_position;

    const offset_fit& of(line_sign sign) const
    {
        return sign == line_sign::against_position ? against_position : with_position;
    }
};

// The line value at `time`, or none when no line lies after it (stop) or before it (skip).
enum class line_lookup { value, skip, stop };

line_lookup line_value_at(const std::vector<line_sample>& lines, std::int64_t time, double& value)
{
    const auto after = std::upper_bound(lines.begin(), lines.end(), time, [](std::int64_t t, const line_sample& s) {
        return t < signed_ticks(s.time);
    });
    if (after == lines.end())
        return line_lookup::stop;
    if (after == lines.begin())
        return line_lookup::skip;
    const auto p1 = after - 1, p2 = after;
    if (p1 == lines.begin() || p2 + 1 == lines.end()) {
        value = interpolate_line_linear(*p1, *p2, time);
        return line_lookup::value;
    }
    const auto p0 = p1 - 1, p3 = p2 + 1;
    value = interpolate_line_cubic(*p0, *p1, *p2, *p3, time);
    const double h0 = p0->height, h1 = p1->height, h2 = p2->height, h3 = p3->height;
    const double swing = std::fabs(value - h1);
    if (swing > std::fabs(h0 - h1) && swing > std::fabs(h2 - h1) && swing > std::fabs(h2 - h3))
        value = interpolate_line_linear(*p1, *p2, time);
    return line_lookup::value;
}

offset_fits fit_offset(const temporal_rings& rings, const std::vector<line_sample>& lines, std::int64_t offset)
{
    double sum_minus = 0.0, sum_plus = 0.0, largest_minus = 0.0, largest_plus = 0.0;
    int count = 0;
    // The still samples before the movement count too: where the movement starts tells
    // offsets a whole period apart from each other.
    for (const position_sample& p : rings.positions) {
        if (!p.used)
            continue;
        double line = 0.0;
        const line_lookup found = line_value_at(lines, signed_ticks(p.time) - offset, line);
        if (found == line_lookup::stop)
            break;
        if (found == line_lookup::skip)
            continue;
        sum_minus += (p.weight - line) * (p.weight - line);
        sum_plus += (p.weight + line) * (p.weight + line);
        largest_minus = std::max(largest_minus, std::fabs(p.weight - line));
        largest_plus = std::max(largest_plus, std::fabs(p.weight + line));
        ++count;
    }
    offset_fits fits;
    if (count == 0)
        return fits;
    fits.with_position = {sum_minus / count, count, largest_minus};
    fits.against_position = {sum_plus / count, count, largest_plus};
    return fits;
}

// The line moves against the position projected on `direction` when the probe moves along
// the image's depth axis; without a calibrated depth axis, or with a movement across it,
// either sign may hold.
line_sign expected_line_sign(const temporal_rings& rings, const std::array<double, 3>& direction)
{
    double along = 0.0;
    int count = 0;
    for (const position_sample& p : rings.positions) {
        if (!p.used)
            continue;
        along += p.depth_axis[0] * direction[0] + p.depth_axis[1] * direction[1] + p.depth_axis[2] * direction[2];
        ++count;
    }
    constexpr double least_alignment = 0.5;  // the movement within 60 degrees of the depth axis
    if (count == 0 || std::fabs(along / count) < least_alignment)
        return line_sign::either;
    return along > 0.0 ? line_sign::against_position : line_sign::with_position;
}

struct offset_minimum {
    std::int64_t offset = 0;
    line_sign sign = line_sign::with_position;
    offset_fit fit;
    bool reportable = false;  // its coarse offset lies within the half second reported
};

// Around a coarse minimum: +-50 ms in 5 ms steps, then +-5 ms in 0.5 ms steps.
offset_minimum refine_minimum(const temporal_rings& rings, const std::vector<line_sample>& lines, offset_minimum best)
{
    for (std::int64_t half_width = 500'000, step = 50'000; step >= 5'000; half_width /= 10, step /= 10) {
        const std::int64_t centre = best.offset;
        for (std::int64_t offset = centre - half_width; offset <= centre + half_width; offset += step) {
            const offset_fit fit = fit_offset(rings, lines, offset).of(best.sign);
            if (fit.count > 0 && fit.error < best.fit.error)
                best = {offset, best.sign, fit, best.reportable};
        }
    }
    return best;
}

constexpr std::int64_t coarse_step = 500'000;      // 50 ms
constexpr std::int64_t reported_range = 5'000'000;  // 0.5 s
constexpr std::int64_t compared_range = 10'000'000; // 1 s

// Every local minimum of the coarse error curve within a second, for each sign allowed, refined.
std::vector<offset_minimum> error_minima(const temporal_rings& rings, const std::vector<line_sample>& lines,
                                         line_sign allowed)
{
    std::vector<std::int64_t> offsets;
    std::vector<offset_fits> fits;
    for (std::int64_t offset = -compared_range; offset <= compared_range; offset += coarse_step) {
        offsets.push_back(offset);
        fits.push_back(fit_offset(rings, lines, offset));
    }
    std::vector<offset_minimum> minima;
    for (line_sign sign : {line_sign::with_position, line_sign::against_position}) {
        if (allowed != line_sign::either && allowed != sign)
            continue;
        for (std::size_t i = 0; i < fits.size(); ++i) {
            const offset_fit& here = fits[i].of(sign);
            if (here.count == 0)
                continue;
            const bool below_left = i == 0 || here.error <= fits[i - 1].of(sign).error;
            const bool below_right = i + 1 == fits.size() || here.error <= fits[i + 1].of(sign).error;
            if (!below_left || !below_right)
                continue;
            const bool reportable = std::llabs(offsets[i]) <= reported_range;
            minima.push_back(refine_minimum(rings, lines, {offsets[i], sign, here, reportable}));
        }
    }
    return minima;
}

// The projection direction among the four sign patterns of the normalised extent.
std::array<double, 3> projection_direction(const temporal_rings& rings, const std::array<double, 3>& n)
{
    const std::array<std::array<double, 3>, 4> candidates{
        {{n[0], n[1], n[2]}, {-n[0], n[1], n[2]}, {-n[0], -n[1], n[2]}, {n[0], -n[1], n[2]}}};
    std::array<double, 4> range{};
    for (std::size_t c = 0; c < 4; ++c) {
        double lowest = HUGE_VAL, highest = -HUGE_VAL;
        for (const position_sample& p : rings.positions) {
            if (!p.used)
                continue;
            const double v = p.x * candidates[c][0] + p.y * candidates[c][1] + p.z * candidates[c][2];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        range[c] = highest - lowest;
    }
    if (range[3] > range[0] && range[3] > range[1] && range[3] > range[2])
        return candidates[3];
    if (range[2] > range[1] && range[2] > range[0])
        return candidates[2];
    if (range[1] > range[0])
        return candidates[1];
    return candidates[0];
}

// The direction of increasing image rows in tracker coordinates, through the stored probe
// calibration; none before the probe has been calibrated.
std::array<double, 3> image_depth_axis(const pose_t& pose)
{
    if (res->cal_date->read().empty())
        return {};
    constexpr double radians = std::numbers::pi / 180.0;
    const mat3 probe = rotation_zyx(pose.azimuth * radians, pose.elevation * radians, pose.roll * radians).r;
    const mat3 image = rotation_zyx(res->azimuth->read() * radians, res->elevation->read() * radians,
                                    res->roll->read() * radians).r;
    return (probe * image) * vec3{0.0, 1.0, 0.0};
}

// The best reportable minimum and the best of all others, an offset of the other sign included.
struct ranked_minima {
    std::optional<offset_minimum> best, rival;
};

ranked_minima rank_minima(const std::vector<offset_minimum>& minima)
{
    ranked_minima ranked;
    for (const offset_minimum& m : minima)
        if (m.reportable && (!ranked.best || m.fit.error < ranked.best->fit.error))
            ranked.best = m;
    if (!ranked.best)
        return ranked;
    for (const offset_minimum& m : minima) {
        const bool same = m.sign == ranked.best->sign && std::llabs(m.offset - ranked.best->offset) <= distinct_offsets;
        if (!same && (!ranked.rival || m.fit.error < ranked.rival->fit.error))
            ranked.rival = m;
    }
    return ranked;
}

bool nearly_equal(const offset_minimum& best, const offset_minimum& rival)
{
    return rival.fit.error <= ambiguity_ratio * best.fit.error + ambiguity_margin;
}

// Per cent: how closely the signals agree at the best offset, times how clearly it beats the rival.
long confidence_of(const offset_minimum& best, const std::optional<offset_minimum>& rival)
{
    const double distinctness = rival ? 1.0 - best.fit.error / rival->fit.error : 1.0;
    return static_cast<long>((1.0 - best.fit.largest_difference) * distinctness * 100.0);
}

} // namespace

namespace {

template <class Sample>
void keep_recent(std::deque<Sample>& samples, const Sample& sample)
{
    if (!samples.empty() && sample.time < samples.back().time)
        samples.clear();
    samples.push_back(sample);
    while (samples.front().time + temporal_kept_span < sample.time)
        samples.pop_front();
}

} // namespace

void temporal_rings::add_line(const line_sample& sample)
{
    keep_recent(lines, sample);
}

void temporal_rings::add_position(const position_sample& sample)
{
    keep_recent(positions, sample);
}

double solve_unit_cubic(double a, double b, double c, double d)
{
    constexpr double tiny = 1e-11;
    if (std::fabs(a) < tiny && std::fabs(b) < tiny)
        return -d / c;
    if (std::fabs(a) < tiny) {
        const double root = std::sqrt(c * c - 4.0 * b * d);
        const double first = (-c + root) / (2.0 * b);
        return first >= 0.0 && first <= 1.0 ? first : (-c - root) / (2.0 * b);
    }
    const double p = b / a, q = c / a, r = d / a;
    const double big_r = (2.0 * p * p * p - 9.0 * p * q + 27.0 * r) / 54.0;
    const double big_q = (p * p - 3.0 * q) / 9.0;
    const double discriminant = big_r * big_r - big_q * big_q * big_q;
    if (discriminant > 0.0) {
        const double g = std::cbrt(std::fabs(big_r) + std::sqrt(discriminant));
        const double sign = big_r < 0.0 ? -1.0 : 1.0;
        return -sign * (g + big_q / g) - p / 3.0;
    }
    const double theta = std::acos(big_r / std::sqrt(big_q * big_q * big_q));
    const double scale = -2.0 * std::sqrt(big_q);
    const double roots[3] = {scale * std::cos(theta / 3.0) - p / 3.0,
                             scale * std::cos((theta + 2.0 * std::numbers::pi) / 3.0) - p / 3.0,
                             scale * std::cos((theta + 4.0 * std::numbers::pi) / 3.0) - p / 3.0};
    for (double s : roots)
        if (s >= 0.0 && s <= 1.0)
            return s;
    return roots[2];
}

double interpolate_line_linear(const line_sample& a, const line_sample& b, std::int64_t time)
{
    const double ta = static_cast<double>(signed_ticks(a.time) / 1000 - time / 1000);
    const double tb = static_cast<double>(signed_ticks(b.time) / 1000 - time / 1000);
    if (ta > 0.0)
        return a.height;
    if (tb < 0.0)
        return b.height;
    if (tb == ta)  // both at the time asked for, within the 0.1 ms the times are compared in
        return a.height;
    const double w = -ta / (tb - ta);
    return (1.0 - w) * a.height + w * b.height;
}

double interpolate_line_cubic(const line_sample& p0, const line_sample& p1, const line_sample& p2,
                              const line_sample& p3, std::int64_t time)
{
    const auto tau = [time](const line_sample& s) { return static_cast<double>(signed_ticks(s.time) / 1000 - time / 1000); };
    const double t0 = tau(p0), t1 = tau(p1), t2 = tau(p2), t3 = tau(p3);
    if (t1 > 0.0)
        return p1.height;
    if (t2 < 0.0)
        return p2.height;
    const double s = solve_unit_cubic(1.5 * t1 - 0.5 * t0 - 1.5 * t2 + 0.5 * t3, t0 - 2.5 * t1 + 2.0 * t2 - 0.5 * t3,
                                      0.5 * t2 - 0.5 * t0, t1);
    const double h0 = p0.height, h1 = p1.height, h2 = p2.height, h3 = p3.height;
    const double value = h1 + s * (0.5 * h2 - 0.5 * h0) + s * s * (h0 - 2.5 * h1 + 2.0 * h2 - 0.5 * h3) +
                         s * s * s * (1.5 * h1 - 0.5 * h0 - 1.5 * h2 + 0.5 * h3);
    // Coincident times leave the cubic without a root: the straight line between the two serves.
    return std::isfinite(value) ? value : interpolate_line_linear(p1, p2, time);
}

temporal_result compute_temporal_offset(temporal_rings& rings, const temporal_phases& phases, long current_offset_ms)
{
    temporal_result result;
    double lowest[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, highest[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (position_sample& p : rings.positions) {
        if (p.time < phases.still_start || p.time > phases.end)
            p.used = false;
        if (!p.used)
            continue;
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            lowest[i] = std::min(lowest[i], v[i]);
            highest[i] = std::max(highest[i], v[i]);
        }
    }
    std::vector<line_sample> lines = lines_in_order(rings);
    if (lines.empty() || !(highest[0] >= lowest[0])) {
        result.outcome = temporal_line_not_tracked;
        return result;
    }
    const auto [j, h] = std::minmax_element(lines.begin(), lines.end(),
                                            [](const line_sample& a, const line_sample& b) { return a.height < b.height; });
    const double line_low = j->height, line_high = h->height;

    std::array<double, 3> n{highest[0] - lowest[0], highest[1] - lowest[1], highest[2] - lowest[2]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0)
        for (double& v : n)
            v /= length;
    const std::array<double, 3> direction = projection_direction(rings, n);
    double p_low = HUGE_VAL, p_high = -HUGE_VAL;
    for (position_sample& p : rings.positions) {
        if (!p.used)
            continue;
        p.weight = p.x * direction[0] + p.y * direction[1] + p.z * direction[2];
        p_low = std::min(p_low, p.weight);
        p_high = std::max(p_high, p.weight);
    }
    // A probe that never moved, or a line that never moved, gives nothing to align.
    if (!(p_high > p_low) || !(line_high > line_low)) {
        result.outcome = temporal_not_moved;
        return result;
    }
    for (position_sample& p : rings.positions)
        if (p.used)
            p.weight = (p.weight - (p_high + p_low) / 2.0) / (p_high - p_low);
    for (line_sample& s : lines)
        s.height = (s.height - (line_high + line_low) / 2.0) / (line_high - line_low);

    const ranked_minima ranked = rank_minima(error_minima(rings, lines, expected_line_sign(rings, direction)));
    if (!ranked.best || ranked.best->fit.count < minimum_samples) {
        result.outcome = temporal_line_not_tracked;
        return result;
    }
    if (line_high - line_low <= minimum_line_range) {
        result.outcome = temporal_not_moved;
        return result;
    }
    result.offset_ms = static_cast<long>(ranked.best->offset / 10'000) + current_offset_ms;
    if (ranked.rival && nearly_equal(*ranked.best, *ranked.rival)) {
        result.outcome = temporal_ambiguous;
        return result;
    }
    result.outcome = temporal_computed;
    result.confidence = confidence_of(*ranked.best, ranked.rival);
    return result;
}

wxString temporal_prompt(int state, const temporal_result& result)
{
    switch (state) {
    case 0: return "Hold probe still and upright";
    case 1: return "Keep holding probe upright";
    case 2: return "Now move probe up and down";
    case 3: return "Keep moving probe";
    case 4: return "Acquiring more frames";
    case 5: return "Calculating offset";
    default: break;
    }
    switch (result.outcome) {
    case temporal_computed:
        if (result.confidence < minimum_confidence)
            return "Low confidence (<90%), try again";
        return wxString::Format("Temporal calibration %li ms (%li%% confidence)", result.offset_ms, result.confidence);
    case temporal_line_not_tracked: return "Not able to track line - try again";
    case temporal_ambiguous: return "Offset ambiguous - move probe more slowly and try again";
    default: return "Probe not moved far enough - try again";
    }
}

temporal_calibration::temporal_calibration() = default;

temporal_calibration::~temporal_calibration()
{
    stop();
}

void temporal_calibration::start()
{
    if (running() || !res->toggle_live->read() || res->position_source->read() == sensor_none)
        return;
    proc_ = std::make_unique<pmf_functor<temporal_calibration>>(this, &temporal_calibration::step);
    res->position_capture_event->add_proc(proc_.get());
    state_ = 0;
    rings_ = temporal_rings{};
    show_prompt();
    result_ = temporal_result{};
    result_.outcome = temporal_computed;
    line_valid_ = false;
}

void temporal_calibration::stop()
{
    if (!running())
        return;
    res->position_capture_event->remove_proc(proc_.get());
    proc_.reset();
}

void temporal_calibration::show_prompt()
{
    res->cal_message_1->write(temporal_prompt(state_, result_));
}

void temporal_calibration::enter(int state)
{
    state_ = state;
    show_prompt();
}

void temporal_calibration::record_line(bool accepted, const float line[4], std::uint64_t time)
{
    line_valid_ = accepted && std::fabs(line[2] - line[3]) <= 30.0f;
    rings_.add_line({line_valid_ ? (static_cast<double>(line[2]) + line[3]) / 2.0 : 0.0, time});
}

void temporal_calibration::step()
{
    const pos_stat_t* sample = res->position_capture_event->read();
    // A sample the tracker did not see repeats the last pose at a later time: it would read
    // as stillness and put a stale position into the fit.
    if (!sample || !sample->pose.pose() || sample->status == pos_not_seen)
        return;
    const pose_t& pose = *sample->pose.pose();
    const double x = pose.x, y = pose.y, z = pose.z;
    const std::uint64_t t = sample->time;
    temporal_memory& kept = memory();
    const bool backwards = !kept.recent.empty() && t < kept.recent.back().time;
    if (backwards)
        kept.recent.clear();
    const std::optional<double> speed = speed_over_baseline(kept.recent, {x, y, z, t});
    // A finished run stops before anything else: its new offset moves the stamps back, which
    // would otherwise restart the run and hide the result.
    if (state_ == 6) {
        stop();
        return;
    }
    if (state_ >= 1 && state_ <= 3)
        rings_.add_position({x, y, z, 1.0, true, t, image_depth_axis(pose)});
    if (backwards)
        enter(0);
    const bool still = speed && *speed < still_speed, moving = speed && *speed > still_speed;
    temporal_phases& phases = kept.phases;
    switch (state_) {
    case 0:
        if (still) {
            phases.still_start = t;
            enter(1);
        }
        break;
    case 1:
        if (moving) {
            enter(0);
        } else if (t - phases.still_start > still_time) {
            result_.outcome = temporal_computed;
            enter(2);
        }
        break;
    case 2:
        if (line_valid_ && moving) {
            phases.move_start = t;
            enter(3);
        }
        break;
    case 3:
        if (t - phases.move_start > moving_time) {
            phases.end = t;
            enter(4);
        }
        break;
    case 4:
        if (!rings_.lines.empty() && rings_.lines.back().time > phases.end + settle_time)
            enter(5);
        break;
    case 5:
        result_ = compute_temporal_offset(rings_, phases, res->temp_calib->read());
        if (result_.outcome == temporal_computed && result_.confidence >= minimum_confidence)
            res->temp_calib->write(result_.offset_ms);
        enter(6);
        break;
    default:
        std::fprintf(stderr, "Weird state in temporal calibration\n");
        break;
    }
}
