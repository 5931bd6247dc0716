/*
 * Unhooks a listener by walking the whole resource registry, and empties a listener_list in
 * adoption order; the holders' destructors then find null pointers.
 */
#include "app/listener_ownership.h"

#include "resources/base_res.h"

void detach_from_all_resources(base_functor* listener)
{
    if (!listener)
        return;
    for (base_res_t* resource = base_res_t::first_resource(); resource; resource = resource->next_resource()) {
        resource->remove_proc(listener);
        resource->remove_worrylist_watcher(listener);
    }
}

void listener_list::release_all()
{
    for (auto& item : items)
        item->release();
    items.clear();
}
