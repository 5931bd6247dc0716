/*
 * Matches the reslice engines to a view page: engines of entries that are not shown are deleted
 * first, then shown entries without an engine get one, so an engine that stays on show is kept.
 */
#include "reslice/view_page_engines.h"

#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"

#include <algorithm>

std::vector<int> reslice_entries_of_view_page(int page)
{
    switch (page) {
    case 1:
        return {2, 1};
    case 2:
        return {0};
    case 3:
        return {3};
    case 5:
    case 8:
        return {4};
    default:
        return {};
    }
}

void keep_engines_of_view_page(int page)
{
    const std::vector<int> shown = reslice_entries_of_view_page(page);
    reslice_info* entries = res->reslice->read();
    // Deleting a null owner does nothing, so empty entries need no test.
    for (int entry = 0; entry < reslice_view_count; ++entry)
        if (std::find(shown.begin(), shown.end(), entry) == shown.end())
            delete entries[entry].owner;  // the destructor detaches it
    for (int entry : shown)
        if (entries[entry].owner == nullptr)
            new reslice_internals(entry, 0, 0);  // attaches itself to the entry, which owns it from then on
}
