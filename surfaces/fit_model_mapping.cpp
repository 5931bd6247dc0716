// Between the shape model and the segmentation objects: target points with outward normals
// from an object's contours, and the fitted surface's cuts back into an object as contours.
// Also the renewal of the matches when the search range grows.
#include "surfaces/fit_model.h"

#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/frame_geometry.h"
#include "surfaces/surface_interp.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

// Target points are at most this many pixel widths apart along a contour.
constexpr double target_spacing_pixels = 6;
// Points inserted on one segment at the most: a pixel scale far below the other would
// otherwise ask for millions.
constexpr double inserted_points_limit = 10000;

void publish_model_surface()
{
    res->surface200->write(res->surface200->current_value());
}

frame_contours* entry_of_frame(contour_object& object, std::int32_t frame)
{
    for (frame_contours& entry : object.frames)
        if (entry.frame == frame)
            return &entry;
    return nullptr;
}

struct image_scale {
    double x, y;
    point3 at(const point2& p) const { return {p.x * x, p.y * y, 0}; }
};

// Per contour: whether its in-plane normals turn round to point out of the object, from how
// deep it lies among the others (a hole faces the other way) and its orientation.
std::vector<bool> turned_contours(const frame_contours& entry)
{
    std::vector<bool> turn(entry.contours.size(), false);
    for (std::size_t c = 0; c < entry.contours.size(); ++c) {
        const contour& outline = entry.contours[c];
        if (outline.points.empty())
            continue;
        int depth = 0;
        for (std::size_t other = 0; other < entry.contours.size(); ++other)
            if (other != c && entry.contours[other].contains_point(outline.points.front()))
                ++depth;
        turn[c] = (depth % 2 == 0) != (outline.signed_area() < 0);
    }
    return turn;
}

// Appends one contour's points, with extra points wherever neighbours lie far apart. An open
// contour has one-sided tangents at its ends and nothing across its gap.
void append_contour_targets(fit_model_part& target, const contour& outline, bool turn, bool flip, const mtx& to_world,
                            const image_scale& scale)
{
    const std::size_t n = outline.points.size();
    const double spacing = target_spacing_pixels * std::fabs(scale.x);
    const point3 origin = mtx_transform_point(to_world, point3{});
    for (std::size_t i = 0; i < n; ++i) {
        const bool first = i == 0, last = i + 1 == n;
        const bool has_previous = outline.closed || !first;
        const point2& here = outline.points[i];
        const point2& previous = outline.points[first ? n - 1 : i - 1];
        const point2& next = outline.points[last ? 0 : i + 1];
        const point2& from = has_previous ? previous : here;
        const point2& to = (outline.closed || !last) ? next : here;
        const point3 tangent{(to.x - from.x) * scale.x, (to.y - from.y) * scale.y, 0};
        point3 in_plane = point3_unit({tangent.y, -tangent.x, 0});
        if (turn != flip)
            in_plane = point3_scale(-1, in_plane);
        const point3 normal = point3_unit(point3_sub(mtx_transform_point(to_world, in_plane), origin));
        const point3 p = mtx_transform_point(to_world, scale.at(here));
        if (has_previous && spacing > 0) {
            const point3 pp = mtx_transform_point(to_world, scale.at(previous));
            const point3 step = point3_sub(p, pp);
            const double gap = std::sqrt(point3_dot(step, step));
            if (gap > spacing && std::isfinite(gap)) {
                const auto extra = static_cast<int>(std::min(gap / spacing, inserted_points_limit));
                for (int j = 1; j <= extra; ++j)
                    target.loaded_vertices.push_back(
                        point3_scale(10, point3_add(pp, point3_scale(static_cast<double>(j) / (extra + 1), step))));
                target.normals.insert(target.normals.end(), static_cast<std::size_t>(extra), normal);
            }
        }
        target.loaded_vertices.push_back(point3_scale(10, p));
        target.normals.push_back(normal);
    }
}

bool valid_object(int object)
{
    if (object >= 0 && object < object_record_count)
        return true;
    wxLogWarning("There is no object %d", object);
    return false;
}

// Frames of the chosen range: all, up to the current frame, or from it.
bool in_frame_range(int choice, long frame, long current)
{
    return !(choice == 1 && frame > current) && !(choice == 2 && frame < current);
}

// Empties the frame's contours, and drops the entry; an entry of empty contours stays.
void clear_frame_contours(contour_object& object, std::int32_t frame)
{
    const auto entry = std::find_if(object.frames.begin(), object.frames.end(),
                                    [&](const frame_contours& e) { return e.frame == frame; });
    if (entry == object.frames.end() ||
        std::none_of(entry->contours.begin(), entry->contours.end(), [](const contour& c) { return !c.points.empty(); }))
        return;
    object.frames.erase(entry);
}

} // namespace

void fit_model::points_from_object(int object)
{
    if (model_landmarks.size() < 3) {
        wxLogWarning("First load a shape model\n");
        return;
    }
    if (!valid_object(object))
        return;
    const bool flip = controls->flip_inside_out();
    target.loaded_vertices.clear();
    target.normals.clear();
    target.count = 0;
    const image_scale scale{res->xscale->current_value(), res->yscale->current_value()};
    contour_object& source = res->object->current_value()[object];
    const long frames = res->buf_frames->current_value();
    for (long f = 0; f < frames; ++f) {
        const std::optional<mtx> to_world = frame_image_to_world(static_cast<std::int32_t>(f));
        const frame_contours* entry = to_world ? entry_of_frame(source, static_cast<std::int32_t>(f)) : nullptr;
        if (!entry || entry->contours.empty())
            continue;
        const std::vector<bool> turn = turned_contours(*entry);
        for (std::size_t c = 0; c < entry->contours.size(); ++c)
            append_contour_targets(target, entry->contours[c], turn[c], flip, *to_world, scale);
    }
    target.count = static_cast<std::int32_t>(target.loaded_vertices.size());
    model.searched_radius2 = -1.0;
    if (target.count > 0) {
        target.compute_extent(target.loaded_vertices);
        build_search_grid();
        controls->search_range_to_maximum();
        find_closest_points();
    }
    publish_model_surface();
}

void fit_model::search_range_changed()
{
    if (search_radius2() > model.searched_radius2 && target.count > 0)
        find_closest_points();
    publish_model_surface();
}

void fit_model::contours_to_object(int object)
{
    const int choice = controls->frames_choice();
    const long current = res->buf_current_frame->current_value();
    const long every = std::max(1, controls->every());
    const double tolerance = controls->contour_accuracy() / 10.0;
    const surface_interp* surface = res->surface200->current_value();
    if (surface == nullptr) {
        wxLogWarning("First load a shape model\n");
        return;
    }
    if (!valid_object(object))
        return;
    if (object < shape_model_object) {
        surface_interp* old = res->surface(object)->current_value();
        res->surface(object)->write_no_changeprocs(nullptr);
        late_bound_delete<surface_interp>::destroy(old);
    }
    contour_object& target_object = res->object->current_value()[object];
    const long frames = res->buf_frames->current_value();
    for (long f = 0; f < frames; ++f) {
        if (!in_frame_range(choice, f, current))
            continue;
        const auto frame = static_cast<std::int32_t>(f);
        clear_frame_contours(target_object, frame);
        if ((f - current) % every != 0)
            continue;
        if (const std::unique_ptr<frame_contours> cut = surface->plane_contour(frame, 0, false, 0, tolerance))
            for (const contour& piece : cut->contours)
                if (piece.points.size() > 1)
                    target_object.add_contour(frame, piece);
    }
    res->cont->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}
