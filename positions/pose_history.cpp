#include "positions/pose_history.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

int wrap(int index)
{
    return ((index % pose_history::size) + pose_history::size) % pose_history::size;
}

float lerp_float(double f, float p0, float p1)
{
    const float difference = p1 - p0;
    return static_cast<float>(static_cast<double>(p0) + static_cast<double>(difference) * f);
}

}  // namespace

float interpolate_angle(double f, float a0, float a1)
{
    const double d = static_cast<double>(a1) - static_cast<double>(a0);
    if (d > 180.0) {
        const float r = static_cast<float>((d - 360.0) * f + a0);
        return r < -180.0f ? static_cast<float>(r + 360.0f) : r;
    }
    if (d < -180.0) {
        const float r = static_cast<float>((d + 360.0) * f + a0);
        return r > 180.0f ? static_cast<float>(r - 360.0f) : r;
    }
    return static_cast<float>(d * f + a0);
}

pose_history::pose_history()
{
    for (entry& e : entries_)
        e.pose = make_pose_handle(std::make_unique<pose_t>());
}

void pose_history::store_pose(const pos_stat_t& sample)
{
    newest_ = wrap(newest_ + 1);
    oldest_ = wrap(oldest_ + 1);
    entry& e = entries_[newest_];
    e.time = sample.time;
    e.pose = sample.pose;
    e.status = sample.status;
}

void pose_history::forget_times()
{
    for (entry& e : entries_)
        e.time = 0;
}

int pose_history::midpoint(int a, int b)
{
    return a < b ? (a + b) / 2 : ((a + b + size) / 2) % size;
}

void pose_history::find_bracket(std::uint64_t time, int& lo, int& hi) const
{
    const int mid = midpoint(oldest_, newest_);
    if (entries_[mid].time > time) {
        lo = oldest_;
        hi = mid;
    } else {
        lo = mid;
        hi = newest_;
    }
    while (hi != wrap(lo + 1)) {
        const int m = midpoint(lo, hi);
        if (entries_[m].time > time)
            hi = m;
        else
            lo = m;
    }
}

// A sample or more is missing between two samples more than one and a half spacings apart.
bool pose_history::spans_a_gap(std::uint64_t span) const
{
    return source_spacing_ > 0 && 2 * span > 3 * source_spacing_;
}

bool pose_history::inside_a_gap(int lo, int hi, std::uint64_t time) const
{
    const entry& earlier = entries_[lo];
    const entry& later = entries_[hi];
    return time > earlier.time && time < later.time && spans_a_gap(later.time - earlier.time);
}

namespace {

bool seen_sample(std::uint64_t time, std::int32_t status, const pose_handle& pose)
{
    return time != 0 && status != pos_not_seen && pose;
}

}  // namespace

// How fast the probe's path and turn bend through three samples: the change of velocity from
// the chord before the middle one to the chord after it, over half their spans, in cm/s² of
// an image point at the reach of the sensor.
double pose_history::bend_through(const entry& first, const entry& middle, const entry& last)
{
    constexpr double seconds_per_tick = 1e-7;
    const double dt0 = static_cast<double>(middle.time - first.time) * seconds_per_tick;
    const double dt1 = static_cast<double>(last.time - middle.time) * seconds_per_tick;
    const pose_t& p = *first.pose.pose();
    const pose_t& p0 = *middle.pose.pose();
    const pose_t& p1 = *last.pose.pose();
    const auto acceleration = [&](double to_middle, double to_last) {
        return 2.0 * (to_last / dt1 - to_middle / dt0) / (dt0 + dt1);
    };
    const auto moved = [](float a, float b) { return double(b) - double(a); };
    // Angles the short way round: a steady turn across +-180 degrees is no bend.
    const auto turned = [](float a, float b) { return std::remainder(double(b) - double(a), 360.0); };
    const double ax = acceleration(moved(p.x, p0.x), moved(p0.x, p1.x));
    const double ay = acceleration(moved(p.y, p0.y), moved(p0.y, p1.y));
    const double az = acceleration(moved(p.z, p0.z), moved(p0.z, p1.z));
    const double a_azimuth = acceleration(turned(p.azimuth, p0.azimuth), turned(p0.azimuth, p1.azimuth));
    const double a_elevation = acceleration(turned(p.elevation, p0.elevation), turned(p0.elevation, p1.elevation));
    const double a_roll = acceleration(turned(p.roll, p0.roll), turned(p0.roll, p1.roll));
    constexpr double radians_per_degree = 3.14159265358979323846 / 180.0;
    // A probe turning with its sensor still swings the image round it: its points stray by as
    // much as the turn's bend times their distance from the sensor.
    const double sensor = std::sqrt(ax * ax + ay * ay + az * az);
    const double turn = std::sqrt(a_azimuth * a_azimuth + a_elevation * a_elevation + a_roll * a_roll);
    return sensor + turn * radians_per_degree * image_reach_cm;
}

// How far from a gap of `span` ticks its bend is read on each side. Read over one spacing next
// to a gap of twelve, the tracker's jitter was magnified twelvefold and a probe held still read
// as bending; read over the gap's whole width, a sweep turning back within it was read low
// (posed 1.13 mm off with a 1 mm allowance). Half the gap's width magnifies the jitter at most
// twofold yet reads the bend near the gap.
std::uint64_t pose_history::bend_reach(std::uint64_t span)
{
    return span / 2;
}

// The sample the bend is read from next to sample `from`, walking the held samples `step` (-1:
// back, +1: on): the farthest seen one up to the first at least `reach` ticks from `from`; -1
// when there is none.
int pose_history::bend_sample(int from, int step, std::uint64_t reach) const
{
    const std::uint64_t origin = entries_[from].time;
    const int end = step < 0 ? oldest_ : newest_;
    int farthest = -1;
    for (int i = from; i != end; i = wrap(i + step)) {
        const entry& next = entries_[wrap(i + step)];
        const bool outward = step < 0 ? next.time < entries_[i].time : next.time > entries_[i].time;
        if (next.time == 0 || !outward)
            break;
        if (seen_sample(next.time, next.status, next.pose))
            farthest = wrap(i + step);
        if ((step < 0 ? origin - next.time : next.time - origin) >= reach)
            break;
    }
    return farthest;
}

// The chord from p0 to p1 strays from a path of bend a by a/2 (t - t0)(t1 - t). A sweep
// turning back bends most between the samples: read at one side of the gap alone, its bend
// was read low and poses up to twice the allowance off were given, so the larger of the two
// sides' bends counts.
double pose_history::chord_stray_cm(int lo, int hi, std::uint64_t time) const
{
    const std::uint64_t reach = bend_reach(entries_[hi].time - entries_[lo].time);
    const int before = bend_sample(lo, -1, reach);
    const int after = bend_sample(hi, 1, reach);
    if (before < 0 && after < 0)
        return -1.0;
    const double bend = std::max(before >= 0 ? bend_through(entries_[before], entries_[lo], entries_[hi]) : 0.0,
                                 after >= 0 ? bend_through(entries_[lo], entries_[hi], entries_[after]) : 0.0);
    constexpr double seconds_per_tick = 1e-7;
    const double into = static_cast<double>(time - entries_[lo].time) * seconds_per_tick;
    const double left = static_cast<double>(entries_[hi].time - time) * seconds_per_tick;
    return bend / 2.0 * into * left;
}

bool pose_history::covers(std::uint64_t time) const
{
    if (newest_time() < time)
        return false;
    int lo = 0;
    int hi = 0;
    find_bracket(time, lo, hi);
    if (!inside_a_gap(lo, hi, time))
        return true;
    // Across a gap the bend is read on both sides: the samples it is read from after the gap
    // are in.
    const std::uint64_t after_gap = entries_[hi].time;
    return newest_time() >= after_gap + bend_reach(after_gap - entries_[lo].time);
}

bool pose_history::pose_at_time(std::uint64_t time, pose_handle& pose, std::int64_t& latency,
                                std::int32_t& status) const
{
    const std::uint64_t third_newest = entries_[wrap(newest_ - 2)].time;
    latency = third_newest == 0 ? no_latency : static_cast<std::int64_t>(time - third_newest);

    int lo = 0;
    int hi = 0;
    find_bracket(time, lo, hi);
    status = pos_not_seen;
    const entry& earlier = entries_[lo];
    const entry& later = entries_[hi];
    // An empty entry is no sample: it never brackets, so no pose comes from its zero pose.
    if (earlier.time == 0 || earlier.time > time || later.time < time)
        return false;
    const std::uint64_t span = later.time - earlier.time;
    // A sample's own time is no time between two samples.
    const bool gap = widest_bracket_ > 0 && span > widest_bracket_ && time > earlier.time;
    if (gap || earlier.status == pos_not_seen || later.status == pos_not_seen || !earlier.pose || !later.pose)
        return true;
    if (inside_a_gap(lo, hi, time)) {
        const double stray = chord_stray_cm(lo, hi, time);
        if (stray < 0.0 || stray > gap_bend_allowance_cm)
            return true;
    }

    status = earlier.status;
    // Samples of one time give the earlier pose rather than 0/0.
    const double f = span == 0 ? 0.0 : static_cast<double>(time - earlier.time) / static_cast<double>(span);
    const pose_t& p0 = *earlier.pose.pose();
    const pose_t& p1 = *later.pose.pose();
    auto result = std::make_unique<pose_t>();
    result->x = lerp_float(f, p0.x, p1.x);
    result->y = lerp_float(f, p0.y, p1.y);
    result->z = lerp_float(f, p0.z, p1.z);
    result->elevation = lerp_float(f, p0.elevation, p1.elevation);
    result->azimuth = interpolate_angle(f, p0.azimuth, p1.azimuth);
    result->roll = interpolate_angle(f, p0.roll, p1.roll);
    pose = make_pose_handle(std::move(result));
    return true;
}
