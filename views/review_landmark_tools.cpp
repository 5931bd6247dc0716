/*
 * Turns presses and drags at image points into changes of the landmark list and of the fit model's
 * target points. What is under way between calls lives in the gestures of the shared review state:
 * mark_press may arm a landmark drag that drag_step moves and end_drag writes, while erase_press
 * may arm a target selection that gather_step enlarges and end_gathering removes. The end calls
 * must follow their press, since they rely on the record or the indices kept by it. Finished
 * changes are announced through resource writes or the model's target_points_changed.
 */
#include "views/review_landmark_tools.h"

#include "resources/resource_record.h"
#include "surfaces/fit_model.h"
#include "views/review_page_values.h"
#include "views/review_state.h"
#include "views/review_window_port.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long fit_model_page = 11;
constexpr long spine_page = 13;

} // namespace

void announce_landmark_change(const landmark& mark)
{
    if (mark.type == landmark_fiducial)
        res->fiducial->write();
    else
        res->landmark->write();
}

// Positions are compared exactly, with no tolerance: the copy was taken from the record itself, so
// the smallest difference means that the entry has changed or another one has taken its index.
bool same_landmark(const landmark& a, const landmark& b)
{
    return a.position == b.position && a.name == b.name && a.type == b.type;
}

review_landmark_tools::review_landmark_tools(review_state& shown, review_window_port& window)
    : state(shown), port(window)
{
}

// Brings each landmark to image pixels plus a third value and takes the first match in list order,
// not the nearest. Without a pose the stored values of a world landmark are used as they stand, so
// a hit on one means nothing then, and the callers must check the pose before acting on it.
long review_landmark_tools::landmark_hit(const image_point& point, double tolerance) const
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return -1;
    const double x_scale = res->xscale->read(), y_scale = res->yscale->read();
    const long frame = res->buf_current_frame->read();
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const landmark& mark = list->entries[i];
        const point3 stored{mark.position[0], mark.position[1], mark.position[2]};
        point3 p = stored;
        point3 in_frame;
        if (state.world_to_frame(&stored, &in_frame, 1))
            p = {in_frame.x * x_scale, in_frame.y * y_scale, in_frame.z};
        // An in-frame landmark keeps its frame number as third value whatever the pose.
        const point3 spot{(mark.type == landmark_in_frame ? stored.x : p.x) / x_scale,
                          (mark.type == landmark_in_frame ? stored.y : p.y) / y_scale,
                          mark.type == landmark_in_frame ? stored.z : p.z};
        // The third value is a frame number for an in-frame landmark, so 7.0 matches frame 7 only.
        // For the others it is the distance from the image plane, which must be under half a pixel
        // width: 0.01 for an x scale of 0.02.
        const bool on_frame = mark.type == landmark_in_frame
                                  ? std::round(spot.z) == static_cast<double>(frame)
                                  : std::fabs(spot.z) < std::fabs(x_scale) * 0.5;
        if (on_frame && std::hypot(spot.x - point.x, spot.y - point.y) < tolerance)
            return static_cast<long>(i);
    }
    return -1;
}

// The in-frame form is pixels times scale, which landmark_hit divides out again: column 100 at a
// scale of 0.02 is stored as 2.0 and found at 100.
void review_landmark_tools::store_position(landmark& mark, const image_point& point) const
{
    point3 world;
    // An in-frame landmark keeps in-frame coordinates: world ones would lose its frame number.
    if (mark.type != landmark_in_frame && state.frame_to_world(point.x, point.y, world))
        mark.position = {world.x, world.y, world.z};
    else
        mark.position = {point.x * res->xscale->read(), point.y * res->yscale->read(),
                         static_cast<double>(res->buf_current_frame->read())};
}

void review_landmark_tools::mark_press(const image_point& point, double tolerance)
{
    if (res->see_mark->read() == 0)
        return;
    review_gestures& g = state.gestures;
    const long page = res->current_task_page->read();
    point3 world;
    const bool posed = state.frame_to_world(point.x, point.y, world);
    // In this mode a press adds a target point to the model and nothing else. It returns even
    // without a pose or a model, so that no landmark is placed by mistake.
    if (page == fit_model_page && page_values.undefined_landmarks == "none") {
        fit_model* model = res->fit_model->read();
        if (posed && model) {
            // Target points are stored at ten times the world coordinates, and targets_hit
            // multiplies them by 0.1 again; the two factors must change together.
            model->add_target(point3_scale(10.0, world), point3{});
            model->target_points_changed(0);
        }
        return;
    }
    landmarks* list = res->landmarks->read();
    if (!list)
        return;
    // A landmark already under the press is picked up for dragging instead of getting a second one
    // on top of it.
    if (const long hit = landmark_hit(point, tolerance); hit >= 0) {
        const landmark& mark = list->entries[static_cast<std::size_t>(hit)];
        // A world landmark cannot be moved without a pose.
        if (!posed && mark.type != landmark_in_frame)
            return;
        g.landmark_drag = true;
        g.dragged_landmark = static_cast<std::size_t>(hit);
        g.dragged_record = mark;
        g.landmark_drag_point = point;
        return;
    }
    g.second_image = false;
    const std::array<double, 3> position{world.x, world.y, world.z};
    // The case without a pose comes first because position is meaningful only when frame_to_world
    // succeeded.
    if (!posed)
        list->add_landmark({point.x * res->xscale->read(), point.y * res->yscale->read(),
                            static_cast<double>(res->buf_current_frame->read())},
                           landmark_in_frame);
    else if (page == spine_page && page_values.spine_pick_part >= 0)
        list->set_spine_landmark(position, page_values.spine_pick_part, page_values.spine_pick_vertebra);
    else if (page == fit_model_page)
        list->add(position, page_values.undefined_landmarks, landmark_3d);
    else
        list->add_landmark(position, landmark_3d);
    res->landmark->write();
}

// The record stays untouched during the drag; writing to it here would make the comparison in
// end_drag fail.
void review_landmark_tools::drag_step(const image_point& point)
{
    state.gestures.landmark_drag_point = point;
}

void review_landmark_tools::end_drag(const image_point& point)
{
    review_gestures& g = state.gestures;
    // The flags are cleared before the checks, so the gesture ends even when the record has gone
    // and nothing is written.
    g.landmark_drag = false;
    g.second_image = false;
    landmarks* list = res->landmarks->read();
    // The list may have changed during the drag: write only to the record that was pressed.
    if (!list || g.dragged_landmark >= list->entries.size() ||
        !same_landmark(list->entries[g.dragged_landmark], g.dragged_record))
        return;
    landmark& mark = list->entries[g.dragged_landmark];
    store_position(mark, point);
    announce_landmark_change(mark);
}

std::vector<std::int32_t> review_landmark_tools::targets_hit(const fit_model& model, const image_point& point,
                                                             double tolerance) const
{
    std::vector<std::int32_t> hits;
    const double x_scale = res->xscale->read();
    // The smaller of the stated count and the loaded points bounds the loop, and a negative count
    // is taken as 0.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, model.target.count)),
                                             model.target.loaded_vertices.size());
    for (std::size_t t = 0; t < count; ++t) {
        const point3 world = point3_scale(0.1, model.target.loaded_vertices[t]);
        point3 spot;
        if (!state.world_to_frame(&world, &spot, 1))
            return hits;
        const double depth = std::fabs(spot.z);
        // With display compounding the accepted depth grows to that many pixel widths: 3 at a
        // scale of 0.02 gives 0.06. Half a pixel width remains the least.
        const bool near = depth < std::fabs(x_scale) * 0.5 ||
                          depth < page_values.display_compounding * std::fabs(x_scale);
        if (near && std::hypot(spot.x - point.x, spot.y - point.y) < tolerance)
            hits.push_back(static_cast<std::int32_t>(t));
    }
    return hits;
}

bool review_landmark_tools::erase_press(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    landmarks* list = res->landmarks->read();
    pose_handle pose;
    const bool posed = state.displayed_image(pose);
    // Without a pose a world landmark's stored coordinates say nothing about this image.
    if (res->see_mark->read() != 0 && list)
        if (const long hit = landmark_hit(point, tolerance);
            hit >= 0 && (posed || list->entries[static_cast<std::size_t>(hit)].type == landmark_in_frame)) {
            // Copied before the erase, which invalidates the entry, because the announcement still
            // needs its type.
            const landmark removed = list->entries[static_cast<std::size_t>(hit)];
            list->entries.erase(list->entries.begin() + hit);
            announce_landmark_change(removed);
            g.second_image = false;
            return true;
        }
    if (res->see_ssm->read() != 0) {
        g.selected_targets.clear();
        if (const fit_model* model = res->fit_model->read())
            g.selected_targets = targets_hit(*model, point, tolerance);
        if (!g.selected_targets.empty()) {
            g.target_selecting = true;
            port.request_repaint();
        }
        // With see_draw at 0 the selection starts even on empty ground, so a drag can run into
        // targets. Otherwise the press is left to the contours.
        if (res->see_draw->read() == 0)
            g.target_selecting = true;
    }
    return g.target_selecting;
}

void review_landmark_tools::gather_step(const image_point& point, double tolerance)
{
    review_gestures& g = state.gestures;
    const fit_model* model = res->fit_model->read();
    if (!g.moved || !model)
        return;
    bool added = false;
    for (const std::int32_t t : targets_hit(*model, point, tolerance)) {
        const auto at = std::lower_bound(g.selected_targets.begin(), g.selected_targets.end(), t);
        if (at != g.selected_targets.end() && *at == t)
            continue;
        // Inserting at the lower bound keeps the indices sorted and distinct, as the removal in
        // end_gathering requires: 4 added to 2 and 5 gives 2, 4, 5.
        g.selected_targets.insert(at, t);
        added = true;
    }
    if (added)
        port.request_repaint();
}

void review_landmark_tools::end_gathering()
{
    review_gestures& g = state.gestures;
    g.target_selecting = false;
    g.second_image = false;
    fit_model* model = res->fit_model->read();
    if (g.selected_targets.empty() || !model)
        return;
    // Largest first, so that the smaller indices still name the same points; indices that no
    // longer name a target (the list changed meanwhile) are passed over.
    for (auto t = g.selected_targets.rbegin(); t != g.selected_targets.rend(); ++t)
        model->remove_target(*t);
    // Emptied before target_points_changed, so that nothing run from there finds indices that now
    // name other points.
    g.selected_targets.clear();
    model->target_points_changed(0);
}
