/*
 * Turns presses, motions and releases in the review view into edits of the objects' contours. A
 * press takes hold of a vertex near the pointer, starts a new outline in fresh, or adds a click to
 * a polygon; drawing_event carries a drag or stroke to its end, where the result is stored in the
 * current object or handed to the mask hook. A held contour is kept as object, frame and index and
 * resolved to an address when needed, because storing contours can move them. Once contours have
 * changed, publish has to run before the next paint so that the pointers in the shared gestures
 * match.
 */
#include "segmentation/contour_editor.h"

#include "resources/resource_record.h"
#include "segmentation/review_contour_access.h"
#include "resources/dynabuf.h"
#include "segmentation/segmented_contours.h"
#include "views/review_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int circle_vertices = 32;

// Coincident points give the zero vector instead of a division by zero, so every dot product with
// it is 0.
point2 unit(point2 from, point2 to)
{
    const point2 d{to.x - from.x, to.y - from.y};
    const double length = std::hypot(d.x, d.y);
    return length > 0.0 ? point2{d.x / length, d.y / length} : d;
}

double dot(point2 a, point2 b)
{
    return a.x * b.x + a.y * b.y;
}

// The remainder of a negative number is negative in C++, hence the added m: for i = -1 and n = 5,
// -1 becomes 4. n must not be 0.
std::size_t wrap(std::ptrdiff_t i, std::size_t n)
{
    const auto m = static_cast<std::ptrdiff_t>(n);
    return static_cast<std::size_t>(((i % m) + m) % m);
}

int current_object()
{
    // The clamp keeps the stored number usable as an index into the 201 object records, 0 to 200.
    return static_cast<int>(std::clamp(static_cast<long>(res->current_object->read()), 0L, static_cast<long>(object_record_count - 1)));
}

// Result in image pixels. By zoom it shrinks as the view is enlarged, zoom 4 giving 0.25;
// otherwise the setting counts tenths, so 5 gives 0.5.
double simplify_threshold(double zoom)
{
    if (res->thresh_by_zoom->read() && zoom > 0.0)
        return 1.0 / zoom;
    return res->simplify_thresh->read() / 10.0;
}

void raise_cont()
{
    res->cont->write();
}

} // namespace

contour circle_contour(point2 centre, point2 rim)
{
    const double radius = std::hypot(rim.x - centre.x, rim.y - centre.y);
    contour circle;
    circle.closed = true;
    for (int k = 0; k < circle_vertices; ++k) {
        // Steps of 11.25 degrees from the +x direction, so the rim point itself need not be a
        // vertex. The first point is not repeated at the end, as closed implies that edge.
        const double angle = k * 2.0 * std::numbers::pi / circle_vertices;
        circle.points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return circle;
}

int straighter_side(const contour& outline, std::size_t vertex)
{
    const std::vector<point2>& p = outline.points;
    const std::size_t n = p.size();
    const auto at = [&](std::ptrdiff_t offset) { return p[wrap(static_cast<std::ptrdiff_t>(vertex) + offset, n)]; };
    // Each product is the cosine of the turn between the two edges nearest the vertex on one side.
    // With (0,0), (1,0) before the vertex (2,0) and (2,1), (3,1) after it, the sides score 1 and
    // 0, so the result is -1. A tie gives 1.
    const point2 a = unit(at(-1), at(0)), b = unit(at(-2), at(-1));
    const point2 c = unit(at(1), at(0)), d = unit(at(2), at(1));
    return dot(a, b) > dot(c, d) ? -1 : 1;
}

void merge_contours(const contour& p, std::size_t i, contour& q, std::size_t j)
{
    const std::size_t n = p.points.size(), m = q.points.size();
    const auto pv = [&](std::ptrdiff_t k) { return p.points[wrap(static_cast<std::ptrdiff_t>(i) + k, n)]; };
    const auto qv = [&](std::ptrdiff_t k) { return q.points[wrap(static_cast<std::ptrdiff_t>(j) + k, m)]; };
    contour a, b;
    a.closed = b.closed = true;
    // The two quadrilaterals stand for the two ways of joining the neighbours of both vertices. In
    // a crossed one the signed areas of the halves cancel, so the larger absolute area picks the
    // join that does not cross, and step the direction in which p is walked.
    a.points = {pv(-1), pv(1), qv(-1), qv(1)};
    b.points = {pv(-1), pv(1), qv(1), qv(-1)};
    const int step = std::fabs(a.signed_area()) > std::fabs(b.signed_area()) ? 1 : -1;
    std::vector<point2> inserted;
    inserted.push_back(q.points[j]);  // P[i] takes Q[j]'s place
    for (std::size_t k = 1; k < n; ++k)
        inserted.push_back(pv(step * static_cast<std::ptrdiff_t>(k)));
    // The old q[j] stays behind the inserted run, so the junction appears twice, once on entering
    // p's vertices and once on leaving them. With 3 vertices in p and 4 in q, q ends with 7.
    q.points.insert(q.points.begin() + static_cast<std::ptrdiff_t>(j), inserted.begin(), inserted.end());
    q.concavity.clear();
}

contour_editor::contour_editor(review_state& shown) : state(shown) {}

contour* contour_editor::resolve(const held_contour& held) const
{
    return contour_at(held.object, held.frame, held.index);
}

// A contour being drawn takes precedence over a dragged one; outside both gestures the result is
// null.
contour* contour_editor::working()
{
    if (fresh)
        return &*fresh;
    return state.gestures.vertex_drag ? resolve(grabbed) : nullptr;
}

void contour_editor::publish()
{
    review_gestures& g = state.gestures;
    g.working_contour = working();
    g.grabbed_contour = resolve(grabbed);
}

void contour_editor::refresh() const
{
    if (hooks.refresh)
        hooks.refresh();
}

void contour_editor::press(const mouse_input&, const image_point& point, bool leave, double tolerance)
{
    review_gestures& g = state.gestures;
    if (leave)
        return;
    // click_polygon outlasts a single press: end_freehand sets it when a stroke turns out to be a
    // mere click, and polygon_click clears it once the outline closes.
    if (g.click_polygon) {
        polygon_click(point, tolerance);
    } else {
        grab_or_start(point, tolerance);
        if (!g.click_polygon && !g.drawing)
            g.mask_mode = false;
    }
    publish();
    refresh();
}

void contour_editor::grab_or_start(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    const std::int32_t frame = shown_frame();
    // In mask mode the search is skipped, so a press there starts a region even on top of an
    // existing contour. Otherwise the first hit in object order wins.
    for (int i = 0; !g.mask_mode && i < objects_in_use(); ++i) {
        frame_contours* entry = entry_of(i, frame);
        for (std::size_t k = 0; entry && k < entry->contours.size(); ++k) {
            contour& c = entry->contours[k];
            if (c.points.empty())
                continue;
            const std::optional<vertex_pair> hit = c.find_segment_near(point_of(point), tolerance);
            if (!hit)
                continue;
            if (hit->first == hit->second) {
                g.grabbed_vertex = hit->first;
            } else {
                // On the closing edge the new vertex goes after the last one.
                const std::size_t at = hit->second == 0 ? c.points.size() : hit->second;
                // For a hit on the edge {2, 3} the new vertex gets index 3 and the old vertex 3
                // moves to 4. The drag then goes on as if the new vertex had been hit.
                c.points.insert(c.points.begin() + static_cast<std::ptrdiff_t>(at), point_of(point));
                c.concavity.clear();
                g.grabbed_vertex = at;
            }
            grabbed = {i, frame, k};
            g.grabbed_object = i;
            // 0 means undecided; drop_vertex picks the side when the first vertex is dropped.
            g.insert_side = 0;
            g.vertex_drag = true;
            drop_object_surface(i);
            // Splitting and merging work on the current object, so it has to be the one that owns
            // the grabbed contour.
            res->current_object->write(i);
            return;
        }
    }
    if (!fresh)
        fresh.emplace();
    fresh->points.push_back(point_of(point));
    g.drawing = true;
}

void contour_editor::drawing_event(const mouse_input& event, const image_point& point, bool leave, double tolerance)
{
    review_gestures& g = state.gestures;
    // A press in the middle of a drag comes from a further button and leaves a vertex behind. For
    // the same reason a release counts as the end only when no other button is still held.
    if (event.kind == mouse_event_kind::press && g.vertex_drag) {
        drop_vertex(point);
    } else if (leave || (event.kind == mouse_event_kind::release && !event.other_button_held)) {
        g.drawing = false;
        if (g.vertex_drag)
            end_vertex_drag(point, tolerance);
        else
            end_freehand(tolerance);
    } else if (event.kind == mouse_event_kind::motion && event.button_held) {
        // Looked up anew for each motion, and the vertex index checked against the present size,
        // since the contour may have changed between events.
        contour* c = working();
        if (g.vertex_drag && c && g.grabbed_vertex < c->points.size())
            c->points[g.grabbed_vertex] = point_of(point);
        else if (g.drawing && fresh)
            fresh->points.push_back(point_of(point));
    } else {
        return;
    }
    publish();
    refresh();
}

void contour_editor::drop_vertex(const image_point& point)
{
    review_gestures& g = state.gestures;
    contour* c = resolve(grabbed);
    if (!c || g.grabbed_vertex >= c->points.size())
        return;
    // Chosen once per drag, so that the whole trail of dropped vertices lies on the same side.
    if (g.insert_side == 0)
        g.insert_side = straighter_side(*c, g.grabbed_vertex);
    // With vertex 3 dragged, side -1 puts the new vertex at 3 and the dragged one moves to 4,
    // which the increment below follows; side 1 puts the new vertex at 4 and the dragged one stays
    // 3.
    const std::size_t at = g.insert_side < 0 ? g.grabbed_vertex : g.grabbed_vertex + 1;
    c->points.insert(c->points.begin() + static_cast<std::ptrdiff_t>(at), point_of(point));
    c->concavity.clear();
    if (g.insert_side < 0)
        ++g.grabbed_vertex;
}

void contour_editor::end_freehand(double tolerance)
{
    review_gestures& g = state.gestures;
    if (!fresh)
        fresh.emplace();
    contour& c = *fresh;
    // A stroke without movement is a click. It becomes a segmentation seed where segmentation
    // applies, and otherwise the first point of a polygon.
    if (!g.moved || c.points.size() <= 1) {
        c.points.resize(std::min<std::size_t>(c.points.size(), 1));
        if (!c.points.empty() && segmentation_shown()) {
            segmentation_click({c.points.front().x, c.points.front().y});
            return;
        }
        // The polygon starts from the clicked point.
        g.click_polygon = true;
        // With -1 here the next polygon_click does not take itself for the end of a trace.
        g.grabbed_object = -1;
        grabbed = {};
        return;
    }
    // close_if_looped also returns true when the point merely lies at the contour's end, so closed
    // is tested as well before the last point is removed. A stroke that never came back is closed
    // by a straight edge below.
    if (c.close_if_looped(c.points.back(), 2.0 * tolerance) && c.closed)
        c.points.pop_back();
    c.closed = true;
    c.simplify(simplify_threshold(state.frame.zoom_x));
    if (g.mask_mode)
        finish_mask(c);
    else {
        clip(c);
        keep(c);
    }
    // keep stored a copy, so the drawn contour can go; drawing_event publishes right afterwards,
    // which replaces the pointer to it.
    fresh.reset();
    g.second_image = false;
}

void contour_editor::finish_mask(contour& outline)
{
    review_gestures& g = state.gestures;
    if (outline.points.size() >= 3 && hooks.mask_region) {
        // The hook takes its region from the gestures, so the pointer must be set before the call.
        // The outline lives in fresh and must not be used after the reset below.
        g.working_contour = &outline;
        hooks.mask_region();
    }
    fresh.reset();
    g.working_contour = nullptr;
    g.mask_mode = false;
}

void contour_editor::polygon_click(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    if (!fresh)
        fresh.emplace();
    // An object number here means the previous click landed on a vertex of an existing contour;
    // this click marks where the trace along it ends.
    if (g.grabbed_object >= 0) {
        continue_tracing(point, tolerance);
        return;
    }
    if (fresh->close_if_looped(point_of(point), tolerance)) {
        fresh->closed = true;
        g.second_image = false;
        g.click_polygon = false;
        finish_polygon();
        return;
    }
    start_tracing(point, tolerance);
    // When the click starts a trace the point is not added, because continue_tracing copies the
    // vertex that was hit as its first one.
    if (g.grabbed_object < 0)
        fresh->points.push_back(point_of(point));
}

void contour_editor::finish_polygon()
{
    review_gestures& g = state.gestures;
    contour& c = *fresh;
    if (g.mask_mode) {
        finish_mask(c);
        return;
    }
    clip(c);
    // Two points are read as centre and rim of a circle. The circle is clipped again, as it
    // reaches beyond the two points already clipped.
    if (c.points.size() == 2) {
        contour circle = circle_contour(c.points[0], c.points[1]);
        clip(circle);
        keep(circle);
    } else {
        keep(c);
    }
    fresh.reset();
}

void contour_editor::start_tracing(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    const std::int32_t frame = shown_frame();
    for (int i = 0; i < objects_in_use(); ++i) {
        frame_contours* entry = entry_of(i, frame);
        for (std::size_t k = 0; entry && k < entry->contours.size(); ++k) {
            const contour& c = entry->contours[k];
            const std::optional<vertex_pair> hit = c.find_segment_near(point_of(point), tolerance);
            if (!hit || hit->first != hit->second)
                continue;
            const std::size_t n = c.points.size(), v = hit->first;
            const point2 u = fresh->points.empty() ? point2{} : unit(fresh->points.back(), point_of(point));
            const point2 hit_point = c.points[v];
            // The trace follows the neighbour that best continues the last drawn edge. Heading
            // (1,0) with the next vertex towards (0.8,0.6) and the previous towards (-1,0)
            // compares 0.8 with -1 and walks forward. Equal values walk backward.
            const double forward = dot(u, unit(hit_point, c.points[(v + 1) % n]));
            const double backward = dot(u, unit(hit_point, c.points[(v + n - 1) % n]));
            g.insert_side = forward > backward ? 1 : -1;
            g.grabbed_vertex = v;
            g.grabbed_object = i;
            grabbed = {i, frame, k};
            return;
        }
    }
}

void contour_editor::continue_tracing(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    const contour* traced = resolve(grabbed);
    // Cleared before the checks, so a click that misses the traced contour ends the trace without
    // adding points and the polygon goes on.
    g.grabbed_object = -1;
    if (!traced || g.grabbed_vertex >= traced->points.size())
        return;
    const std::optional<vertex_pair> hit = traced->find_segment_near(point_of(point), tolerance);
    if (!hit)
        return;
    const std::size_t n = traced->points.size();
    // Walking forward the first end of an edge is reached first; walking backward the second.
    const std::size_t stop = g.insert_side > 0 ? hit->first : hit->second;
    std::size_t v = g.grabbed_vertex;
    // Both ends are copied. With 6 vertices, start 4, stop 1 and walking forward, vertices 4, 5, 0
    // and 1 are added; the step limit ends the walk in any case.
    for (std::size_t steps = 0; steps <= n; ++steps) {
        fresh->points.push_back(traced->points[v]);
        if (v == stop)
            break;
        v = wrap(static_cast<std::ptrdiff_t>(v) + (g.insert_side > 0 ? 1 : -1), n);
    }
    grabbed = {};
}

void contour_editor::end_vertex_drag(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    // Must precede publish, since working offers the grabbed contour as long as vertex_drag is
    // set.
    g.vertex_drag = false;
    g.second_image = false;
    // A paint may come with any resource write below: show nothing that may move.
    publish();
    const held_contour held = grabbed;
    contour* c = resolve(held);
    if (c && g.grabbed_vertex < c->points.size()) {
        std::vector<point2>& p = c->points;
        const std::size_t a = g.grabbed_vertex, n = p.size();
        const bool end_vertex = a == 0 || a == n - 1;
        // An open contour closes when its dragged end is let go within twice the tolerance of the
        // other end.
        const bool joins = !c->closed && n > 1 && end_vertex &&
                           std::hypot(p.front().x - p.back().x, p.front().y - p.back().y) < 2.0 * tolerance;
        bool changed_shape = false;
        if (joins) {
            // The dragged end is gone: there is no dragged vertex left to split or merge at.
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(a));
            c->closed = true;
        } else {
            p[a] = point_of(point);
            // The merge is tried only if no split happened, because a split renumbers the vertices
            // and a would no longer name the dragged one.
            changed_shape = split_at_dragged(*c, a, tolerance) || merge_at_dragged(a, point, tolerance);
        }
        // Splitting and merging can move or remove contours, so the earlier pointer is not reused.
        c = resolve(held);
        if (!changed_shape && c && several_sweeps()) {
            clip(*c);
            if (c->points.size() >= 3)
                c->simplify(simplify_threshold(state.frame.zoom_x));
            else
                c->points.clear();
            drop_empty_contours(held.object, held.frame);
            publish();
        }
        // A moved vertex does not pass through add_contour, so the stored area and depths have to
        // be invalidated here.
        if (frame_contours* entry = entry_of(held.object, held.frame)) {
            entry->area = -1.0;
            for (contour& each : entry->contours)
                each.concavity.clear();
        }
    }
    // merge_at_dragged reads grabbed, so it is released only after the merge attempt.
    grabbed = {};
    fresh.reset();
    raise_cont();
}

bool contour_editor::split_at_dragged(contour& outline, std::size_t a, double tolerance)
{
    if (!outline.closed)
        return false;
    const std::optional<vertex_pair> touch = outline.find_segment_touching_vertex(a, tolerance);
    if (!touch || touch->first != touch->second)
        return false;
    const std::size_t b = touch->first, n = outline.points.size();
    // Both ways round the contour must span at least 3 steps, which leaves each part 3 vertices or
    // more. With 8 vertices, a = 1 and b = 5 pass with 4 and 4; b = 3 is refused with 2.
    if ((n + a - b) % n <= 2 || (n + b - a) % n <= 2)
        return false;
    // Expert mode splits without asking; with no question hook the answer counts as no.
    if (!res->expert_mode->read() &&
        !(hooks.ask_yes_no && hooks.ask_yes_no("Contour split", "Split the contour at this point ?")))
        return false;
    std::vector<point2>& p = outline.points;
    // Both parts need the junction: the piece takes the lower index up to but not including the
    // higher, and the outline keeps the higher. For a = 1 and b = 5 of 8 the piece gets 1 to 4,
    // the outline 0, 5, 6 and 7.
    p[a] = p[b];
    const auto from = p.begin() + static_cast<std::ptrdiff_t>(std::min(a, b));
    const auto to = p.begin() + static_cast<std::ptrdiff_t>(std::max(a, b));
    contour piece;
    piece.closed = true;
    piece.points.assign(from, to);
    p.erase(from, to);
    outline.concavity.clear();
    // Adding may move the entry's contours: the outline is not touched after this.
    res->object->read()[current_object()].add_contour(shown_frame(), piece);
    publish();
    return true;
}

bool contour_editor::merge_at_dragged(std::size_t a, const image_point& point, double tolerance)
{
    const int object = current_object();
    const std::int32_t frame = shown_frame();
    frame_contours* entry = entry_of(object, frame);
    if (!entry)
        return false;
    for (std::size_t k = 0; k < entry->contours.size(); ++k) {
        if (grabbed.object == object && grabbed.frame == frame && grabbed.index == k)
            continue;
        contour& q = entry->contours[k];
        if (q.points.empty())
            continue;
        const std::optional<vertex_pair> hit = q.find_segment_near(point_of(point), tolerance);
        if (!hit || hit->first != hit->second)
            continue;
        // A refusal only passes over this contour; a later one at the same point may still be
        // offered.
        if (!res->expert_mode->read() &&
            !(hooks.ask_yes_no && hooks.ask_yes_no("Contour merge", "Merge contours at this point ?")))
            continue;
        contour* p = resolve(grabbed);
        if (!p)
            return false;
        merge_contours(*p, a, q, hit->first);
        p->points.clear();
        // Removing the emptied contour can shift the indices behind it, so grabbed may now name
        // another contour. The true result keeps end_vertex_drag from clipping that one.
        drop_empty_contours(grabbed.object, grabbed.frame);
        publish();
        return true;
    }
    return false;
}

void contour_editor::clip(contour& outline) const
{
    if (hooks.clip_to_sweep && several_sweeps())
        hooks.clip_to_sweep(outline);
}

bool contour_editor::keep(const contour& outline)
{
    if (outline.points.size() < 3)
        return false;
    const int object = current_object();
    res->object->read()[object].add_contour(shown_frame(), outline);
    // Adding may have moved the entry's contours, so the pointers are renewed before the calls
    // below announce the change.
    publish();
    drop_object_surface(object);
    raise_cont();
    return true;
}

pixel_class_table colour_map_pixel_classes()
{
    const auto value = [](auto* resource) { return static_cast<int>(resource->read()); };
    return threshold_settings{value(res->cmap_grey_lo), value(res->cmap_grey_hi), value(res->cmap_grey_anti),
                              value(res->cmap_blue_lo), value(res->cmap_blue_hi), value(res->cmap_red_lo),
                              value(res->cmap_red_hi),  res->buf_doppler->read()}
        .classes();
}

bool contour_editor::segmentation_shown() const
{
    // segmentation_click relies on this method having returned true, as it uses frame_buffer
    // without a test of its own.
    if (!res->cmap_binary->read() || !state.have_image || !frame_buffer || res->buf_rf->read())
        return false;
    const image_handle shown = frame_buffer->imagecp(shown_frame());
    return shown && shown.image() != nullptr;
}

void contour_editor::segmentation_click(const image_point& point)
{
    review_gestures& g = state.gestures;
    const grassfire_click thresholds = grassfire_click_settings(state.frame.zoom_x);
    const int x = static_cast<int>(point.x), y = static_cast<int>(point.y);
    const std::int32_t frame = shown_frame();
    const pixel_class_table classes = colour_map_pixel_classes();
    // A mask region changes no object's contours, so in mask mode CONT is raised only for a volume
    // segmentation.
    bool announce = !g.mask_mode;
    if (res->segment_frame->read() <= 0) {
        const grassfire_settings settings = grassfire_settings::from_resources(classes);
        const image_handle shown = frame_buffer->imagecp(frame);
        frame_contours found;
        // A seed outside the image leaves found empty, and the code below then adds nothing.
        if (x >= 0 && y >= 0 && x < settings.width && y < settings.height)
            found = grassfire(settings).segment(shown.image(), x, y, thresholds.gap);
        if (g.mask_mode) {
            g.mask_contours = std::move(found);
            // With no working contour left, the hook finds the region in mask_contours alone.
            fresh.reset();
            g.working_contour = nullptr;
            if (!g.mask_contours.contours.empty() && hooks.mask_region)
                hooks.mask_region();
        } else {
            const int object = current_object();
            bool surface_dropped = false;
            for (contour& c : found.contours) {
                c.simplify(thresholds.simplify);
                if (!c.points.empty())
                    clip(c);
                // Simplifying and clipping can each reduce a contour, so the vertices are counted
                // only after both.
                if (c.points.size() < 3)
                    continue;
                res->object->read()[object].add_contour(frame, c);
                publish();
                if (!surface_dropped)
                    drop_object_surface(object);
                surface_dropped = true;
            }
        }
    } else if (hooks.segment_volume) {
        hooks.segment_volume(frame, x, y, thresholds.gap, thresholds.simplify, classes);
        // The volume segmentation changed the current object whatever the mode.
        announce = true;
    }
    if (announce)
        raise_cont();
    fresh.reset();
    g.second_image = false;
    g.mask_mode = false;
}
