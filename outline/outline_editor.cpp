/*
 * Turns presses and drags in the outline view into edits of landmarks, surface curves, surface
 * parts and contour groups. The canvas's hooks convert mouse positions to points in space, and
 * edits go into the shared resources, whose flags are then written. The curve being drawn stays in
 * `drawn` until it is closed; an empty vertex list there means that none is in progress. Held
 * landmarks and vertices are remembered by index plus a few properties, which are compared again
 * before each use, because the lists can change between mouse events and during modal dialogs.
 */
#include "outline/outline_editor.h"

#include "outline/object_lookup.h"
#include "outline/surface_edit_services.h"
#include "outline/thickness_readout.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "thickness/thickness.h"
#include "views/review_page_values.h"
#include "views/review_state.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

using outline_lookup::entry_of;
using outline_lookup::objects_in_use;

namespace {

constexpr long spine_page = 13;
constexpr long thickness_page = 6;
constexpr double dimmed_while_drawing = 0.8;

std::array<double, 3> array_of(const point3& p)
{
    return {p.x, p.y, p.z};
}

point3 point_of(const std::array<double, 3>& a)
{
    return {a[0], a[1], a[2]};
}

double distance(const std::array<double, 3>& a, const point3& b)
{
    return std::hypot(a[0] - b.x, a[1] - b.y, a[2] - b.z);
}

// Gives null both for an index out of range and for an object without a surface, so one test
// covers the two cases.
surface_interp* surface_of(std::int32_t object)
{
    return object >= 0 && object < object_record_count ? res->surface(object)->read() : nullptr;
}

// The resource is pointed to none before the surface is freed, so nothing reaches a freed surface.
void release_surface(int object)
{
    genflag_res_t<surface_interp*>* resource = res->surface(object);
    surface_interp* built = resource->current_value();
    if (!built)
        return;
    resource->write(nullptr);
    // If the resource still holds the same surface after the write, freeing it would leave a
    // dangling pointer there, so it is kept.
    if (resource->current_value() != built)
        late_bound_delete<surface_interp>::destroy(built);
}

// Free means no contour entries and no surface. An object that has contours but no surface yet is
// therefore not offered as a target.
bool object_is_free(const contour_object& object, int index)
{
    return object.frames.empty() && !res->surface(index)->read();
}

bool has_curves(int object)
{
    const curve_set* set = res->curve->read();
    return set && std::any_of(set->curves.begin(), set->curves.end(),
                              [object](const surface_curve& c) { return c.object == object; });
}

// One entry per frame, so the position in the result is the frame number; a frame without a pose
// is not dropped. The count is bounded by the stored positions.
std::vector<const pose_t*> recorded_poses()
{
    std::vector<const pose_t*> poses;
    if (!frame_buffer)
        return poses;
    const long frames = std::min<long>(res->buf_frames->read(), static_cast<long>(frame_buffer->positions.size()));
    for (long i = 0; i < frames; ++i)
        poses.push_back(frame_buffer->positions[i].pose());
    return poses;
}

// Builds a request from the point, its normal and the recorded poses, adds the user's layer
// settings and measures into the shared thickness object. Without that object or a usable request
// nothing happens, and the display is refreshed only for a valid result.
void measure_thickness_at(const point3& p, const point3& n)
{
    thickness* measured = res->thickness->read();
    if (!measured)
        return;
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    std::optional<thickness_request> request =
        thickness_request_at(p, n, recorded_poses(), calibration, res->xscale->read(), res->yscale->read());
    if (!request)
        return;
    request->in_frame = res->thickness_in_frame->read();
    request->inner_layer = res->thickness_inner_layer->read();
    request->outer_layer = res->thickness_outer_layer->read();
    measure_thickness(*measured, *request);
    if (measured->valid)
        res->redisplay_thickness->write();
}

} // namespace

std::optional<point3> outline_editor::near_under(int x, int y) const
{
    return hooks.near_point ? hooks.near_point(x, y) : std::nullopt;
}

// Yields the line through the scene under the mouse. Both ends are needed, so a missing hook or a
// failed conversion at either end gives no line.
std::optional<outline_editor::picked_line> outline_editor::line_under(int x, int y) const
{
    const std::optional<point3> near = near_under(x, y);
    if (!near || !hooks.far_point)
        return std::nullopt;
    const std::optional<point3> far = hooks.far_point(x, y);
    if (!far)
        return std::nullopt;
    return picked_line{*near, *far};
}

double outline_editor::landmark_tolerance() const
{
    return 3 * pixel_size();
}

double outline_editor::pixel_size() const
{
    // Dividing by the zoom keeps the reach constant on the screen. At a scale of 0.05 and zoom 2 a
    // pixel is 0.025, so landmarks are caught within 0.075, curves while drawing within 0.15 and
    // curves while erasing within 0.3.
    const double zoom = hooks.zoom ? hooks.zoom() : 1.0;
    return res->xscale->read() / zoom;
}

double outline_editor::drawing_tolerance() const
{
    return 2 * landmark_tolerance();
}

void outline_editor::refresh() const
{
    if (hooks.refresh)
        hooks.refresh();
}

std::optional<std::size_t> outline_editor::dragged_landmark() const
{
    if (!landmark_held)
        return std::nullopt;
    return landmark_held->index;
}

// ---- Mark: landmarks placed on and dragged across the surfaces ----

void outline_editor::mark_press(const edit_press& press)
{
    // A press first tries to pick up an existing landmark and places a new one only if none is in
    // reach. Without marks shown or a landmark list it does nothing.
    if (res->see_mark->read() == 0 || !res->landmarks->read())
        return;
    const std::optional<point3> near = near_under(press.x, press.y);
    if (!near || grab_landmark(*near))
        return;
    std::vector<surface_hit> hits;
    if (const std::optional<point3> far = hooks.far_point ? hooks.far_point(press.x, press.y) : std::nullopt)
        hits = surface_hits_under(*near, *far, pixel_size());
    // The cycle is told of the press before place_landmark asks it to pick among the hits.
    cycle.press(press.modifier);
    place_landmark(*near, hits);
}

bool outline_editor::grab_landmark(const point3& near)
{
    const landmarks& list = *res->landmarks->read();
    const double tolerance = landmark_tolerance();
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const landmark& mark = list.entries[i];
        // The first landmark strictly within the tolerance is taken, not the nearest. Marks of
        // type landmark_in_frame cannot be grabbed.
        if (mark.type == landmark_in_frame || distance(mark.position, near) >= tolerance)
            continue;
        landmark_held = held_landmark{i, mark.name, mark.position};
        // The drop starts out at the landmark's own place, so a press and release without a drag
        // writes the same position back.
        drop.position = point_of(mark.position);
        if (mark.type == landmark_surface) {
            drop.normal = point_of(mark.normal);
            drop.surface = mark.surface;
        }
        return true;
    }
    return false;
}

// Adds a landmark and holds it, so the same press can go on as a drag. While a spine part is being
// picked the press sets that part's landmark; otherwise the mark goes on the picked surface, or at
// the near point when no surface was hit.
void outline_editor::place_landmark(const point3& near, const std::vector<surface_hit>& hits)
{
    landmarks& list = *res->landmarks->read();
    drop.position = near;
    std::optional<std::size_t> placed;
    if (res->current_task_page->read() == spine_page && page_values.spine_pick_part >= 0) {
        list.set_spine_landmark(array_of(near), page_values.spine_pick_part, page_values.spine_pick_vertebra);
        landmarks::position_t found;
        // The entry is looked up again because its index is needed for holding it and setting it
        // does not return one.
        if (list.find_spine_landmark(page_values.spine_pick_part, page_values.spine_pick_vertebra, found))
            placed = static_cast<std::size_t>(found - list.entries.begin());
    } else {
        const std::size_t before = list.entries.size();
        if (!hits.empty()) {
            const surface_hit& hit = cycle.pick(hits);
            drop = {hit.point, hit.normal, hit.object};
            list.add_surface_landmark(array_of(hit.point), array_of(hit.normal), hit.object);
        } else {
            list.add_landmark(array_of(near), landmark_3d);
        }
        // The list may not have grown, in which case there is no new last entry to hold.
        if (list.entries.size() > before)
            placed = list.entries.size() - 1;
    }
    if (placed)
        landmark_held = held_landmark{*placed, list.entries[*placed].name, list.entries[*placed].position};
    res->landmark->write();
}

// An index alone could mean another landmark after the list changed, so name and position must
// match too. The position can serve for this because a drag moves only `drop` and leaves the
// entry's position alone until landmark_drop.
bool outline_editor::landmark_still_held() const
{
    const landmarks* list = res->landmarks->read();
    if (!landmark_held || !list || landmark_held->index >= list->entries.size())
        return false;
    const landmark& mark = list->entries[landmark_held->index];
    return mark.name == landmark_held->name && mark.position == landmark_held->position;
}

void outline_editor::landmark_drag_step(int x, int y)
{
    if (!landmark_still_held()) {
        landmark_held.reset();
        refresh();
        return;
    }
    const std::optional<picked_line> line = line_under(x, y);
    const std::vector<surface_hit> hits = line ? surface_hits_under(line->near, line->far, pixel_size()) : std::vector<surface_hit>{};
    // Leaving the surfaces ends the drag: the landmark is put down at the last point found on a
    // surface.
    if (hits.empty()) {
        landmark_drop();
        return;
    }
    const surface_hit& hit = cycle.pick(hits);
    drop = {hit.point, hit.normal, hit.object};
    // The type is set now so that landmark_drop also stores the normal and the surface gathered in
    // `drop`.
    res->landmarks->read()->entries[landmark_held->index].type = landmark_surface;
    refresh();
}

void outline_editor::landmark_drop()
{
    // Checked and copied before the reset, since both the test and the index need the held record.
    // If the landmark has gone, the drop writes nothing.
    const bool held = landmark_still_held();
    const std::size_t index = landmark_held ? landmark_held->index : 0;
    landmark_held.reset();
    if (!held) {
        refresh();
        return;
    }
    landmark& mark = res->landmarks->read()->entries[index];
    mark.position = array_of(drop.position);
    if (mark.type == landmark_fiducial) {
        res->fiducial->write();
        return;
    }
    if (mark.type == landmark_surface) {
        mark.normal = array_of(drop.normal);
        mark.surface = drop.surface;
    }
    res->landmark->write();
}

// ---- Draw: curves on a surface ----

void outline_editor::draw_press(const edit_press& press)
{
    // The first press picks the nearest surface under the mouse; it then either takes hold of a
    // curve already there or starts a new one. Later presses extend the curve in progress.
    vertex_held.reset();
    const std::optional<picked_line> line = line_under(press.x, press.y);
    if (!line || !res->curve->read() || !res->object->read())
        return;
    const double tolerance = drawing_tolerance();
    if (drawn.vertices.empty()) {
        const std::optional<nearest_surface> found = nearest_surface_under(line->near, line->far);
        if (!found)
            return;
        // Set before the call below, because edit_set_curves considers the curves of this object
        // only.
        drawn.object = found->object;
        if (!edit_set_curves(found->vertex, tolerance))
            start_curve(found->vertex);
    } else {
        // A curve stays on the object it began on. A press that misses that surface adds nothing,
        // even when another object lies under the mouse.
        if (!surface_visible(drawn.object))
            return;
        curve_vertex hit;
        double distance_mm = 0;
        if (!surface_of(drawn.object)->ray_intersect(line->near, line->far, hit, distance_mm))
            return;
        continue_curve(hit, tolerance);
    }
    refresh();
}

void outline_editor::continue_curve(const curve_vertex& hit, double tolerance)
{
    // A press that closes the loop finishes the curve and adds no vertex. Any other press appends
    // its point and holds it, so it can be dragged at once.
    if (drawn.close_if_looped(hit.position, tolerance)) {
        finish_curve();
        return;
    }
    drawn.vertices.push_back(hit);
    // Curve index -1 stands for the curve in progress. The vertex count is kept so that a later
    // change of the curve can be noticed.
    vertex_held = held_vertex{-1, {}, drawn.object, drawn.vertices.size() - 1, drawn.vertices.size()};
}

// Every unlocked curve of the object within reach is touched; the last one touched is dragged.
bool outline_editor::edit_set_curves(const curve_vertex& hit, double tolerance)
{
    curve_set& set = *res->curve->read();
    bool touched = false;
    for (std::size_t c = 0; c < set.curves.size(); ++c) {
        surface_curve& curve = set.curves[c];
        if (curve.object != drawn.object || curve.locked)
            continue;
        const std::optional<vertex_pair> found = curve.find_segment_near(hit.position, tolerance);
        if (!found)
            continue;
        std::size_t vertex = found->first;
        // Equal indexes mean an existing vertex was hit. Different ones mean the hit lies on a
        // segment, and a vertex is inserted there: for the pair 2, 3 it goes in at index 3 and the
        // old vertex 3 becomes 4.
        if (found->first != found->second) {
            vertex = found->second;
            curve.vertices.insert(curve.vertices.begin() + static_cast<std::ptrdiff_t>(vertex), hit);
        }
        // Recorded after the insertion, so the count includes the new vertex; an earlier count
        // would make vertex_still_held reject it.
        vertex_held = held_vertex{static_cast<long>(c), curve.name, curve.object, vertex, curve.vertices.size()};
        touched = true;
    }
    return touched;
}

void outline_editor::start_curve(const curve_vertex& hit)
{
    contour_object& object = res->object->read()[drawn.object];
    drawn.vertices.push_back(hit);
    vertex_held = held_vertex{-1, {}, drawn.object, 0, 1};
    // The opacity is saved before it is dimmed: 0.5 becomes 0.4 while drawing. finish_curve or
    // restore_dimmed_object puts the saved value back, so a curve must not be discarded without
    // one of them.
    saved_opacity = object.opacity;
    object.opacity = saved_opacity * dimmed_while_drawing;
    if (hooks.rebuild_surface_lists)
        hooks.rebuild_surface_lists(drawn.object);
}

void outline_editor::finish_curve()
{
    // The index is copied first because `drawn` is moved from on the next line.
    const std::int32_t object = drawn.object;
    res->curve->read()->add_curve(std::move(drawn));
    // A moved-from curve has no state to rely on. A fresh one has no vertices, which is what the
    // other methods read as no curve in progress.
    drawn = surface_curve{};
    if (hooks.rebuild_surface_lists)
        hooks.rebuild_surface_lists(object);
    res->object->read()[object].opacity = saved_opacity;
    vertex_held.reset();
    remap_curves(object);
    res->curve_flag->write();
}

// Finds the held vertex again at each use instead of keeping a pointer, since inserting or erasing
// would invalidate it. A stored curve must still match in name, object and vertex count. The
// pointer returned holds only until the vertices change.
curve_vertex* outline_editor::vertex_still_held()
{
    if (!vertex_held)
        return nullptr;
    const held_vertex& held = *vertex_held;
    if (held.curve < 0)
        return drawn.vertices.size() == held.count && held.vertex < held.count ? &drawn.vertices[held.vertex] : nullptr;
    curve_set* set = res->curve->read();
    if (!set || static_cast<std::size_t>(held.curve) >= set->curves.size())
        return nullptr;
    surface_curve& curve = set->curves[static_cast<std::size_t>(held.curve)];
    if (curve.name != held.name || curve.object != held.object || curve.vertices.size() != held.count ||
        held.vertex >= held.count)
        return nullptr;
    return &curve.vertices[held.vertex];
}

void outline_editor::curve_vertex_drag_step(int x, int y)
{
    curve_vertex* dragged = vertex_still_held();
    if (!dragged) {
        vertex_held.reset();
        refresh();
        return;
    }
    const std::optional<picked_line> line = line_under(x, y);
    // Without a line under the mouse the vertex stays held and the drag can go on. Once the
    // surface is no longer visible, the hold is given up instead.
    if (!line) {
        refresh();
        return;
    }
    if (!surface_visible(drawn.object)) {
        vertex_held.reset();
        refresh();
        return;
    }
    curve_vertex hit;
    double distance_mm = 0;
    // A miss leaves the vertex at its last place on the surface.
    if (surface_of(drawn.object)->ray_intersect(line->near, line->far, hit, distance_mm))
        *dragged = hit;
    refresh();
}

void outline_editor::curve_vertex_drop()
{
    vertex_held.reset();
    // Curves are mapped onto the surface again once, at the end of the drag and not at each step.
    // The flag is written only when a stored curve was edited; a curve in progress just needs a
    // redraw.
    remap_curves(drawn.object);
    if (!drawn.vertices.empty())
        refresh();
    else
        res->curve_flag->write();
}

void outline_editor::restore_dimmed_object()
{
    contour_object* objects = res->object->read();
    // saved_opacity has a meaning only while a curve is in progress, so with no vertices drawn the
    // object's opacity is left alone.
    if (objects && !drawn.vertices.empty() && drawn.object >= 0 && drawn.object < object_record_count)
        objects[drawn.object].opacity = saved_opacity;
}

void outline_editor::surface_replaced()
{
    // Must come before `drawn` is emptied, because it reads from there which object was dimmed.
    restore_dimmed_object();
    vertex_held.reset();
    drawn = surface_curve{};
}

void outline_editor::remap_curves(std::int32_t object) const
{
    // Does nothing for an object without a surface or when no mapping service is installed.
    surface_interp* surface = surface_of(object);
    if (surface && installed_surface_edit_services().map_curves)
        installed_surface_edit_services().map_curves(*surface, false);
}

// ---- Measure: the read-out under the mouse ----

void outline_editor::measure_press(const edit_press& press)
{
    // Picks one surface hit under the mouse, cycling among overlapping ones by the press's
    // modifier, and shows its text. On the thickness page the thickness is measured there first.
    cycle.press(press.modifier);
    const std::optional<picked_line> line = line_under(press.x, press.y);
    if (!line)
        return;
    const std::vector<surface_hit> hits = surface_hits_under(line->near, line->far, pixel_size());
    if (hits.empty())
        return;
    const surface_hit& hit = cycle.pick(hits);
    if (res->current_visual_page->read() == thickness_page)
        measure_thickness_at(hit.point, hit.normal);
    res->alert_string->write(hit.text);
}

// ---- Erase: landmarks, curves, surface parts, else contours ----

void outline_editor::erase_press(const edit_press& press)
{
    if (const std::optional<point3> near = near_under(press.x, press.y))
        if (erase_landmark(*near) || erase_curve_part(*near) || offer_surface_part(*near, press.x, press.y))
            return;
    start_gathering(press.x, press.y);
}

bool outline_editor::erase_landmark(const point3& near)
{
    landmarks* list = res->landmarks->read();
    if (res->see_mark->read() == 0 || !list)
        return false;
    const double tolerance = landmark_tolerance();
    const auto found = std::find_if(list->entries.begin(), list->entries.end(), [&](const landmark& mark) {
        return mark.type != landmark_in_frame && distance(mark.position, near) < tolerance;
    });
    if (found == list->entries.end())
        return false;
    // Read before the erase, which invalidates the iterator; it decides which of the two flags is
    // written.
    const bool fiducial = found->type == landmark_fiducial;
    list->entries.erase(found);
    if (fiducial)
        res->fiducial->write();
    else
        res->landmark->write();
    return true;
}

bool outline_editor::erase_curve_part(const point3& near)
{
    curve_set* set = res->curve->read();
    // Stored curves cannot be erased while another is being drawn.
    if (!set || !drawn.vertices.empty())
        return false;
    const std::array<double, 3> at = array_of(near);
    // Equal to 12 pixel sizes, wider than the 6 used for drawing.
    const double tolerance = 4 * landmark_tolerance();
    for (std::size_t c = 0; c < set->curves.size(); ++c) {
        surface_curve& curve = set->curves[c];
        if (curve.locked)
            continue;
        const std::optional<vertex_pair> found = curve.find_segment_near(at, tolerance);
        if (!found)
            continue;
        // On a segment the press concerns the whole curve and opens the menu. On a vertex it
        // removes just that vertex, and the curve as well once its last vertex is gone.
        if (found->first != found->second) {
            curve_menu(c);
            return true;
        }
        // Copied because the erase below may destroy the curve that the reference names.
        const std::int32_t object = curve.object;
        curve.vertices.erase(curve.vertices.begin() + static_cast<std::ptrdiff_t>(found->first));
        if (curve.vertices.empty())
            set->curves.erase(set->curves.begin() + static_cast<std::ptrdiff_t>(c));
        remap_curves(object);
        res->curve_flag->write();
        return true;
    }
    return false;
}

// Confirms that an index taken before a dialog still names the same curve, by name, object and
// vertex count. Moved vertices are not noticed.
std::optional<std::size_t> outline_editor::curve_still_there(std::size_t index, const surface_curve& seen) const
{
    const curve_set* set = res->curve->read();
    if (!set || index >= set->curves.size())
        return std::nullopt;
    const surface_curve& curve = set->curves[index];
    if (curve.name != seen.name || curve.object != seen.object || curve.vertices.size() != seen.vertices.size())
        return std::nullopt;
    return index;
}

void outline_editor::curve_menu(std::size_t curve)
{
    // A copy and not a reference: the set may change while the dialog is open, and the comparison
    // needs the old values.
    const surface_curve seen = res->curve->read()->curves[curve];
    wxArrayString entries;
    entries.Add("Re-name this curve");
    entries.Add("Erase this curve");
    entries.Add("Split the surface using this curve");
    // Without a hook, or on cancel, this is -1 and no branch below runs.
    const int chosen =
        hooks.choose ? hooks.choose("Surface curve operation", "What do you want to do with this curve?", entries) : -1;
    // The dialog ran its own event loop: the curve is looked up again.
    if (!curve_still_there(curve, seen))
        return;
    if (chosen == 0)
        rename_curve(curve);
    else if (chosen == 1)
        erase_curve(curve);
    else if (chosen == 2)
        split_surface(curve);
}

void outline_editor::rename_curve(std::size_t curve)
{
    const surface_curve seen = res->curve->read()->curves[curve];
    if (!hooks.ask_text)
        return;
    const std::optional<wxString> name =
        hooks.ask_text("Surface curve name", "Name the currently selected surface curve:", seen.name);
    if (!name || !curve_still_there(curve, seen))
        return;
    curve_set& set = *res->curve->read();
    // Names must be unique among the curves of one object; curves of different objects may share
    // one. The curve itself is skipped, so confirming its present name is accepted.
    for (std::size_t c = 0; c < set.curves.size(); ++c)
        if (c != curve && set.curves[c].object == seen.object && set.curves[c].name == *name) {
            wxLogWarning("Surface curve must have a different name to all other curves for this object.");
            return;
        }
    set.curves[curve].name = *name;
    res->curve_flag->write();
}

void outline_editor::erase_curve(std::size_t curve)
{
    curve_set& set = *res->curve->read();
    const std::int32_t object = set.curves[curve].object;
    set.curves.erase(set.curves.begin() + static_cast<std::ptrdiff_t>(curve));
    remap_curves(object);
    res->curve_flag->write();
}

void outline_editor::split_surface(std::size_t curve)
{
    surface_curve& chosen = res->curve->read()->curves[curve];
    // Taken before the split, so the later lines do not depend on the curve still being in place.
    const std::int32_t object = chosen.object;
    // A surface that is missing or fully transparent is not split, and no warning is given. The
    // lists are marked for rebuilding whether or not a split succeeds.
    if (surface_of(object) && res->object->read()[object].opacity > 0) {
        const surface_edit_services& services = installed_surface_edit_services();
        if (!services.split_along_curve || !services.split_along_curve(*surface_of(object), chosen))
            wxLogWarning("Surface splitting was not successful.\n\nThe curve must be closed in order to split the "
                         "surface.\nAlternatively, try defining more points between any two marked red,\nor reducing "
                         "the convexity at any single point marked red.");
    }
    if (object >= 0 && object < object_record_count && hooks.rebuild_surface_lists)
        hooks.rebuild_surface_lists(object);
    refresh();
}

bool outline_editor::offer_surface_part(const point3& near, int x, int y)
{
    const std::optional<point3> far = hooks.far_point ? hooks.far_point(x, y) : std::nullopt;
    if (!far)
        return false;
    // Here has_curves is passed along with the line, so that the search is limited to objects
    // carrying at least one curve.
    const std::optional<nearest_surface> found = nearest_surface_under(near, *far, has_curves);
    if (!found)
        return false;
    // The press counts as taken even if the user cancels the menu, so erase_press does not go on
    // to gather contours.
    surface_part_menu(found->object, found->vertex);
    return true;
}

void outline_editor::surface_part_menu(int object, const curve_vertex& hit)
{
    contour_object* objects = res->object->read();
    // Runs parallel to the menu entries: if objects 0 and 2 are free, row 1 means object 2.
    std::vector<int> free_objects;
    wxArrayString entries;
    for (int i = 0; i < objects_in_use(); ++i)
        if (object_is_free(objects[i], i)) {
            free_objects.push_back(i);
            entries.Add(wxString::Format("Re-assign this surface to %s", objects[i].name));
        }
    if (free_objects.empty()) {
        wxLogWarning("No object is free to take a part of this surface: every object has contours or a surface.");
        return;
    }
    const int chosen = hooks.choose ? hooks.choose("Surface re-assignment operation",
                                                   "What do you want to do with this surface?", entries)
                                    : -1;
    if (chosen < 0 || chosen >= static_cast<int>(free_objects.size()))
        return;
    const int target = free_objects[static_cast<std::size_t>(chosen)];
    surface_interp* surface = surface_of(object);
    // The dialog ran its own event loop: both objects are checked again.
    if (!surface || !object_is_free(objects[target], target))
        return;
    const surface_edit_services& services = installed_surface_edit_services();
    // The target is cleared only after the part has been detached, so a failure leaves it
    // untouched.
    if (!services.detach_part || !services.detach_part(*surface, hit))
        return;
    objects[target].clear();
    release_surface(target);
    surface_interp* built = services.build_from_imported_model ? services.build_from_imported_model(target) : nullptr;
    if (hooks.rebuild_surface_lists) {
        // Marked before the writes below, so that a redraw following them finds these lists out of
        // date.
        hooks.rebuild_surface_lists(target);
        hooks.rebuild_surface_lists(object);
    }
    res->surface(target)->write(built);
    // The same pointer is written back because the surface itself was changed in place by the
    // detachment.
    res->surface(object)->write(surface);
    res->object_flag->write();
}

// ---- Contour groups ----

void outline_editor::start_gathering(int x, int y)
{
    // Begins a new selection from the contours under the press. The -1, -1 stands in for an
    // earlier mouse point, which the first press does not have.
    if (res->see_draw->read() == 0)
        return;
    selected.clear();
    if (hooks.select_contours && hooks.select_contours(x, y, -1, -1))
        refresh();
    gather_x = x;
    gather_y = y;
    gathering = true;
    group_menu_open = false;
}

void outline_editor::selection_step(int x, int y)
{
    // Passing the previous point too lets the selection cover the stretch between two mouse events
    // and not just the new position.
    if (hooks.select_contours && hooks.select_contours(x, y, gather_x, gather_y))
        refresh();
    gather_x = x;
    gather_y = y;
}

void outline_editor::selection_end(bool released)
{
    if (!released) {
        // An end without a release can arrive while the group menu is open. Clearing the selection
        // then would take it away from group_operation, which still needs it, so the call returns
        // untouched.
        if (group_menu_open)
            return;
        selected.clear();
        gathering = false;
        refresh();
        return;
    }
    if (!selected.empty() && res->object->read()) {
        // Set before the menu opens, and cleared when the next gathering starts.
        group_menu_open = true;
        group_operation();
    }
    gathering = false;
    refresh();
}

// Asks what to do with the selected contours and applies it. The selection and all measured
// concavities are cleared even on cancel. Returns true only if some contour changed, after
// clean_up has run and the contour flag has been written.
bool outline_editor::group_operation()
{
    const contour_object* objects = res->object->read();
    wxArrayString entries;
    entries.Add("Permanently delete them");
    entries.Add("Remove highlighted concavities in selected contours");
    for (int i = 0; i < objects_in_use(); ++i)
        entries.Add(wxString::Format("Re-assign them all to %s", objects[i].name));
    const int chosen =
        hooks.choose ? hooks.choose("Contour group operation", "What do you want to do with these contours?", entries)
                     : -1;
    std::vector<int> changed;
    if (chosen >= 0 && chosen < static_cast<int>(entries.size()))
        apply_group_choice(chosen, changed);
    selected.clear();
    clear_all_concavities();
    if (changed.empty())
        return false;
    clean_up(changed);
    res->cont->write();
    return true;
}

// Entry 0 deletes, 1 removes the concavities beyond the threshold, 2 + t re-assigns to object t.
bool outline_editor::apply_group_choice(int entry, std::vector<int>& changed)
{
    contour_object* objects = res->object->read();
    const auto mark = [&changed](frame_contours& frame, int object) {
        // An area of -1 marks the entry as not measured. clean_up looks for it to decide whether
        // the object's surface must go. Each changed object is listed once.
        frame.area = -1.0;
        if (std::find(changed.begin(), changed.end(), object) == changed.end())
            changed.push_back(object);
    };
    // Entry 2 gives target 0. For entries 0 and 1 the value is negative and is not used.
    const int target = entry - 2;
    const long frames = res->buf_frames->read();
    for (std::int32_t f = 0; f < frames; ++f)
        for (int k = 0; k < objects_in_use(); ++k) {
            frame_contours* frame = entry_of(objects[k], f);
            for (std::size_t m = 0; frame && m < frame->contours.size(); ++m) {
                contour& c = frame->contours[m];
                // Entry 1 still needs the depths to find the points it removes; the other choices
                // have no use for them.
                if (entry != 1)
                    c.concavity.clear();
                const selected_contour key{k, f, static_cast<std::int32_t>(m)};
                if (c.points.empty() || std::find(selected.begin(), selected.end(), key) == selected.end())
                    continue;
                if (entry == 0) {
                    // Contours are emptied, not erased, here and below. Erasing would shift the
                    // indexes that the remaining selection keys refer to; clean_up removes the
                    // empty ones afterwards.
                    c.points.clear();
                } else if (entry == 1) {
                    // Without one depth per point there is nothing to judge by, so the contour is
                    // left as it is and not counted as changed.
                    if (c.concavity.size() != c.points.size())
                        continue;
                    // Runs backwards because erasing shifts only the points after p. With deep
                    // points 1 and 3, point 3 goes first and index 1 still matches its concavity.
                    for (std::size_t p = c.points.size(); p-- > 0;)
                        if (c.concavity[p] > concavity_threshold)
                            c.points.erase(c.points.begin() + static_cast<std::ptrdiff_t>(p));
                    // Fewer than three points no longer enclose an area, so the contour is dropped
                    // altogether.
                    if (c.points.size() < 3)
                        c.points.clear();
                } else {
                    // Already in the target object: left alone and not marked, so its surface is
                    // kept.
                    if (k == target)
                        continue;
                    contour moved = c;
                    moved.concavity.clear();
                    c.points.clear();
                    mark(objects[target].add_contour(f, moved), target);
                }
                c.concavity.clear();
                mark(*frame, k);
            }
        }
    return !changed.empty();
}

void outline_editor::clear_all_concavities() const
{
    contour_object* objects = res->object->read();
    // Covers all records, not just the objects in use, and tolerates a missing object array.
    for (int k = 0; objects && k < object_record_count; ++k)
        for (frame_contours& frame : objects[k].frames)
            for (contour& c : frame.contours)
                c.concavity.clear();
}

// Only the objects this operation changed lose their surface and their emptied contours: an
// object whose entries were never measured, as after a surface import, keeps its surface.
void outline_editor::clean_up(const std::vector<int>& changed) const
{
    contour_object* objects = res->object->read();
    for (const int k : changed) {
        std::vector<frame_contours>& frames = objects[k].frames;
        // Tested before the erasing below: an entry whose contours were all emptied still carries
        // its -1 here, and removing it first would lose the sign that the surface is out of date.
        if (res->surface(k)->read() &&
            std::any_of(frames.begin(), frames.end(), [](const frame_contours& f) { return f.area == -1.0; }))
            release_surface(k);
        for (frame_contours& frame : frames)
            std::erase_if(frame.contours, [](const contour& c) { return c.points.empty(); });
        // Must follow the contour loop, which is what leaves entries without contours.
        std::erase_if(frames, [](const frame_contours& f) { return f.contours.empty(); });
    }
}
