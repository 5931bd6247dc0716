/*
 * Keeps a process-wide table from class identifiers to factories and creates objects from it, next
 * to a per-thread depth of library initialisations. Registration, removal and lookup reach the
 * table through the_registry(), which first lets the simulated servers register themselves.
 * Callers lock the table's mutex after that call, not before, because those registrations take the
 * same mutex.
 */
#include "platform/com_registry.h"

#include <mutex>
#include <vector>

#include "platform/simulated_servers.h"

namespace com {

namespace {

struct class_entry {
    guid clsid;
    std::u16string progid;
    class_factory factory;
};

struct registry {
    std::mutex lock;
    std::vector<class_entry> classes;
};

// The simulated servers asked for by the environment join on first use. They register
// through register_class themselves, which must not wait for this very registration.
void ensure_builtin_classes()
{
    static std::once_flag once;
    thread_local bool registering = false;
    if (registering)
        return;
    std::call_once(once, [] {
        registering = true;
        register_simulated_servers();
        registering = false;
    });
}

registry& the_registry()
{
    // Constructed before the built-in registration starts, so the nested the_registry() calls made
    // by register_class find a finished object.
    static registry r;
    ensure_builtin_classes();
    return r;
}

thread_local int init_depth = 0;

} // namespace

void register_class(const guid& clsid, std::u16string progid, class_factory factory)
{
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    for (class_entry& e : r.classes) {
        if (e.clsid == clsid) {
            e.progid = std::move(progid);
            e.factory = std::move(factory);
            return;
        }
    }
    r.classes.push_back({clsid, std::move(progid), std::move(factory)});
}

void unregister_class(const guid& clsid)
{
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    std::erase_if(r.classes, [&](const class_entry& e) { return e.clsid == clsid; });
}

hresult co_create_instance(const guid& clsid, unknown* outer, std::uint32_t context, const guid& iid,
                           void** out)
{
    if (!out)
        return e_pointer;
    *out = nullptr;
    if (outer)
        return e_invalidarg;  // no server of ours supports aggregation
    if (!(context & clsctx_inproc_server))
        return regdb_e_classnotreg;
    // The factory is copied out and called after the lock is dropped: it may then use the registry
    // itself, and another thread may unregister the class meanwhile.
    class_factory factory;
    {
        registry& r = the_registry();
        std::lock_guard guard(r.lock);
        for (const class_entry& e : r.classes)
            if (e.clsid == clsid)
                factory = e.factory;
    }
    if (!factory)
        return regdb_e_classnotreg;
    return factory(iid, out);
}

hresult clsid_from_progid(const char16_t* progid, guid* clsid)
{
    if (!progid || !clsid)
        return e_pointer;
    registry& r = the_registry();
    std::lock_guard guard(r.lock);
    for (const class_entry& e : r.classes) {
        // Compared exactly, case included; a class registered without a progid is skipped, and of
        // two classes sharing one the earlier entry wins.
        if (!e.progid.empty() && e.progid == progid) {
            *clsid = e.clsid;
            return s_ok;
        }
    }
    return co_e_classstring;
}

hresult co_initialize()
{
    return init_depth++ == 0 ? s_ok : s_false;
}

void co_uninitialize()
{
    // A surplus call leaves the depth at zero, so the next co_initialize on this thread still
    // answers s_ok.
    if (init_depth > 0)
        --init_depth;
}

hresult ole_initialize() { return co_initialize(); }

void ole_uninitialize() { co_uninitialize(); }

} // namespace com
