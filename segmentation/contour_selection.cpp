/*
 * Turns a press, drag and release into edits of the contours on the shown frame. The press starts
 * a new selection, motion with the button held adds to it, and the release runs one operation,
 * cleans up and ends the gesture. Selected contours are kept as indices and looked up again at
 * each use, while publish hands plain pointers to the shared review state. Operations that delete
 * contours only empty them and note the object through mark_changed; clean_up then removes the
 * emptied ones, because erasing earlier would shift the indices still in use.
 */
#include "segmentation/contour_selection.h"

#include "resources/resource_record.h"
#include "segmentation/review_contour_access.h"
#include "segmentation/segmented_contours.h"
#include "views/review_state.h"

#include <algorithm>

contour_selection::contour_selection(review_state& shown) : state(shown) {}

contour* contour_selection::resolve(const held_contour& held) const
{
    return contour_at(held.object, held.frame, held.index);
}

void contour_selection::publish()
{
    // These pointers go straight into the contour lists, so they hold only until a list changes;
    // selection_event clears them before clean_up for that reason.
    std::vector<const contour*>& shown = state.gestures.selected_contours;
    shown.clear();
    for (const held_contour& held : selected)
        if (const contour* c = resolve(held))
            shown.push_back(c);
    if (hooks.refresh)
        hooks.refresh();
}

void contour_selection::press(const image_point& point, bool leave, double tolerance)
{
    review_gestures& g = state.gestures;
    if (leave || res->see_draw->read() == 0 || g.click_polygon) {
        g.second_image = false;
        return;
    }
    selected.clear();
    // Concavities are wiped on the whole frame first, so that afterwards only the contours
    // gathered by this gesture carry any.
    const std::int32_t frame = shown_frame();
    for (int i = 0; i < objects_in_use(); ++i)
        if (frame_contours* entry = entry_of(i, frame))
            for (contour& c : entry->contours)
                c.concavity.clear();
    gather(point, tolerance);
    g.contour_selecting = true;
    // Holds until a motion event finds g.moved set, and is not set again before the next press.
    // The release reads it to choose between erasing a vertex and asking for a group operation.
    single_click_erase = true;
    group_dialog_shown = false;
    publish();
}

void contour_selection::gather(const image_point& point, double tolerance)
{
    const std::int32_t frame = shown_frame();
    for (int i = 0; i < objects_in_use(); ++i) {
        frame_contours* entry = entry_of(i, frame);
        for (std::size_t k = 0; entry && k < entry->contours.size(); ++k) {
            const held_contour held{i, frame, k};
            contour& c = entry->contours[k];
            // A drag passes the same contour many times; the search keeps it from being listed and
            // measured again.
            if (c.points.empty() || std::find(selected.begin(), selected.end(), held) != selected.end() ||
                !c.find_segment_near(point_of(point), tolerance))
                continue;
            selected.push_back(held);
            c.measure_concavities();
        }
    }
}

void contour_selection::selection_event(const mouse_input& event, const image_point& point, bool leave,
                                        double tolerance)
{
    review_gestures& g = state.gestures;
    if (leave) {
        // While the group question is open, a leave event must not end the gesture: end() would
        // empty the selection that the chosen operation is about to work through.
        if (!group_dialog_shown)
            end();
        return;
    }
    if (event.kind == mouse_event_kind::motion && event.button_held) {
        if (g.moved)
            single_click_erase = false;
        gather(point, tolerance);
        publish();
        return;
    }
    if (event.kind != mouse_event_kind::release)
        return;
    if (!selected.empty()) {
        changed_objects.clear();
        const bool changed = single_click_erase ? erase_vertex(point, tolerance) : group_operation();
        // The operation may have moved contours, and the clean-up's writes may paint.
        g.selected_contours.clear();
        // Wiped only now, after the operation, because remove_concavities reads these values.
        const std::int32_t frame = shown_frame();
        for (int i = 0; i < objects_in_use(); ++i)
            if (frame_contours* entry = entry_of(i, frame))
                for (contour& c : entry->contours)
                    c.concavity.clear();
        if (changed) {
            clean_up();
            res->cont->write();
        }
    }
    // Reached after Cancel and with an empty selection too, so each release closes the gesture.
    end();
}

void contour_selection::end()
{
    review_gestures& g = state.gestures;
    selected.clear();
    g.contour_selecting = false;
    g.second_image = false;
    publish();
}

void contour_selection::mark_changed(int object)
{
    // An area of -1.0 marks the entry as out of date, and clean_up drops the object's surface when
    // it finds that mark. The list holds each object once, however many of its contours changed.
    if (frame_contours* entry = entry_of(object, shown_frame()))
        entry->area = -1.0;
    if (std::find(changed_objects.begin(), changed_objects.end(), object) == changed_objects.end())
        changed_objects.push_back(object);
}

bool contour_selection::erase_vertex(const image_point& point, double tolerance)
{
    bool changed = false;
    for (const held_contour& held : selected) {
        contour* c = resolve(held);
        // At least four vertices are required, so three remain after the erase.
        if (!c || c->points.size() < 4)
            continue;
        const std::optional<vertex_pair> hit = c->find_segment_near(point_of(point), tolerance);
        // Two equal indices mean that the point hit a vertex; different ones mean a segment
        // between two vertices, which is left alone.
        if (!hit || hit->first != hit->second)
            continue;
        c->points.erase(c->points.begin() + static_cast<std::ptrdiff_t>(hit->first));
        c->concavity.clear();
        mark_changed(held.object);
        changed = true;
    }
    return changed;
}

bool contour_selection::group_operation()
{
    group_dialog_shown = true;
    wxArrayString choices;
    choices.Add("Permanently delete them");
    const bool single = selected.size() == 1;
    if (single)
        choices.Add("Delete all contours inside the selected contour");
    choices.Add("Remove highlighted concavities in selected contours");
    const contour_object* objects = res->object->read();
    for (int i = 0; i < objects_in_use(); ++i)
        choices.Add(wxString::Format("Re-assign them all to %s", objects[i].name));
    const int chosen = hooks.choose ? hooks.choose(choices) : -1;
    if (chosen < 0 || chosen >= static_cast<int>(choices.size()))
        return false;
    // The position of a line depends on whether the line for a single contour was added. With one
    // contour selected, choice 4 becomes 4 - 2 = 2 and re-assigns to object 1; with several,
    // choice 2 becomes 2 - 1 = 1 and re-assigns to object 0.
    int line = chosen;
    if (line == 0)
        return delete_selected();
    if (single && line == 1)
        return delete_inside(selected.front());
    line -= single ? 2 : 1;
    if (line == 0)
        return remove_concavities();
    return reassign_to(line - 1);
}

bool contour_selection::delete_selected()
{
    bool changed = false;
    for (const held_contour& held : selected)
        if (contour* c = resolve(held); c && !c->points.empty()) {
            c->points.clear();
            c->concavity.clear();
            mark_changed(held.object);
            changed = true;
        }
    return changed;
}

bool contour_selection::delete_inside(const held_contour& outer)
{
    frame_contours* entry = entry_of(outer.object, outer.frame);
    if (!entry || outer.index >= entry->contours.size())
        return false;
    // The reference stays good through the loop because contours are emptied, not erased. Only
    // contours of the same object are looked at, each judged by its first vertex.
    const contour& around = entry->contours[outer.index];
    bool changed = false;
    for (std::size_t k = 0; k < entry->contours.size(); ++k) {
        contour& c = entry->contours[k];
        if (k == outer.index || c.points.empty() || !around.contains_point(c.points.front()))
            continue;
        c.points.clear();
        c.concavity.clear();
        changed = true;
    }
    if (changed)
        mark_changed(outer.object);
    return changed;
}

bool contour_selection::remove_concavities()
{
    bool changed = false;
    for (const held_contour& held : selected) {
        contour* c = resolve(held);
        if (!c || c->points.empty() || c->concavity.size() != c->points.size())
            continue;
        // Runs backwards because concavity is not shortened along with points: erasing vertex k
        // leaves the indices below k matching in both. Fewer than three remaining vertices enclose
        // nothing, so the contour is then emptied for clean_up to remove.
        for (std::size_t k = c->points.size(); k-- > 0;)
            if (c->concavity[k] > concavity_threshold)
                c->points.erase(c->points.begin() + static_cast<std::ptrdiff_t>(k));
        c->concavity.clear();
        if (c->points.size() < 3)
            c->points.clear();
        mark_changed(held.object);
        changed = true;
    }
    return changed;
}

bool contour_selection::reassign_to(int object)
{
    contour_object* objects = res->object->read();
    const std::int32_t frame = shown_frame();
    bool changed = false;
    for (const held_contour& held : selected) {
        if (held.object == object)
            continue;
        contour* c = resolve(held);
        if (!c || c->points.empty())
            continue;
        // A moved-from vector has no guaranteed content, so the source is cleared explicitly to
        // make clean_up recognise it as empty.
        contour moved = std::move(*c);
        c->points.clear();
        c->concavity.clear();
        moved.concavity.clear();
        objects[object].add_contour(frame, moved);
        mark_changed(held.object);
        // Marked after add_contour, so that the lookup of the target's entry already sees the
        // contour in place.
        mark_changed(object);
        changed = true;
    }
    return changed;
}

void contour_selection::clean_up()
{
    contour_object* objects = res->object->read();
    const std::int32_t frame = shown_frame();
    for (const int i : changed_objects) {
        frame_contours* entry = entry_of(i, frame);
        if (!entry)
            continue;
        if (entry->area == -1.0)
            drop_object_surface(i);
        // Erasing shifts the positions behind the removed contours, which is why selected is
        // emptied at the end. Once the frame itself is erased, entry no longer points to anything
        // valid and must not be used.
        std::erase_if(entry->contours, [](const contour& c) { return c.points.empty(); });
        if (entry->contours.empty())
            std::erase_if(objects[i].frames, [frame](const frame_contours& f) { return f.frame == frame; });
    }
    selected.clear();
}
