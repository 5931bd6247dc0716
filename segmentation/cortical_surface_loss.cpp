/*
 * Removes surfaces derived from another object's surface before that source changes.
 * confirm_cortical_surface_loss first collects the slots that report a source, then removes each
 * match, with or without asking, and a refusal ends the walk. A removal clears the contours,
 * releases the surface and commits the queued writes, all through the shared resource record.
 */
#include "segmentation/cortical_surface_loss.h"

#include <vector>

#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/surface_measure_services.h"

namespace {

constexpr int object_slots = 200;

int source_of(int slot)
{
    surface_interp* surface = res->surface(slot)->current_value();
    const surface_measure_services& services = installed_surface_measure_services();
    // An empty slot and an absent service both give -1, so callers test for >= 0.
    return surface != nullptr && services.derived_from ? services.derived_from(surface) : -1;
}

// Views and pages update before the next question.
void remove_derived_surface(int slot)
{
    contour_object& object = res->object->current_value()[slot];
    if (!object.frames.empty())
        object.clear();
    res->object_flag->write_no_changeprocs();
    release_object_surface(slot);
    res->cont->write_no_changeprocs();
    // Committing here lets later steps of the loop see the emptied slot. If 3 is empty, 5 comes
    // from 3 and 7 from 5, removing 5 makes 7 go in the same pass.
    base_res_t::make_pending_writes_happen();
}

} // namespace

void release_object_surface(int object)
{
    surface_interp* surface = res->surface(object)->current_value();
    res->surface(object)->write_no_changeprocs(nullptr);
    late_bound_delete<surface_interp>::destroy(surface);
}

bool confirm_cortical_surface_loss(int mode, const ok_cancel_question& ask)
{
    std::vector<int> derived;
    for (int slot = 0; slot < object_slots; ++slot)
        if (source_of(slot) >= 0)
            derived.push_back(slot);
    const contour_object* objects = res->object->current_value();
    for (const int slot : derived) {
        const int source = source_of(slot);
        if (source < 0)
            continue;
        if (mode == -2) {
            if (source >= object_slots || res->surface(source)->current_value() == nullptr)
                remove_derived_surface(slot);
            continue;
        }
        wxString question;
        if (mode == -1)
            question = wxString::Format(
                " Updating all surfaces will delete the derived cortical surface '%s'.\n Are you sure that you want to do this?",
                objects[slot].name);
        else if (source == mode)
            question = wxString::Format(" Updating or deleting '%s' will delete the derived cortical surface '%s'.\n "
                                        "Are you sure that you want to do this?",
                                        objects[mode].name, objects[slot].name);
        else
            continue;
        // Layers accepted earlier in the loop stay removed after a refusal.
        if (!ask(question))
            return true;
        remove_derived_surface(slot);
    }
    return false;
}
