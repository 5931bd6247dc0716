#pragma once
// Deleting objects whose class is defined in a library above the caller.
//
// The resource record owns a few objects of classes that later subsystems define (the
// reslice engines attached to the reslice views, the surfaces of the objects); it knows
// them only by a forward declaration and so cannot delete them itself. The defining
// library installs a deleter when it creates its first object, so a deleter is always in
// place before an object of that class can exist.
#include <wx/log.h>

template <typename T>
class late_bound_delete {
public:
    using deleter_t = void (*)(T*);

    // Called by the library that defines T, typically from T's constructor.
    static void install(deleter_t deleter) { installed() = deleter; }
    static bool is_installed() { return installed() != nullptr; }

    // Destroys and frees the object; nothing for null. Without a deleter the object is
    // left allocated and the fault is logged, rather than deleted as an incomplete type.
    static void destroy(T* object)
    {
        if (object == nullptr)
            return;
        if (installed() == nullptr) {
            wxLogError("No deleter is installed for an object that must be freed; it is left allocated.");
            return;
        }
        installed()(object);
    }

private:
    static deleter_t& installed()
    {
        static deleter_t deleter = nullptr;
        return deleter;
    }
};
