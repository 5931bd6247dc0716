/*
 * Calibrates CT values against a bone density phantom marked by landmarks at its two ends.
 * calibrate_bone_density collects the landmarks as pixel positions, orders them into two pairs,
 * tells the phantom by the distance between its ends, averages the CT values in a disc at each rod
 * and fits a line through them. The result is a scale and an offset, written to the shared
 * resource record. Settings come from `res` and pixels from `frame_buffer`. The order of steps
 * matters: the pairing and the frame check make the later indexing valid.
 */
#include "import/bone_density_calibration.h"

#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"

#include <wx/log.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <vector>

namespace {

// A landmark as a frame index and a fractional pixel position in that frame.
struct entry {
    long frame;
    double column, row;
};

enum class phantom_kind { mindways, qrm, image_analysis, siemens };

// x and y are the disc's centre in pixels; sum and count gather the HU values found inside it.
struct disc_sum {
    double x = 0, y = 0;
    double sum = 0;
    long count = 0;
};

// collect_entries indexes positions by frame, so there must be at least one for each loaded frame.
// The clamp keeps a negative count from turning into a huge unsigned one.
bool positions_available()
{
    const std::size_t frames = std::size_t(std::max(0L, long(res->buf_frames->current_value())));
    return frames >= 1 && frame_buffer->positions.size() >= frames;
}

long rounded_frame(double z)
{
    return long(std::lround(z));
}

// The in-frame entries of the landmark list, and with positions the world landmarks that
// lie in a frame's plane, until `limit` are held.
std::vector<entry> collect_entries(bool with_positions)
{
    // Without positions only a single pair is collected; with them, up to two pairs.
    const std::size_t limit = with_positions ? 4 : 2;
    const double sx = res->xscale->current_value(), sy = res->yscale->current_value();
    std::vector<entry> entries;
    mtx inverse_calibration{};
    if (with_positions)
        inverse_calibration = mtx_inverse_from_pose(res->xtrans->current_value(), res->ytrans->current_value(),
                                                    res->ztrans->current_value(), res->azimuth->current_value(),
                                                    res->elevation->current_value(), res->roll->current_value());
    // The list's order is kept, and form_pairs depends on it: the first two entries are one pair,
    // the next two the other.
    for (const landmark& l : res->landmarks->current_value()->entries) {
        if (entries.size() >= limit)
            break;
        if (l.type == landmark_in_frame) {
            entries.push_back({rounded_frame(l.position[2]), l.position[0] / sx, l.position[1] / sy});
            continue;
        }
        if (!with_positions)
            continue;
        const point3 world{l.position[0], l.position[1], l.position[2]};
        for (std::size_t f = 0; f < std::size_t(res->buf_frames->current_value()) && entries.size() < limit; ++f) {
            // Takes the world point into the frame's own coordinates, where z is its distance from
            // the frame's plane.
            const mtx to_image =
                mtx_multiply(mtx_inverse_from_pose_f(*frame_buffer->positions[f].pose()), inverse_calibration);
            const point3 p = mtx_transform_point(to_image, world);
            // Near enough means within half a pixel's width: 0.025 cm for 0.05 cm pixels. One
            // landmark can match several closely spaced frames and then adds an entry for each.
            if (std::fabs(p.z) < std::fabs(sx) / 2)
                entries.push_back({long(f), p.x / sx, p.y / sy});
        }
    }
    return entries;
}

constexpr const char* four_landmarks_message =
    "The first two landmarks should be at either end of the phantom in one frame and the next two at the same ends "
    "of the phantom in another frame.";

// Pairs in the lower frame first; false (after the message) when the landmarks do not form them.
bool form_pairs(std::vector<entry>& e)
{
    if (e.size() == 4) {
        // The dot product is positive when both pairs run the same way along the phantom. Ends
        // marked (10, 50) to (170, 50) and then (170, 50) to (10, 50) give -25600 and are refused,
        // as interpolating between them would cross the rods over.
        const double dot = (e[1].column - e[0].column) * (e[3].column - e[2].column)
                           + (e[1].row - e[0].row) * (e[3].row - e[2].row);
        if (e[0].frame != e[1].frame || e[2].frame != e[3].frame || !(dot > 0)) {
            wxLogMessage(four_landmarks_message);
            return false;
        }
        // Both ends are swapped together, so each entry still faces its own end in the other
        // frame.
        if (e[2].frame < e[0].frame) {
            std::swap(e[0], e[2]);
            std::swap(e[1], e[3]);
        }
        return true;
    }
    if (e.size() == 2) {
        if (e[0].frame != e[1].frame) {
            wxLogMessage("The two landmarks should be in the same frame, one at either end of the phantom.");
            return false;
        }
        // One pair serves as both, so later code can count on four entries; the frame range is
        // then a single frame.
        e.push_back(e[0]);
        e.push_back(e[1]);
        return true;
    }
    wxLogMessage("To calibrate for BMD, you need to position two landmarks in the phantom rods / compartments, one "
                 "at each end of the phantom, in the same frame. Ideally you should also locate two further landmarks "
                 "at the same ends of the phantom in another frame.");
    return false;
}

// Each distance must lie strictly above its bound; the relative margin keeps an end distance
// of exactly 8, 6 or 4.2 cm at the lower phantom despite the rounding of pixel sizes.
phantom_kind recognise(const std::vector<entry>& e, double sx, double sy)
{
    const double dx = e[1].column - e[0].column, dy = e[1].row - e[0].row;
    const double d2 = dx * dx + dy * dy;
    // Turns a squared length in cm into squared pixels. With 0.05 cm pixels, 64 becomes 25600, or
    // 160 pixels between the ends.
    auto above = [&](double cm2) { return d2 > cm2 / (sx * sy) * (1 + 1e-9); };
    // Tested from the longest down, since a distance above 8 cm also passes the smaller bounds.
    if (above(64))
        return phantom_kind::mindways;
    if (above(36))
        return phantom_kind::qrm;
    if (above(17.64))
        return phantom_kind::image_analysis;
    return phantom_kind::siemens;
}

// Gives the disc centres for one frame, with t running from 0 at the lower pair to 1 at the upper,
// so a phantom lying askew to the frames is followed. The discs come in order from the first
// landmark to the second, and fit relies on those indices.
std::vector<disc_sum> sample_points(phantom_kind kind, double t, const std::vector<entry>& e)
{
    const double s[2] = {(1 - t) * e[0].column + t * e[2].column, (1 - t) * e[0].row + t * e[2].row};
    const double end[2] = {(1 - t) * e[1].column + t * e[3].column, (1 - t) * e[1].row + t * e[3].row};
    const double dx = end[0] - s[0], dy = end[1] - s[1];
    // `along` runs from 0 at the first landmark to 1 at the second. `off` scales with the
    // phantom's length: on a level line of 296 pixels, an offset of 5 is 10 rows.
    auto at = [&](double along, double off) {
        disc_sum d;
        d.x = s[0] + along * dx + off * -dy / 148;
        d.y = s[1] + along * dy + off * std::fabs(dx) / 148;
        return d;
    };
    switch (kind) {
    case phantom_kind::mindways: return {at(0, 0), at(0.25, 3), at(0.5, 5), at(0.75, 3), at(1, 0)};
    case phantom_kind::qrm:
    case phantom_kind::image_analysis: return {at(0, 0), at(0.5, 0), at(1, 0)};
    case phantom_kind::siemens: break;
    }
    return {at(0, 0), at(1, 0)};
}

// The mean HU of each disc over the frames of the two pairs; none (after a message) when a
// disc holds no pixel or a frame cannot be sampled.
std::optional<std::vector<double>> disc_means(phantom_kind kind, const std::vector<entry>& e)
{
    const double sx = res->xscale->current_value(), sy = res->yscale->current_value();
    // The squared disc radius in pixels: 0.25 is a radius of 0.5 cm and 0.36 one of 0.6 cm. With
    // 0.05 cm pixels the first gives 100, a radius of 10 pixels.
    const double r2 = (kind == phantom_kind::mindways || kind == phantom_kind::qrm ? 0.25 : 0.36) / (sx * sy);
    const long width = res->buf_width->current_value(), height = res->buf_height->current_value();
    const double hum = res->dicom_hum->current_value(), hub = res->dicom_hub->current_value();
    const long first = e[0].frame, last = e[2].frame;
    std::vector<disc_sum> sums;
    for (long f = first; f <= last; ++f) {
        // A single frame would divide by zero, so it takes t = 0. For frames 10 to 20, frame 15
        // gets 0.5.
        const double t = first < last ? double(f - first) / double(last - first) : 0;
        std::vector<disc_sum> points = sample_points(kind, t, e);
        // has_16bit_frames has already passed for this range, so the index is valid and the
        // pointer is not null.
        const std::uint16_t* samples = frame_buffer->images[std::size_t(f)].data16();
        for (disc_sum& p : points) {
            // Only the disc's bounding box can hold its pixels.
            const long c0 = std::max(0L, long(std::floor(p.x - std::sqrt(r2)))), c1 = std::min(width - 1, long(std::ceil(p.x + std::sqrt(r2))));
            // Clamping to the image keeps reads inside the frame; a disc wholly outside it leaves
            // an empty range and adds nothing to its count.
            const long r0 = std::max(0L, long(std::floor(p.y - std::sqrt(r2)))), r1 = std::min(height - 1, long(std::ceil(p.y + std::sqrt(r2))));
            for (long r = r0; r <= r1; ++r)
                for (long c = c0; c <= c1; ++c)
                    if ((p.x - c) * (p.x - c) + (p.y - r) * (p.y - r) < r2) {
                        // The stored sample becomes HU through the DICOM slope and intercept
                        // before it is added.
                        p.sum += samples[r * width + c] * hum + hub;
                        ++p.count;
                    }
        }
        // The first frame's discs become the totals and later frames add to them by index. This
        // works because one kind of phantom gives the same number of discs in every frame.
        if (sums.empty())
            sums = points;
        else
            for (std::size_t i = 0; i < sums.size(); ++i)
                sums[i].sum += points[i].sum, sums[i].count += points[i].count;
    }
    std::vector<double> means;
    for (const disc_sum& d : sums) {
        if (d.count == 0) {
            wxLogMessage("Calibration is not possible: one of the landmarks is outside the CT data");
            return std::nullopt;
        }
        // Pixels of all frames are pooled, so each weighs the same however many a frame
        // contributed.
        means.push_back(d.sum / double(d.count));
    }
    return means;
}

struct line_fit {
    double slope = 0, intercept = 0;
};

// Ordinary least squares. x of 0, 100, 200 with y of 10, 120, 230 gives a slope of 22000 / 20000 =
// 1.1 and an intercept of 10. The x values must not all be equal, or the divisor is zero.
line_fit fit_line(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = double(x.size());
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i], sy += y[i], sxy += x[i] * y[i], sxx += x[i] * x[i];
    }
    line_fit f;
    f.slope = (sxy - sx * sy / n) / (sxx - sx * sx / n);
    f.intercept = (sy - f.slope * sx) / n;
    return f;
}

// The line reads HU = scale x density + offset. The defaults leave a value unchanged.
struct calibration {
    double scale = 1, offset = 0;
    const char* phantom = "No";
    std::vector<wxString> report;
};

const char rod_letters[] = "EDCBA";

// Needs at least as many means as predictions, and no more than five predictions, one per letter.
// Discs beyond the predictions go unreported.
void report_points(calibration& c, const std::vector<double>& means, const std::vector<double>& predictions)
{
    for (std::size_t i = 0; i < predictions.size(); ++i)
        c.report.push_back(wxString::Format("Mean CT value for %c is %.2lf HU, equation gives %.2lf HU",
                                            rod_letters[i], means[i], predictions[i]));
}

// `format` must take exactly two doubles: the HU value, then the density. With scale 1.1 and
// offset 10, 120 HU gives 100.
void report_density(calibration& c, const char* format)
{
    const double hu = res->thickness_b->current_value();
    c.report.push_back(wxString::Format(format, hu, (hu - c.offset) / c.scale));
}

// Takes the means by value, because it may reorder them to match its tables.
calibration fit(phantom_kind kind, std::vector<double> m)
{
    calibration c;
    if (kind == phantom_kind::mindways) {
        // The landmarks may have been set from either end, so the list is turned to put the
        // brighter end first, as the tables below expect.
        if (m[0] < m[4])
            std::reverse(m.begin(), m.end());
        // Tells the solid phantom from the liquid one. The liquid densities 200, 50 and 0 give 50
        // / 200 = 0.25. The solid tables with a slope of 1 give 1299.0, 1162.5 and 1003.6, so
        // 158.9 / 295.4, about 0.54.
        const double ratio = (m[2] - m[3]) / (m[0] - m[3]);
        if (ratio > 0.35) {
            const std::vector<double> k2 = {375.8, 157.0, 58.9, -53.4, -51.8};
            const std::vector<double> water = {923.2, 1119.5, 1103.6, 1057.0, 1012.2};
            std::vector<double> y(5);
            // Each rod has its own base value; taking it away leaves the part that should follow
            // k2 in a straight line.
            for (std::size_t i = 0; i < 5; ++i)
                y[i] = m[i] - water[i];
            const line_fit f = fit_line(k2, y);
            std::vector<double> predicted(5);
            // The base value is added back so that the report compares like with like.
            for (std::size_t i = 0; i < 5; ++i)
                predicted[i] = f.slope * k2[i] + water[i] + f.intercept;
            report_points(c, m, predicted);
            // Only the stored calibration gets these fixed shifts; the reported predictions use
            // the fitted line as it is.
            c.scale = f.slope - 0.2174;
            c.offset = f.intercept + 999.6;
            c.phantom = "Mindways Solid K2HPO4";
            report_density(c, "K2HPO4-equivalent density for %.2lf HU is %.2lf mg/cc");
            return c;
        }
        const std::vector<double> x = {200, 100, 50, 0};
        // The fit uses the first four discs; the fifth only helped to choose the direction above.
        const line_fit f = fit_line(x, {m[0], m[1], m[2], m[3]});
        c.scale = f.slope, c.offset = f.intercept;
        report_points(c, m, {f.slope * 200 + f.intercept, f.slope * 100 + f.intercept, f.slope * 50 + f.intercept,
                             f.intercept});
        c.phantom = "Mindways Liquid K2HPO4";
        report_density(c, "Liquid-derived K2HPO4-equivalent density for %.2lf HU is %.2lf mg/cc");
        return c;
    }
    if (kind == phantom_kind::siemens) {
        // Two rods need no fit, and taking the lower as 0 and the higher as 200 makes their order
        // irrelevant. Means of 5 and 245 give offset 5 and scale 1.2.
        c.offset = std::min(m[0], m[1]);
        c.scale = (std::max(m[0], m[1]) - c.offset) / 200;
        c.phantom = "Siemens Osteo HA";
        report_density(c, "HA-equivalent density for %.2lf HU is %.2lf mg/cc");
        return c;
    }
    // Only the ends trade places; the middle disc stays in the middle, so the means line up with
    // x.
    if (m[0] < m[2])
        std::swap(m[0], m[2]);
    const std::vector<double> x =
        kind == phantom_kind::qrm ? std::vector<double>{200, 0, 100} : std::vector<double>{150, 75, 0};
    const line_fit f = fit_line(x, m);
    c.scale = f.slope, c.offset = f.intercept;
    std::vector<double> predicted;
    for (double v : x)
        predicted.push_back(f.slope * v + f.intercept);
    report_points(c, m, predicted);
    c.phantom = kind == phantom_kind::qrm ? "QRM Bone HA (?)" : "Image Analysis Solid HA";
    report_density(c, "HA-equivalent density for %.2lf HU is %.2lf mg/cc");
    return c;
}

// Expects first <= last, as form_pairs arranges. Every frame in between is checked too, because
// disc_means samples them all.
bool has_16bit_frames(long first, long last)
{
    const long frames = long(frame_buffer->images.size());
    if (first < 0 || last >= frames || last >= long(res->buf_frames->current_value())) {
        wxLogMessage("Calibration is not possible: a landmark lies in a frame that is not loaded.");
        return false;
    }
    for (long f = first; f <= last; ++f)
        if (!frame_buffer->images[std::size_t(f)].data16()) {
            wxLogMessage("Calibration is not possible: frame %li holds no 16-bit CT data.", f);
            return false;
        }
    return true;
}

void write_calibration(const calibration& c)
{
    // Compares with the pending value, so a write already queued counts and an equal one is not
    // repeated.
    if (res->dicom_bmd_scale->pending_value() != c.scale)
        res->dicom_bmd_scale->write(c.scale);
    if (res->dicom_bmd_offset->pending_value() != c.offset)
        res->dicom_bmd_offset->write(c.offset);
    res->dicom_bmd_phantom->write(wxString(c.phantom));
    base_res_t::make_pending_writes_happen();
}

} // namespace

void calibrate_bone_density()
{
    if (res->buf_frames->current_value() == 0 || !res->buf_dicom->current_value() || frame_buffer->images.empty()
        || !frame_buffer->images[0].data16())
        return;
    std::vector<entry> entries = collect_entries(positions_available());
    // form_pairs must come first: only its success guarantees the entries[2] read here and later.
    if (!form_pairs(entries) || !has_16bit_frames(entries[0].frame, entries[2].frame))
        return;
    const phantom_kind kind = recognise(entries, res->xscale->current_value(), res->yscale->current_value());
    const std::optional<std::vector<double>> means = disc_means(kind, entries);
    if (!means)
        return;
    const calibration c = fit(kind, *means);
    // Equal means give a scale of 0, by which a density could not be worked out. NaN passes the
    // first test and is caught by the finite checks.
    if (!(c.scale != 0) || !std::isfinite(c.scale) || !std::isfinite(c.offset)) {
        wxLogMessage("Calibration is not possible: the phantom's rods show no difference in density.");
        return;
    }
    // In a script the report is left out, but the messages that explain a failure are still
    // logged.
    const bool quiet = res->in_script->current_value();
    if (!quiet && kind != phantom_kind::siemens)
        for (const wxString& line : c.report)
            wxLogMessage("%s", line);
    write_calibration(c);
    if (!quiet && kind == phantom_kind::siemens)
        for (const wxString& line : c.report)
            wxLogMessage("%s", line);
}
