// Change procedures, watchers and the commit pass.
#include "resources/base_res.h"

#include <wx/log.h>

#include <new>

worry_entry* base_res_t::run_queue = nullptr;
worry_entry* base_res_t::run_queue_tail = nullptr;
worry_entry* base_res_t::run_cursor = nullptr;
worry_entry* base_res_t::released_entries = nullptr;
base_res_t* base_res_t::queued_resources = nullptr;
bool base_res_t::nothing_pending = true;
bool base_res_t::writes_suspended = false;
bool base_res_t::persistence_suppressed = false;

// --- Change procedures --------------------------------------------------------------------

void base_res_t::add_proc(base_functor* functor)
{
    if (!functor)
        return;
    for (const worry_entry* e = procs; e; e = e->next) {
        if (e->functor == functor)
            return;
    }
    auto* entry = new (std::nothrow) worry_entry;
    if (!entry) {
        wxLogFatalError("Failed to allocate space for worry structure to go in resource list.\n");
        return;
    }
    entry->functor = functor;
    entry->next = procs;
    procs = entry;
    ++proc_count;
    notify_worrylist_watchers();
}

void base_res_t::remove_proc(base_functor* functor)
{
    if (!functor)
        return;
    for (worry_entry** link = &procs; *link; link = &(*link)->next) {
        worry_entry* entry = *link;
        if (entry->functor != functor)
            continue;
        *link = entry->next;
        release_worry_entry(entry);
        --proc_count;
        notify_worrylist_watchers();
        return;
    }
}

// An entry may still sit in the run queue, whose links pass through it: it is kept until
// the queue is gone. Its owner may delete the procedure once it is off every resource, so
// the pass calls a removed entry only while the procedure is still registered somewhere.
void base_res_t::release_worry_entry(worry_entry* entry)
{
    if (!run_queue) {
        delete entry;
        return;
    }
    entry->removed = true;
    entry->next = released_entries;
    released_entries = entry;
}

void base_res_t::release_released_entries()
{
    while (released_entries) {
        worry_entry* entry = released_entries;
        released_entries = entry->next;
        delete entry;
    }
}

// --- Watchers of the worry list's length --------------------------------------------------

std::int32_t base_res_t::read_worrylist_length(base_functor* watcher)
{
    if (!watcher)
        return proc_count;
    worry_length_entry** link = &watchers;
    for (; *link; link = &(*link)->next) {
        if ((*link)->functor == watcher)
            return proc_count;
    }
    auto* entry = new (std::nothrow) worry_length_entry;
    if (!entry) {
        wxLogFatalError("Failed to allocate space for worry length structure to go in resource list.\n");
        return proc_count;
    }
    entry->functor = watcher;
    *link = entry;
    return proc_count;
}

void base_res_t::remove_worrylist_watcher(base_functor* watcher)
{
    if (!watcher)
        return;
    for (worry_length_entry** link = &watchers; *link; link = &(*link)->next) {
        worry_length_entry* entry = *link;
        if (entry->functor != watcher)
            continue;
        if (watcher_cursor) {
            entry->functor = nullptr;  // the running notification steps over it; swept afterwards
        } else {
            *link = entry->next;
            delete entry;
        }
        return;
    }
}

void base_res_t::notify_worrylist_watchers()
{
    if (watcher_cursor)
        return;
    for (worry_length_entry* entry = watchers; entry; entry = entry->next) {
        if (!entry->functor)
            continue;
        watcher_cursor = entry;
        (*entry->functor)();
    }
    watcher_cursor = nullptr;
    sweep_removed_watchers();
}

void base_res_t::sweep_removed_watchers()
{
    worry_length_entry** link = &watchers;
    while (*link) {
        worry_length_entry* entry = *link;
        if (entry->functor) {
            link = &entry->next;
        } else {
            *link = entry->next;
            delete entry;
        }
    }
}

// --- Queueing -----------------------------------------------------------------------------

void base_res_t::queue_change()
{
    if (queued)
        return;
    changed = true;
    queued = true;
    nothing_pending = false;
    worry_entry* const search_start = run_cursor ? run_cursor : run_queue;
    for (worry_entry* entry = procs; entry; entry = entry->next)
        append_to_run_queue(entry, search_start);
    if (!on_queued_list) {
        next_queued = queued_resources;
        queued_resources = this;
        on_queued_list = true;
    }
}

// Entries before the search start have already run and are never walked again, so an
// entry among them may be relinked at the tail without disturbing the rest of the pass.
void base_res_t::append_to_run_queue(worry_entry* entry, worry_entry* search_start)
{
    for (const worry_entry* q = search_start; q; q = q->next_in_queue) {
        if (q->functor == entry->functor)
            return;
    }
    entry->next_in_queue = nullptr;
    if (run_queue_tail)
        run_queue_tail->next_in_queue = entry;
    else
        run_queue = entry;
    run_queue_tail = entry;
}

// --- The pass -----------------------------------------------------------------------------

void base_res_t::make_pending_writes_happen()
{
    if (writes_suspended || nothing_pending)
        return;
    commit_queued_resources();
    if (run_cursor)
        return;  // called from a change procedure: its writes are committed, their procedures appended
    run_queued_procedures();
    end_pass();
}

void base_res_t::commit_queued_resources()
{
    for (base_res_t* r = queued_resources; r; r = r->next_queued) {
        if (!r->queued)
            continue;
        const bool changed_now = r->commit_pending_write();
        if (!r->changed_in_pass)
            r->changed_in_pass = changed_now;
        r->queued = false;
    }
}

void base_res_t::run_queued_procedures()
{
    for (worry_entry* entry = run_queue; entry; entry = entry->next_in_queue) {
        run_cursor = entry;
        if (may_run(entry))
            (*entry->functor)();
    }
    run_cursor = nullptr;
    run_queue = run_queue_tail = nullptr;
    release_released_entries();
}

// A removed entry stands for every registration of its procedure that the duplicate search
// skipped: it runs when the procedure still watches any resource queued in this pass.
bool base_res_t::may_run(const worry_entry* entry)
{
    return !entry->removed || watches_a_resource_of_the_pass(entry->functor);
}

bool base_res_t::watches_a_resource_of_the_pass(const base_functor* functor)
{
    for (const base_res_t* r = queued_resources; r; r = r->next_queued) {
        for (const worry_entry* e = r->procs; e; e = e->next) {
            if (e->functor == functor)
                return true;
        }
    }
    return false;
}

// A resource still queued here was written without changeprocs from a procedure and never
// committed. It is reported, then carried into the next pass with its procedures, so that
// its pending value is committed then and later writes to it are not lost.
void base_res_t::end_pass()
{
    base_res_t* r = queued_resources;
    queued_resources = nullptr;
    nothing_pending = true;
    while (r) {
        base_res_t* const next = r->next_queued;
        const bool stuck = r->queued;
        if (stuck)
            report_stuck_write(r);
        r->written = false;
        r->changed = false;
        r->changed_in_pass = false;
        r->queued = false;
        r->on_queued_list = false;
        r->next_queued = nullptr;
        if (stuck) {
            r->written = true;
            r->queue_change();
        }
        r = next;
    }
}

void base_res_t::report_stuck_write(const base_res_t* resource)
{
    wxLogDebug("*********************************************************************************");
    wxLogDebug("* PROBLEM IN RESOURCE MANAGER - YOU HAVE A write_no_changeprocs CALLED POSSIBLY  ");
    wxLogDebug("* INDIRECTLY FROM WITHIN A CHANGEPROC WITH NO APPROPRIATE CALL TO write          ");
    wxLogDebug("* OR make_pending_writes_happen.  THE RESOURCE IS %s                 ", resource->name_text());
    wxLogDebug("*********************************************************************************");
}

// Inside a running pass the queue stays: procedures of resources committed earlier in the
// pass must still run, and no entry may be released under the running loop.
void base_res_t::discard_pending_writes()
{
    if (run_cursor) {
        cancel_uncommitted_writes();
        return;
    }
    run_queue = run_queue_tail = nullptr;
    release_released_entries();
    for (base_res_t* r = queued_resources; r; r = r->next_queued) {
        r->written = false;
        r->on_queued_list = false;
        if (r->changed) {
            r->changed = false;
            r->queued = false;
            r->changed_in_pass = false;
            r->cancel_pending_write();
        }
    }
    queued_resources = nullptr;
    nothing_pending = true;
}

// The resources stay listed, so the end of the pass still clears their marks.
void base_res_t::cancel_uncommitted_writes()
{
    for (base_res_t* r = queued_resources; r; r = r->next_queued) {
        if (!r->queued)
            continue;
        r->queued = false;
        r->cancel_pending_write();
    }
}

void base_res_t::suspend_writes(bool suspend)
{
    writes_suspended = suspend;
}

void base_res_t::suppress_persistence(bool suppress)
{
    persistence_suppressed = suppress;
}

// --- Return to start ----------------------------------------------------------------------

void base_res_t::return_to_start()
{
    written = false;
    changed = false;
    changed_in_pass = false;
    unsaved = false;
}

void base_res_t::return_all_to_start()
{
    writes_suspended = false;
    persistence_suppressed = false;
    discard_pending_writes();
    std::vector<base_res_t*> made_order;
    for (base_res_t* r = all_resources; r; r = r->next_all)
        made_order.push_back(r);
    for (auto r = made_order.rbegin(); r != made_order.rend(); ++r)
        (*r)->return_to_start();
}
