/*
 * Makes the strain images of a freehand sweep: each frame's strain is computed in two dimensions,
 * spread onto the grids of other frames, normalised and written back as display images.
 * generate_freehand_3d_elastogram drives this and leaves early when the images still match the
 * buffer. persist_freehand_strain sums weight and strain times weight per grid point, either over
 * frames close in space, where for_each_grid_hit projects one grid onto another's plane, or over
 * neighbours in time. The sums become strains only in normalise, after the last frame has
 * contributed. The two-dimensional pipeline reports on its last call alone, so its masks and
 * refusals are read before the next frame is computed.
 */
#include "strain/freehand_elastogram.h"

#include "reslice/reslice_services.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "strain/elastography.h"
#include "strain/frame_analysis.h"
#include "strain/post_filter_reach.h"
#include "strain/probe_definition.h"
#include "strain/rf_strain_conversion.h"
#include "strain/share_text.h"
#include "strain/strain_display.h"
#include "strain/strain_settings.h"
#include "strain/work_array.h"

#include <wx/log.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace elastography {

namespace {

// The buffer's frame count at the end of the last completed run, or -1 before the first and after
// a cancelled one. A different count in up_to_date starts the computation again.
long completed_frames = -1;

template <typename T>
void allocate(std::vector<T>& array, std::size_t count, const char* message)
{
    allocate_work_array(array, count, "generate_freehand_3d_elastogram", message);
}

bool up_to_date()
{
    const long frames = res->buf_frames->read();
    if (frames != completed_frames || !frame_buffer)
        return false;
    // One frame with another stamp is enough to recompute the whole sweep, since its strain may
    // have been persisted into other frames.
    const auto redraw = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    for (long k = 0; k < frames; ++k) {
        const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
        if (!frame || frame.rf_stamp() != redraw)
            return false;
    }
    return true;
}

// Image-to-world transform of each frame; nothing for a frame without a pose.
std::vector<std::optional<mtx>> frame_transforms(long frames)
{
    // The calibration stands on the right of the product below, so it acts first: image to sensor,
    // then the frame's pose takes sensor to world.
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    std::vector<std::optional<mtx>> transforms(static_cast<std::size_t>(frames));
    for (long k = 0; k < frames; ++k) {
        const pose_handle pose = frame_buffer->positioncp(static_cast<std::int32_t>(k));
        if (pose && pose.pose())
            transforms[static_cast<std::size_t>(k)] = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    }
    return transforms;
}

float bilinear(const float* grid, const freehand_grid& g, double line, double window)
{
    const int l0 = std::max(0, static_cast<int>(std::floor(line)));
    const int w0 = std::max(0, static_cast<int>(std::floor(window)));
    // The upper neighbours stop at the last line and window, so a position up to half a cell past
    // them repeats the edge value and reads nothing outside the grid.
    const int l1 = std::min(l0 + 1, g.lines - 1), w1 = std::min(w0 + 1, g.windows - 1);
    const double fl = line - std::floor(line), fw = window - std::floor(window);
    auto at = [&](int l, int w) { return static_cast<double>(grid[w + static_cast<std::ptrdiff_t>(l) * g.windows]); };
    return static_cast<float>((1 - fl) * ((1 - fw) * at(l0, w0) + fw * at(l0, w1)) +
                              fl * ((1 - fw) * at(l1, w0) + fw * at(l1, w1)));
}

struct spatial_persistence {
    double distance = 0;   // D: the 2-D filter range as a distance
    bool gaussian = false;
    std::vector<float> table;  // exp(-(z/D)^2) for |z| up to 2D in 500 steps

    // The plain filter counts points within D alike; the Gaussian runs on to 2D, where its weight
    // is down to exp(-4), about 0.018.
    double cut_off() const { return gaussian ? 2 * distance : distance; }
    float weight(double z) const
    {
        if (!gaussian)
            return 1;
        // Rounds to the nearest table entry: z = D gives 250, which holds exp(-1), about 0.37, and
        // z = 2D gives the last one, 500. Anything beyond the table weighs nothing.
        const int i = static_cast<int>(std::abs(z) * 500 / (2 * distance) + 0.5);
        return i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : 0.0f;
    }
};

// A cheap test that spares persist_into the walk over the grid. Distance from k's plane varies
// linearly over j's rectangle, so its extremes are at the corners: if all four lie on one side and
// beyond the cut-off, so does every point between. The distance along j's normal is at least the
// perpendicular one, so no grid point within the cut-off is lost.
bool planes_meet(const freehand_grid& g, const mtx& to_k, double cut_off)
{
    const std::array<point3, 4> corners = g.corners();
    double z[4];
    for (int i = 0; i < 4; ++i) {
        z[i] = mtx_transform_point(to_k, corners[i]).z;
        if (std::abs(z[i]) <= cut_off)
            return true;
    }
    // Corners far off on opposite sides still have the plane passing between them. The corners
    // must come in order round the rectangle for these pairs to be its edges.
    for (int i = 0; i < 4; ++i)
        if (z[i] * z[(i + 1) % 4] <= 0)
            return true;
    return false;
}

// Where the line through a point of frame j along j's normal meets frame k's plane: the
// point in k's image plane and the signed distance along the normal.
struct plane_hit {
    double x, y, t;
};

// Takes p into k's coordinates and moves it along the normal until z is 0. With q.z = 4 and
// normal.z = 0.8, t is -5: the more the planes tilt against each other, the longer the path.
plane_hit hit_in_plane(const mtx& to_k, const point3& normal, const point3& p)
{
    const point3 q = mtx_transform_point(to_k, p);
    const double t = -q.z / normal.z;
    return {q.x + t * normal.x, q.y + t * normal.y, t};
}

plane_hit along(const plane_hit& a, const plane_hit& b, double f)
{
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.t + f * (b.t - a.t)};
}

}  // namespace

// A linear probe's grid maps affinely, so its points are reached from the four corners by
// constant steps; a curved probe's lines are straight, so each line's ends are intersected and
// its windows stepped along it.
void for_each_grid_hit(const freehand_grid& g, const mtx& to_k,
                       const std::function<void(int line, int window, const grid_hit& hit)>& visit)
{
    // The third column of to_k is j's z axis, the normal of its image plane, seen in k's
    // coordinates.
    const point3 normal = {to_k.m[2][0], to_k.m[2][1], to_k.m[2][2]};
    if (normal.z == 0)
        return;  // the grid's lines along its normal never meet the other plane
    if (g.radius <= 0) {
        grid_hit corner[4];
        const double lines = g.lines, windows = g.windows;
        // The corners lie one past the last line and window, so exactly `lines` and `windows`
        // steps fit between them and the divisions below give the change per single step. They run
        // round the grid: 0 to 1 and 3 to 2 go along the lines, 0 to 3 and 1 to 2 along the
        // windows.
        const double corner_line[4] = {0, lines, lines, 0}, corner_window[4] = {0, 0, windows, windows};
        for (int i = 0; i < 4; ++i) {
            const plane_hit h = hit_in_plane(to_k, normal, g.point(corner_line[i], corner_window[i]));
            g.grid_position(h.x, h.y, corner[i].line, corner[i].window);
            corner[i].distance = h.t;
        }
        // Steps per line and per window: the mean of the two opposite edges.
        auto step = [&](double grid_hit::*c, int a0, int a1, int b0, int b1, int n) {
            return ((corner[a1].*c - corner[a0].*c) + (corner[b1].*c - corner[b0].*c)) / 2 / n;
        };
        const grid_hit per_line = {step(&grid_hit::line, 0, 1, 3, 2, g.lines),
                                   step(&grid_hit::window, 0, 1, 3, 2, g.lines),
                                   step(&grid_hit::distance, 0, 1, 3, 2, g.lines)};
        const grid_hit per_window = {step(&grid_hit::line, 0, 3, 1, 2, g.windows),
                                     step(&grid_hit::window, 0, 3, 1, 2, g.windows),
                                     step(&grid_hit::distance, 0, 3, 1, 2, g.windows)};
        for (int line = 0; line < g.lines; ++line)
            for (int window = 0; window < g.windows; ++window)
                visit(line, window,
                      grid_hit{corner[0].line + line * per_line.line + window * per_window.line,
                               corner[0].window + line * per_line.window + window * per_window.window,
                               corner[0].distance + line * per_line.distance + window * per_window.distance});
        return;
    }
    for (int line = 0; line < g.lines; ++line) {
        const plane_hit first = hit_in_plane(to_k, normal, g.point(line, 0));
        const plane_hit last = hit_in_plane(to_k, normal, g.point(line, g.windows));
        for (int window = 0; window < g.windows; ++window) {
            // Hits are evenly spaced along a straight line, so interpolating between its ends is
            // exact. Their grid position is not linear in x and y, as it needs an angle and a
            // radius, and so it is worked out for each window.
            const plane_hit h = along(first, last, static_cast<double>(window) / g.windows);
            grid_hit at{0, 0, h.t};
            g.grid_position(h.x, h.y, at.line, at.window);
            visit(line, window, at);
        }
    }
}

namespace {

// Frame k's strain spread onto the grid points of frame j that lie close to k's plane.
void persist_into(const freehand_grid& g, const spatial_persistence& p, const mtx& frame_j, const mtx& frame_k,
                  const float* strain_k, const float* weight_k, freehand_grids& acc, long j)
{
    // Takes frame j's image coordinates to the world and from there into frame k's. For j equal to
    // k this is the identity up to rounding, so a frame contributes to itself at distance 0.
    const mtx to_k = mtx_multiply(mtx_rigid_inverse(frame_k), frame_j);
    if (!planes_meet(g, to_k, p.cut_off()))
        return;
    const int count = g.count();
    float* strain_j = acc.strain_of(j, count);
    float* weight_j = acc.weight_of(j, count);
    float* squared_j = acc.squared.empty() ? nullptr : acc.squared.data() + j * count;
    for_each_grid_hit(g, to_k, [&](int line, int window, const grid_hit& h) {
        // Half a cell is allowed around k's grid, so that each of its samples covers a full cell;
        // farther out k measured nothing.
        if (std::abs(h.distance) > p.cut_off() || h.line < -0.5 || h.line > g.lines - 0.5 || h.window < -0.5 ||
            h.window > g.windows - 0.5)
            return;
        const float closeness = p.weight(h.distance);
        // The weight falls both with k's own confidence at the hit and with the distance between
        // the planes. strain_j holds a weighted sum until normalise divides it.
        const float q_k = bilinear(weight_k, g, h.line, h.window) * closeness;
        const int at = window + line * g.windows;
        strain_j[at] += bilinear(strain_k, g, h.line, h.window) * q_k;
        weight_j[at] += q_k;
        // Sums weight times closeness squared, which normalise needs to undo the Gaussian's
        // scaling of the weights.
        if (squared_j)
            squared_j[at] += q_k * closeness;
    });
}

void add_frame(const float* strain_k, const float* weight_k, int count, float* strain_j, float* weight_j)
{
    // The counterpart of persist_into for frames whose grids are taken to coincide: point i goes
    // to point i, with no projection.
    for (int i = 0; i < count; ++i) {
        strain_j[i] += strain_k[i] * weight_k[i];
        weight_j[i] += weight_k[i];
    }
}

void normalise(freehand_grids& acc, bool gaussian)
{
    // Points that nothing reached have weight 0 and are left undivided.
    for (std::size_t i = 0; i < acc.strain.size(); ++i) {
        if (acc.weight[i] > 0)
            acc.strain[i] /= acc.weight[i];
        // Makes the weight independent of distance for a single contribution: weight 0.8 at
        // closeness 0.5 sums to 0.4 with a square sum of 0.2, and 0.16 / 0.2 is 0.8 again. With a
        // second contribution of 0.8 at closeness 1 the result is 1.44 / 1.0 = 1.44, a little
        // under the 1.6 of two at full closeness.
        if (gaussian)
            acc.weight[i] = acc.squared[i] != 0 ? acc.weight[i] * acc.weight[i] / acc.squared[i] : 0.0f;
    }
}

// A compound frame holds, for each vector, the lines of every steering angle in use from
// RES_RF_FOCUS on; freehand strain is made from the zero-degree one (the nearest to it).
std::ptrdiff_t zero_degree_line_offset(const strain_settings& s)
{
    if (!rf_probe.has_steering_angles())
        return 0;
    constexpr int angle_indices = 15;
    const int in_use = std::min<int>(angle_indices, static_cast<int>(rf_probe.steering_angles.size()));
    int best = -1;
    // Looks only at the angles recorded, rf_focii of them from rf_focus on. The strict comparison
    // keeps the first of two equally steep ones.
    for (int i = std::max(0, s.rf_focus); i < s.rf_focus + s.rf_focii && i < in_use; ++i)
        if (best < 0 || std::abs(rf_probe.steering_angles[static_cast<std::size_t>(i)]) <
                            std::abs(rf_probe.steering_angles[static_cast<std::size_t>(best)]))
            best = i;
    // The offset counts from the first recorded line, not from angle 0: with rf_focus 2, rf_focii
    // 3 and the flattest angle at index 3, it is one line of rf_samples.
    return best < 0 ? 0 : static_cast<std::ptrdiff_t>(best - s.rf_focus) * s.rf_samples;
}

// The frames that show no strain of their own, told to the user once for the whole sweep:
// those the two-dimensional pipeline refused as compressed beyond the tracking's reach, those
// that came through blank (dropped while recording, or saturated) or are compared with one, which
// have no echoes to track, and those whose every window was masked, or all but a lone few. Such
// a frame shows no strain at all: its neighbours' strain, persisted into its plane, would read
// as its own.
class untracked_frames {
public:
    // Blank frames are sorted out first, as they are not sent through the pipeline. For the others
    // the refusal belongs to the last pipeline call, so this has to run before the next frame is
    // computed. A frame that failed for another reason enters no list and keeps what its
    // neighbours persist into it.
    void note(long k, bool blank)
    {
        if (blank) {
            blank_.push_back(k);
            return;
        }
        if (!last_frame_beyond_tracking())
            return;
        refused_.push_back(k);
        last_why_ = last_frame_refusal();
    }
    void note_masked(long k, const strain_masks& masks)
    {
        masked_.push_back(k);
        last_masks_ = masks;
    }
    // Has to wait until the last frame has been persisted, because later frames can still add to
    // an earlier frame's grid.
    void clear_refused(freehand_grids& acc, int count) const
    {
        for (const std::vector<long>* frames : {&refused_, &blank_, &masked_})
            for (long k : *frames) {
                std::fill_n(acc.strain_of(k, count), count, 0.0f);
                std::fill_n(acc.weight_of(k, count), count, 0.0f);
            }
    }
    void report(long frames) const
    {
        struct group {
            const std::vector<long>& frames;
            wxString why;
        };
        // A frame is noted at most once, so the groups do not overlap and their sizes can be added
        // up.
        std::vector<group> groups;
        if (!refused_.empty())
            groups.push_back({refused_, wxString::Format("compressed too much against the frame each is compared "
                                                         "with to be tracked (the last, frame %ld: %s)",
                                                         refused_.back(), last_why_)});
        if (!blank_.empty())
            groups.push_back({blank_, "blank or compared with a blank frame (dropped while recording, or saturated): they hold no "
                                      "echoes to track"});
        if (!masked_.empty())
            groups.push_back({masked_, wxString::Format("masked over every window, or all but fewer than 1 in "
                                                        "1,000 (the last, frame %ld: %s)",
                                                        masked_.back(), strain_mask_note(last_masks_, "its windows"))});
        if (groups.empty())
            return;
        long total = 0, first = frames;
        for (const group& g : groups) {
            total += static_cast<long>(g.frames.size());
            // Frames are noted in rising order, so the front of each list is its earliest.
            first = std::min(first, g.frames.front());
        }
        wxString text =
            wxString::Format("Freehand strain: %ld of %ld frames (%s of the sweep), the first of them frame %ld, ",
                             total, frames, share_text(total, frames), first);
        if (groups.size() == 1) {
            text += "are " + groups.front().why + "; they are masked and show no strain of their own.";
        } else {
            text += "show no strain of their own: ";
            // Joins the reasons as a list, such as "3 are ..., 2 are ..., and 4 are ...".
            for (std::size_t k = 0; k < groups.size(); ++k)
                text += wxString::Format("%s%ld are %s", k == 0 ? "" : k + 1 == groups.size() ? ", and " : ", ",
                                         static_cast<long>(groups[k].frames.size()), groups[k].why);
            text += ".";
        }
        if (!refused_.empty())
            text += " Compress more slowly while recording.";
        wxLogWarning("%s", text);
    }

private:
    std::vector<long> refused_, blank_, masked_;
    wxString last_why_;
    strain_masks last_masks_;
};

// Whether a frame's strain shows more than a lone few windows through the display's noise
// mask: where all the others lie within their noise, fewer than 1 in 1,000 passing it are the
// noise's own excursions (a sweep at -0.05 %: 1 or 2 of 6,096 windows at a frame's edge), not
// strain the frame measured.
bool shows_more_than_a_lone_few(const std::vector<float>& weight, int noise)
{
    const noise_mask mask(noise);
    const auto shown = std::count_if(weight.begin(), weight.end(), [&mask](float w) { return mask.shows(w); });
    // Of 6,096 windows at least 7 must show: 7,000 reaches 6,096, while 6,000 does not. The first
    // test also turns away an empty grid.
    return shown > 0 && 1000 * static_cast<double>(shown) >= static_cast<double>(weight.size());
}

// A frame that came through without echoes: blank, or saturated at one value.
bool blank_frame(long k, long frames)
{
    // A neighbour outside the buffer does not count as blank, so the partner index 1 of a sweep
    // with a single frame is harmless.
    if (k < 0 || k >= frames)
        return false;
    const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
    // A frame without an image or RF data is not called blank here; persist_freehand_strain tests
    // for that itself.
    if (!frame || !frame.rf())
        return false;
    return !holds_echoes(frame.rf(), static_cast<std::size_t>(frame.rf_size()));
}

// Whether frame k or the frame it is compared with (the one before, the next for the first)
// came through blank.
bool blank_pair(long k, long frames)
{
    return blank_frame(k, frames) || blank_frame(k == 0 ? 1 : k - 1, frames);
}

// What the user should know of the sweep's strain, on the status line after the frames' own:
// how it was persisted when the filter stands at the program's start, what filter was bounded,
// and the share of the windows masked.
void report_on_status_line(const freehand_persistence& choice, int algorithm, int range_asked, double window_mm,
                           const strain_masks& masks)
{
    // Empty notes are left out, and when none remains the status line keeps the text it has.
    wxString notes;
    const auto add = [&notes](const wxString& note) {
        if (!note.empty())
            notes += (notes.empty() ? "" : "; ") + note;
    };
    if (choice.from_start)
        add("the filter stands at the program's start, made for single frames, so the sweep is persisted as the "
            "Strain page's freehand presets persist it, with the Gaussian filter over one window");
    else
        add(filter_bound_note(algorithm, range_asked, window_mm, false));
    add(strain_mask_note(masks, "the frames' windows"));
    if (!notes.empty())
        res->alert_string->write("Freehand strain: " + notes);
}

bool compute_frame(const freehand_grid& g, const std::int16_t* rf, float* strain, float* weight)
{
    // Asks for the strain and weight grids only, with no picture. Zero full sizes switch window
    // mode off, and the angle index is -1 because the caller has already moved rf to the line of
    // the steering angle it wants.
    const strain_region& r = g.region;
    return generate_elastogram(r.samples, r.vectors, rf, r.rows, nullptr, g.scan.y_pos, r.samples_per_row,
                               static_cast<int>(res->rf_sample_offset->read()), r.first_vector, r.first_sample,
                               r.windowed ? r.full_vectors : 0, r.windowed ? r.full_rows : 0, -1, 0, strain, weight,
                               nullptr);
}

// The persisted strain of frame j as its display image, stamped with the current redraw count.
void display_frame(const freehand_grid& g, const strain_settings& s, freehand_grids& acc, long j,
                   std::vector<float>& strain, std::vector<float>& weight, std::vector<std::uint16_t>& picture)
{
    const strain_region& r = g.region;
    // Fills the region from the coarser grid first, so both buffers must hold a value for each row
    // and vector of the region, not just for each grid point.
    upsample_strain(r.vectors, r.rows, g.lines, g.windows, static_cast<float>(g.step), g.skip,
                    acc.strain_of(j, g.count()), acc.weight_of(j, g.count()), strain.data(), weight.data());
    strain_to_display(r.vectors, r.rows, r.full_vectors, r.full_rows, r.first_vector, r.first_row, s.diff_offset,
                      strain.data(), weight.data(), picture.data(), s.display);
    write_frame_strain_image(j, picture.data(), r.full_vectors, r.full_rows, g.scan);
}

}  // namespace

point3 freehand_grid::point(double line, double window) const
{
    if (radius <= 0)
        return {x0 + line * step * pitch, y0 + window * skip * scan.rf_scale, 0};
    // On a curved probe the grid indices become a vector and a row of the full image, then an
    // angle from its middle vector and a distance from the apex.
    const double v = region.first_vector + line * step;
    const double r = region.first_row + window * skip;
    const double angle = (v - region.full_vectors / 2.0) * pitch / (2 * radius);
    const double distance = radius + (scan.y_pos + r) * scan.rf_scale;
    return {apex_x + distance * std::sin(angle), apex_y + distance * std::cos(angle), 0};
}

// The exact inverse of point() for both probe shapes. A change to one has to be made in the other,
// or frames would be persisted into the wrong windows. The results are fractional and may lie
// outside the grid.
void freehand_grid::grid_position(double x, double y, double& line, double& window) const
{
    if (radius <= 0) {
        line = (x - x0) / (step * pitch);
        window = (y - y0) / (skip * scan.rf_scale);
        return;
    }
    const double angle = std::atan2(x - apex_x, y - apex_y);
    const double v = angle * 2 * radius / pitch + region.full_vectors / 2.0;
    const double r = (std::hypot(x - apex_x, y - apex_y) - radius) / scan.rf_scale - scan.y_pos;
    line = (v - region.first_vector) / step;
    window = (r - region.first_row) / skip;
}

std::array<point3, 4> freehand_grid::corners() const
{
    // The order goes round the rectangle, as planes_meet needs.
    if (radius <= 0)
        return {point(0, 0), point(lines, 0), point(lines, windows), point(0, windows)};
    // The bounding rectangle of the region's sector.
    const double theta0 = (region.first_vector - region.full_vectors / 2.0) * effective_pitch / (2 * radius);
    const double theta1 =
        (region.first_vector + region.vectors - region.full_vectors / 2.0) * effective_pitch / (2 * radius);
    const double near = radius + (scan.y_pos + region.first_row) * scan.rf_scale;
    const double far = radius + (scan.y_pos + region.first_row + region.rows) * scan.rf_scale;
    double x_min, x_max, y_min, y_max;
    // Which arc and which edge line give each limit depends on whether the sector lies to one side
    // of the vertical or spans it.
    if (theta0 > 0) {
        x_min = near * std::sin(theta0), x_max = far * std::sin(theta1);
        y_min = near * std::cos(theta1), y_max = far * std::cos(theta0);
    } else if (theta1 < 0) {
        x_min = far * std::sin(theta0), x_max = near * std::sin(theta1);
        y_min = near * std::cos(theta0), y_max = far * std::cos(theta1);
    } else {
        // Across the vertical the far arc is deepest at angle 0, and the shallowest point is on
        // the near arc at the wider edge. For near 4, far 8 and edges at -30 and 30 degrees, x
        // runs from -4 to 4 and y from 3.46 to 8.
        x_min = far * std::sin(theta0), x_max = far * std::sin(theta1);
        y_min = near * std::cos(std::max(std::abs(theta0), std::abs(theta1))), y_max = far;
    }
    x_min += apex_x, x_max += apex_x, y_min += apex_y, y_max += apex_y;
    return {point3{x_min, y_min, 0}, point3{x_max, y_min, 0}, point3{x_max, y_max, 0}, point3{x_min, y_max, 0}};
}

std::optional<freehand_grid> freehand_grid_of(const strain_settings& s)
{
    freehand_grid g;
    g.scan = current_strain_scan_geometry();
    // The scales must be positive because grid_position and the step below divide by them.
    if (!current_strain_region(g.scan, g.region) || g.region.rows < 1 || g.region.vectors < 1 ||
        g.scan.rf_scale <= 0 || rf_probe.vector_scale <= 0)
        return std::nullopt;
    g.skip = s.skip_pixels;
    g.pitch = rf_probe.vector_scale;
    g.effective_pitch = rf_probe.effective_vector_scale > 0 ? rf_probe.effective_vector_scale : g.pitch;
    // With a lateral difference filter on, lines are spaced about as far apart as windows: skip
    // 10, rf_scale 0.01 and pitch 0.03 give 3.33, so every third vector. Otherwise each vector has
    // its line. The spacing is never below one vector.
    g.step = s.diff_2d || s.diff_3d ? std::max(1, static_cast<int>(g.skip * g.scan.rf_scale / g.pitch)) : 1;
    // Counts the first row and each skip-th one after it: 101 rows at skip 10 give 11 windows, 100
    // rows give 10. The skip must not be 0.
    g.windows = (g.region.rows - 1) / g.skip + 1;
    g.lines = (g.region.vectors - 1) / g.step + 1;
    g.radius = rf_probe.radius;
    g.x0 = (g.region.first_vector + g.scan.vector_offset) * g.pitch - g.scan.x_pos * g.scan.rf_scale;
    g.y0 = g.region.first_row * g.scan.rf_scale;
    if (g.radius > 0) {
        const double half_angle = g.pitch / (2 * g.radius) * g.region.full_vectors * 0.5;
        g.apex_x = (g.scan.image_width / 2.0 - g.scan.x_pos) * g.scan.rf_scale;
        // Puts the apex so far above the image that the probe's face, at distance radius, reaches
        // y = -y_pos * rf_scale at the outermost vectors.
        g.apex_y = -g.radius * std::cos(half_angle) - g.scan.y_pos * g.scan.rf_scale;
    }
    return g;
}

freehand_hooks& installed_freehand_hooks()
{
    // Handed out by reference, so a caller installs its hooks by assigning to it. A hook left
    // empty is skipped where it would be used.
    static freehand_hooks hooks;
    return hooks;
}

long freehand_completed_frames()
{
    return completed_frames;
}

// Chooses between the spatial filters and averaging in time, and says whether the user should be
// asked before going on without a spatial one.
freehand_persistence freehand_persistence_of(const strain_settings& s)
{
    freehand_persistence p;
    const int algorithm = s.post_filter.algorithm;
    // A default-made settings object stands for the program's start. The comparison uses the range
    // asked for, since filter_range may have been bounded.
    const strain_settings start;
    p.from_start = algorithm == start.post_filter.algorithm && s.filter_range_asked == start.filter_range_asked;
    p.asks = algorithm != 1 && algorithm != 3 && !p.from_start;
    if (p.from_start) {
        p.spatial = p.gaussian = true;
        p.range = 1;
        return p;
    }
    // Algorithm 1 is the plain spatial filter and 3 the Gaussian one. With a range of 0 neither
    // has any reach, so frames are averaged in time instead, without a question.
    p.spatial = (algorithm == 1 || algorithm == 3) && s.filter_range != 0;
    p.gaussian = p.spatial && algorithm == 3;
    p.range = s.filter_range;
    return p;
}

bool persist_freehand_strain(const freehand_grid& g, const strain_settings& s, long frames, bool computing,
                             build_progress* progress, freehand_grids& acc)
{
    const int algorithm = s.post_filter.algorithm;
    const freehand_persistence choice = freehand_persistence_of(s);
    const bool spatial = choice.spatial;
    spatial_persistence persistence;
    // The filter's range in windows as a distance: skip 10, range 1 and rf_scale 0.01 give 0.1, so
    // the Gaussian persists across 0.2 to each side.
    persistence.distance = static_cast<double>(g.skip) * choice.range * g.scan.rf_scale;
    persistence.gaussian = choice.gaussian;
    std::vector<std::optional<mtx>> transforms;
    if (spatial) {
        transforms = frame_transforms(frames);
        // Entry k stands for the distance 2D * k / 500, which is 0.004 * k times D. weight() looks
        // entries up with the same spacing.
        if (persistence.gaussian)
            for (int k = 0; k <= 500; ++k)
                persistence.table.push_back(std::exp(-std::pow(0.004f * static_cast<float>(k), 2.0f)));
    }
    const int count = g.count();
    // Multiplied as std::size_t, because frames times windows of a long sweep can exceed an int.
    const std::size_t volume = static_cast<std::size_t>(frames) * static_cast<std::size_t>(count);
    std::vector<float> strain, weight;
    allocate(acc.strain, volume, "Couldn't malloc strain3D array");
    allocate(acc.weight, volume, "Couldn't malloc corr3D array");
    allocate(strain, static_cast<std::size_t>(count), "Couldn't malloc strain array");
    allocate(weight, static_cast<std::size_t>(count), "Couldn't malloc corr array");
    if (persistence.gaussian)
        allocate(acc.squared, volume, "Couldn't malloc pdenom3D array");

    const long paired = res->flap_pairedscan->read();
    // An odd persistence of 5 takes 2 frames to each side and the frame itself, 5 in all; 4 takes
    // the same ones.
    const int half_range = s.persistence / 2;
    const std::ptrdiff_t line_offset = zero_degree_line_offset(s);
    untracked_frames untracked;
    strain_masks masks;
    // When the user declined, each frame is skipped and the function returns false, just as after
    // a cancel at the first frame.
    bool cancelled = !computing;
    for (long k = 0; k < frames; ++k) {
        if (progress && !cancelled &&
            !progress->update(static_cast<int>(10 * k),
                              wxString::Format("Calculating filtered freehand strain for frame %li of %li.", k, frames)))
            cancelled = true;
        // In paired scans the first frame of each group would be compared with the last of the
        // group before. With groups of 2, frames 0, 2 and 4 make no strain, but their neighbours
        // can still be persisted into them. A cancel keeps what was summed so far.
        if (cancelled || (paired > 1 && k % paired == 0))
            continue;
        const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
        const bool blank = blank_pair(k, frames);
        // Tested in this order so that a blank pair never reaches the pipeline and RF data is
        // known to exist before the offset is added.
        if (blank || !frame || !frame.rf() ||
            !compute_frame(g, frame.rf() + line_offset, strain.data(), weight.data())) {
            untracked.note(k, blank);
            continue;  // no strain of its own: it contributes nothing
        }
        // Counts the masks of each frame that gave an estimate, including those dropped just below
        // as all but masked.
        masks += last_frame_masks();
        if (!shows_more_than_a_lone_few(weight, s.display.noise)) {
            untracked.note_masked(k, last_frame_masks());
            continue;  // every window masked, or all but a lone few: nothing of its own to persist
        }
        const std::optional<mtx> own = spatial ? transforms[static_cast<std::size_t>(k)] : std::nullopt;
        if (!own) {
            // Over neighbouring frames in time; without a pose only into itself.
            const long reach = spatial ? 0 : half_range;
            for (long j = std::max(0L, k - reach); j <= std::min(frames - 1, k + reach); ++j)
                add_frame(strain.data(), weight.data(), count, acc.strain_of(j, count), acc.weight_of(j, count));
            continue;
        }
        // Each frame is tried against every frame with a pose, itself included, so the work grows
        // with the square of the sweep's length. planes_meet rejects the distant pairs early.
        for (long j = 0; j < frames; ++j)
            if (transforms[static_cast<std::size_t>(j)])
                persist_into(g, persistence, *transforms[static_cast<std::size_t>(j)], *own, strain.data(),
                             weight.data(), acc, j);
    }
    normalise(acc, persistence.gaussian);
    untracked.clear_refused(acc, count);
    untracked.report(frames);
    report_on_status_line(choice, algorithm, s.filter_range_asked, 10 * g.skip * g.scan.rf_scale, masks);
    return !cancelled;
}

void generate_freehand_3d_elastogram()
{
    if (!frame_buffer || up_to_date())
        return;
    const strain_settings s = read_strain_settings();
    // The loops stay within the images that exist, even if the frame count says more.
    const long frames = std::min<long>(res->buf_frames->read(), static_cast<long>(frame_buffer->images.size()));
    const std::optional<freehand_grid> grid = freehand_grid_of(s);
    if (!grid || frames <= 0) {
        wxLogWarning("No freehand strain: the probe or the RF display gives no strain grid.");
        return;
    }
    const freehand_grid& g = *grid;
    // Without an installed hook nobody is asked and the computation goes ahead.
    bool computing = true;
    if (freehand_persistence_of(s).asks && installed_freehand_hooks().continue_without_spatial_persistence)
        computing = installed_freehand_hooks().continue_without_spatial_persistence();
    auto& open_progress = installed_reslice_services().open_progress;
    // The progress range is 11 units a frame: 10 for computing and 1 for the display image.
    // Without a progress service the pointer is null, and each use tests for that.
    std::unique_ptr<build_progress> progress =
        open_progress ? open_progress("Calculating freehand 3D strain data",
                                      wxString::Format("Calculating filtered freehand strain for frame %i of %li.", 0,
                                                       frames),
                                      static_cast<int>(11 * frames))
                      : nullptr;
    freehand_grids acc;
    const bool completed = persist_freehand_strain(g, s, frames, computing, progress.get(), acc);

    std::vector<float> strain, weight;
    std::vector<std::uint16_t> picture;
    // These buffers are sized for the larger of the coarse grid and the region it is spread over,
    // as display_frame writes a value for every row and vector.
    const std::size_t region = std::max(static_cast<std::size_t>(g.count()),
                                        static_cast<std::size_t>(g.region.vectors) * g.region.rows);
    allocate(strain, region, "Couldn't malloc strain array");
    allocate(weight, region, "Couldn't malloc corr array");
    allocate(picture, static_cast<std::size_t>(g.region.full_vectors) * std::max(g.region.full_rows, 0),
             "Couldn't malloc image array");
    // Runs after a cancel as well, so the frames then show what had been persisted up to that
    // point.
    for (long j = 0; j < frames; ++j) {
        if (progress)
            progress->update(static_cast<int>(10 * frames + j),
                             wxString::Format("Updating display image for frame %li of %li.", j, frames));
        display_frame(g, s, acc, j, strain, weight, picture);
    }
    progress.reset();
    // A cancelled computation is done again on the next call.
    completed_frames = completed ? res->buf_frames->read() : -1;
    // The views redraw from RES_RF_REDRAW at the next commit: committing here would rebuild
    // the reslice that called us inside its own build. After a cancel the redraw would only
    // start the computation, and its question, again.
    if (completed)
        res->rf_redraw->queue_change();
}

}  // namespace elastography
