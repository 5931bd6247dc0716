/*
 * Turns the spine landmarks, in cm, into a frame of reference, rotations in degrees and offsets in
 * mm for each complete vertebra, and a Cobb angle. measure_spine drives the work: find_lateral
 * sets the centre point, find_axial builds on it, and measure_vertebra then fills the table rows
 * and the matching places. An unbroken run of complete vertebrae gives a deviation curve, whose
 * slopes supply the automatic end vertebrae and the angle between them. Table, places and curve
 * all share the vertebra index, and the `complete` flag of a row decides whether the later steps
 * may use it.
 */
#include "view_pages/spine_measurement.h"

#include "reslice/reslice_geometry.h"
#include "resources/shared_constants.h"
#include "segmentation/landmarks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

bool spine_landmark_set::complete(int vertebra) const
{
    // The index is not checked, so callers keep it within 0 to spine_vertebra_count - 1.
    const auto& parts = vertebrae[static_cast<std::size_t>(vertebra)];
    return parts[0] && parts[1] && parts[2];
}

spine_landmark_set gather_spine_landmarks(landmarks& list)
{
    spine_landmark_set marks;
    // Turns the list's found or not found answer into an optional, so a landmark that was never
    // placed stays distinct from one at the origin.
    const auto find = [&list](int part, int vertebra) -> std::optional<point3> {
        landmarks::position_t found;
        if (!list.find_spine_landmark(part, vertebra, found))
            return std::nullopt;
        return point3{found->position[0], found->position[1], found->position[2]};
    };
    for (int part = 0; part < 3; ++part) {
        // Vertebra -1 asks for the reference landmark of that part instead of one belonging to a
        // vertebra.
        marks.references[static_cast<std::size_t>(part)] = find(part, -1);
        for (int j = 0; j < spine_vertebra_count; ++j)
            marks.vertebrae[static_cast<std::size_t>(j)][static_cast<std::size_t>(part)] = find(part, j);
    }
    return marks;
}

namespace {

constexpr double degrees_per_radian = 180.0 / std::numbers::pi;
const wxString no_cobb_angle = "Not able to calculate Cobb angle";

wxString label_of(int vertebra)
{
    return vertebra_labels[static_cast<std::size_t>(vertebra)];
}

// Rounding can carry the dot product of two unit vectors just past 1, where asin returns NaN;
// clamping keeps the result a real angle.
double clamped_asin(double x)
{
    return std::asin(std::clamp(x, -1.0, 1.0));
}

double clamped_acos(double x)
{
    return std::acos(std::clamp(x, -1.0, 1.0));
}

// The part of v across the direction `axis`, normalised.
point3 across(const point3& v, const point3& axis)
{
    return point3_unit(point3_sub(v, point3_scale(point3_dot(v, axis), axis)));
}

// The spinous process projected onto the line through the laminae, with that line's direction.
struct vertebra_axis {
    // A point in cm, not necessarily midway between the laminae.
    point3 centre;
    point3 lateral;
};
// Dereferences all three parts, so the vertebra must be complete. With laminae at (0, 0, 0) and
// (4, 0, 0) and the spinous process at (1, -2, 0), the direction is (1, 0, 0), the projection
// length 1 and the centre (1, 0, 0).
vertebra_axis axis_of(const spine_landmark_set& marks, int vertebra)
{
    const auto& parts = marks.vertebrae[static_cast<std::size_t>(vertebra)];
    const point3 a = *parts[0], s = *parts[1], b = *parts[2];
    const point3 w = point3_unit(point3_sub(b, a));
    return {point3_add(a, point3_scale(point3_dot(point3_sub(s, a), w), w)), w};
}

// Lateral and centre reference; false when neither the references nor a complete vertebra give one.
bool find_lateral(const spine_landmark_set& marks, spine_reference& ref, wxString& text)
{
    const auto& left = marks.references[0];
    const auto& right = marks.references[2];
    // Both references are needed, since one point alone gives no direction; a single one is
    // ignored and a vertebra is used instead.
    if (left && right) {
        ref.centre_point = point3_scale(0.5, point3_add(*left, *right));
        ref.lateral_axis = point3_unit(point3_sub(*right, *left));
        text = "Using left/right references";
        return true;
    }
    // Searches from the last vertebra back while find_axial searches from the first one on, so
    // that the axial axis spans as much of the spine as the landmarks allow when both fall back.
    for (int j = spine_vertebra_count - 1; j >= 0; --j)
        if (marks.complete(j)) {
            const vertebra_axis v = axis_of(marks, j);
            ref.centre_point = v.centre;
            ref.lateral_axis = v.lateral;
            text = "Using " + label_of(j) + " as lateral and centre reference";
            return true;
        }
    text = "No left/right reference";
    return false;
}

// Needs ref.centre_point and ref.lateral_axis from a successful find_lateral; after a failed one
// the axes written here mean nothing, and the caller leaves ref.valid false.
bool find_axial(const spine_landmark_set& marks, spine_reference& ref, wxString& text)
{
    std::optional<point3> upper = marks.references[1];
    if (upper) {
        text = "Using centre reference";
    } else {
        for (int j = 0; j < spine_vertebra_count && !upper; ++j)
            if (marks.complete(j)) {
                upper = axis_of(marks, j).centre;
                text = "Using " + label_of(j) + " as axial reference";
            }
    }
    if (!upper) {
        text = "No centre reference";
        return false;
    }
    ref.axial_axis = point3_unit(point3_sub(*upper, ref.centre_point));
    // The operand order fixes the sign: axial (0, 0, 1) and lateral (1, 0, 0) give dorsal (0, 1,
    // 0). Swapping them would negate both the dorsal offsets and the coronal rotations.
    ref.dorsal_axis = point3_cross(ref.axial_axis, ref.lateral_axis);
    return true;
}

struct vertebra_place {
    // Stays in cm, unlike the three offsets below, so code that mixes them must convert.
    point3 centre;
    double lateral = 0, dorsal = 0, axial = 0;  // mm
};

// Each rotation flattens the left to right lamina vector onto the plane across one axis, then
// takes the signed sine of its angle to the lateral axis, which limits results to -90 to 90
// degrees. With the axes (0, 0, 1) axial and (1, 0, 0) lateral, a right lamina turned 10 degrees
// towards dorsal gives an axial rotation of -10; one tilted 10 degrees up the axial axis gives a
// coronal rotation of +10. The vertebra must be complete.
vertebra_place measure_vertebra(const spine_landmark_set& marks, int j, const spine_reference& ref, vertebra_row& row)
{
    const auto& parts = marks.vertebrae[static_cast<std::size_t>(j)];
    const point3 v = point3_sub(*parts[2], *parts[0]);
    const point3& A = ref.axial_axis;
    const point3& D = ref.dorsal_axis;
    const point3& L = ref.lateral_axis;
    const point3 p = across(v, A);
    const point3 q = across(v, D);
    const vertebra_axis axis = axis_of(marks, j);
    const point3 offset = point3_sub(axis.centre, ref.centre_point);
    // The factor 10 turns cm into mm. The axial offset is returned only here, as the row has no
    // slot for it, and the deviation curve needs it.
    vertebra_place place{axis.centre, 10 * point3_dot(offset, L), 10 * point3_dot(offset, D), 10 * point3_dot(offset, A)};
    row.values = {clamped_asin(point3_dot(A, point3_cross(p, L))) * degrees_per_radian,
                  clamped_asin(point3_dot(D, point3_cross(q, L))) * degrees_per_radian, place.lateral, place.dorsal};
    row.complete = true;
    return place;
}

// A run of consecutive complete vertebrae, first .. last.
struct vertebra_run {
    // -1 marks an empty run. Both ends are inclusive, so 3 to 8 has size 6.
    int first = -1;
    int last = -1;
    int size() const { return first < 0 ? 0 : last - first + 1; }
    bool holds(int j) const { return first >= 0 && j >= first && j <= last; }
};

// Skips incomplete vertebrae before the run and stops at the first gap after it: with 2, 3 and 5
// complete, a search from 0 gives 2 to 3.
vertebra_run run_from(const vertebra_measures& table, int start)
{
    vertebra_run run;
    for (int j = start; j < spine_vertebra_count; ++j) {
        if (!table[static_cast<std::size_t>(j)].complete) {
            if (run.first >= 0)
                break;
            continue;
        }
        if (run.first < 0)
            run.first = j;
        run.last = j;
    }
    return run;
}

// The run holding vertebra j, when j is complete.
vertebra_run run_holding(const vertebra_measures& table, int j)
{
    vertebra_run run;
    if (!table[static_cast<std::size_t>(j)].complete)
        return run;
    // Starts as the single vertebra j and grows both ways until a gap or an end of the table; the
    // index is tested before the neighbour is read.
    run.first = run.last = j;
    while (run.first > 0 && table[static_cast<std::size_t>(run.first - 1)].complete)
        --run.first;
    while (run.last + 1 < spine_vertebra_count && table[static_cast<std::size_t>(run.last + 1)].complete)
        ++run.last;
    return run;
}

// The lateral deviation of each vertebra of a run from the line joining its end vertebrae, and
// the slope of that deviation along the spine; empty when the run is too short or flat.
struct deviation_curve {
    // In mm; the slope is mm per mm and so has no unit.
    std::vector<double> dev;   // indexed by vertebra
    std::vector<double> slope;
    // Must be tested before either vector is indexed, because a default curve holds empty ones. It
    // turns true only once every interior slope has been computed.
    bool ok = false;
};

deviation_curve deviations(const vertebra_run& run, const std::array<vertebra_place, spine_vertebra_count>& places)
{
    deviation_curve c;
    c.dev.assign(spine_vertebra_count, 0.0);
    c.slope.assign(spine_vertebra_count, 0.0);
    if (run.size() < 6)
        return c;
    const auto& f = places[static_cast<std::size_t>(run.first)];
    const auto& g = places[static_cast<std::size_t>(run.last)];
    const double span = g.axial - f.axial;
    // Catches a zero span as well as NaN and infinity before the span is used as a divisor.
    if (!(std::isfinite(span) && span != 0))
        return c;
    for (int k = run.first; k <= run.last; ++k) {
        const auto& v = places[static_cast<std::size_t>(k)];
        // The fraction of the way from the first to the last vertebra by axial position. With ends
        // at lateral 0 and 10 mm, 100 mm apart, a vertebra halfway up at lateral 20 has t = 0.5
        // and deviates by 20 - 5 = 15 mm.
        const double t = (v.axial - f.axial) / span;
        c.dev[static_cast<std::size_t>(k)] = v.lateral - (1 - t) * f.lateral - t * g.lateral;
    }
    // The slope is taken between the two neighbours, so the ends of the run have none and keep 0.
    // Neighbour deviations of 2 and 8 mm, 60 mm apart, give 0.1. One pair at the same axial
    // position rejects the whole curve.
    for (int k = run.first + 1; k < run.last; ++k) {
        const double dz = places[static_cast<std::size_t>(k + 1)].axial - places[static_cast<std::size_t>(k - 1)].axial;
        if (!(std::isfinite(dz) && dz != 0))
            return c;
        c.slope[static_cast<std::size_t>(k)] =
            (c.dev[static_cast<std::size_t>(k + 1)] - c.dev[static_cast<std::size_t>(k - 1)]) / dz;
    }
    c.ok = true;
    return c;
}

// A selected row may end the Cobb angle when it and both neighbours are complete.
bool may_end(const vertebra_measures& table, int r)
{
    // Both neighbours matter because the slope at r is taken between them. The bounds come first
    // so that an outside row never indexes the table.
    return r >= 1 && r <= spine_vertebra_count - 2 && table[static_cast<std::size_t>(r - 1)].complete &&
           table[static_cast<std::size_t>(r)].complete && table[static_cast<std::size_t>(r + 1)].complete;
}

// The most tilted vertebrae either side of the apex of the first run of complete vertebrae.
std::pair<int, int> automatic_ends(const vertebra_run& run, const deviation_curve& c)
{
    if (!c.ok)
        return {-1, -1};
    int apex = -1;
    double largest = 0;
    // The strict comparison keeps the first of equal deviations, and a curve of zeros leaves the
    // apex at -1, which the next test rejects.
    for (int k = run.first; k <= run.last; ++k)
        if (std::abs(c.dev[static_cast<std::size_t>(k)]) > largest) {
            largest = std::abs(c.dev[static_cast<std::size_t>(k)]);
            apex = k;
        }
    if (apex <= run.first || apex >= run.last)
        return {-1, -1};
    const auto tilt = [&c](int k) { return std::abs(c.slope[static_cast<std::size_t>(k)]); };
    int upper = -1, lower = -1;
    double m = tilt(apex);
    // Climbs away from the apex only while the tilt grows, so it stops at the first peak: tilts of
    // 0.02 at the apex, then 0.10, 0.25 and 0.18 choose apex + 2. If the first neighbour is no
    // steeper, this end stays -1 and no angle is formed.
    for (int k = apex + 1; k < run.last && tilt(k) > m; ++k) {
        lower = k;
        m = tilt(k);
    }
    m = tilt(apex);
    for (int k = apex - 1; k > run.first && tilt(k) > m; --k) {
        upper = k;
        m = tilt(k);
    }
    return {upper, lower};
}

// The Cobb angle between the tangents at the two end vertebrae, stored with its vertex; none
// when it cannot be formed.
std::optional<double> cobb_angle(int Q, int R, const deviation_curve& c,
                                 const std::array<vertebra_place, spine_vertebra_count>& places, spine_reference& ref)
{
    // Reads the slopes unchecked, so the caller must have seen c.ok.
    const double sQ = c.slope[static_cast<std::size_t>(Q)];
    const double sR = c.slope[static_cast<std::size_t>(R)];
    const double tilt = std::abs(sQ) + std::abs(sR);
    if (!(std::isfinite(tilt) && tilt != 0))
        return std::nullopt;
    const vertebra_place& q = places[static_cast<std::size_t>(Q)];
    const vertebra_place& r = places[static_cast<std::size_t>(R)];
    // Distance in cm from Q to the vertex along the axial axis, shared out so that the vertex lies
    // nearer the steeper end. Slopes 0.3 at Q and -0.1 at R, 100 mm apart, give 100 * 0.1 * 0.1 /
    // 0.4 = 2.5 cm of the 10.
    const double h = (r.axial - q.axial) * 0.1 * std::abs(sR) / tilt;
    // Follows Q's tangent for h, then moves half the dorsal difference; 0.05 is that half combined
    // with the change from mm to cm.
    const point3 P = point3_add(point3_add(q.centre, point3_scale(h, ref.axial_axis)),
                                point3_add(point3_scale(h * sQ, ref.lateral_axis),
                                           point3_scale(0.05 * (r.dorsal - q.dorsal), ref.dorsal_axis)));
    // Dropping the dorsal component measures the angle in the coronal plane alone.
    const point3 u1 = across(point3_sub(q.centre, P), ref.dorsal_axis);
    const point3 u2 = across(point3_sub(r.centre, P), ref.dorsal_axis);
    // On a straight spine the ends lie in opposite directions from the vertex, 180 degrees apart,
    // which gives 0; ends 150 degrees apart give 30.
    const double angle = 180 - clamped_acos(point3_dot(u1, u2)) * degrees_per_radian;
    if (!std::isfinite(angle) || !std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z))
        return std::nullopt;
    // Written only on success, so a failed attempt leaves the earlier vertex in place.
    ref.cobb_vertex = P;
    return angle;
}

} // namespace

spine_texts measure_spine(const spine_landmark_set& marks, std::optional<std::pair<int, int>> selected_rows,
                          spine_reference& ref, vertebra_measures& table)
{
    spine_texts texts;
    // Both searches run before validity is judged, so that each text is filled even when the other
    // search fails. The lateral one must come first.
    const bool lateral = find_lateral(marks, ref, texts.lateral);
    const bool axial = find_axial(marks, ref, texts.axial);
    ref.valid = lateral && axial;
    // Cleared before the early return, so rows from earlier landmarks do not survive the loss of
    // the frame.
    table = vertebra_measures{};
    if (!ref.valid)
        return texts;

    std::array<vertebra_place, spine_vertebra_count> places{};
    for (int j = 0; j < spine_vertebra_count; ++j)
        if (marks.complete(j))
            places[static_cast<std::size_t>(j)] = measure_vertebra(marks, j, ref, table[static_cast<std::size_t>(j)]);

    // Reset once a frame exists, so a failed angle leaves no end vertebrae marked.
    ref.upper_end = ref.lower_end = -1;
    int upper = -1, lower = -1;
    if (selected_rows) {
        // One refused row is enough to make the choice automatic, which then overwrites both ends.
        upper = may_end(table, selected_rows->first) ? selected_rows->first : -1;
        lower = may_end(table, selected_rows->second) ? selected_rows->second : -1;
        if (upper > lower)
            std::swap(upper, lower);
    }
    const bool manual = upper >= 0 && lower >= 0;
    deviation_curve curve;
    if (manual) {
        // The slopes of the ends come from the run of complete vertebrae holding both.
        const vertebra_run run = run_holding(table, upper);
        // A gap between the selected rows leaves the curve unusable. The result is then the
        // failure text, not an automatic angle.
        if (run.holds(lower))
            curve = deviations(run, places);
    } else {
        const vertebra_run run = run_from(table, 0);
        curve = deviations(run, places);
        std::tie(upper, lower) = automatic_ends(run, curve);
    }
    const std::optional<double> angle =
        curve.ok && upper >= 0 && lower >= 0 ? cobb_angle(upper, lower, curve, places, ref) : std::nullopt;
    if (!angle) {
        texts.cobb = no_cobb_angle;
        return texts;
    }
    ref.upper_end = upper;
    ref.lower_end = lower;
    texts.cobb = wxString::Format(manual ? "Cobb angle is %.1f deg (manual)" : "Cobb angle is %.1f deg (auto)", *angle);
    return texts;
}
