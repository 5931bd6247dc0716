#pragma once
// How the long surface operations (compounding, mapping, linking) show their cancellable
// progress: the program installs a factory of toolkit dialogs; tests install one that cancels
// part-way; without one the operation runs to the end unreported.
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class surface_operation_progress {
public:
    virtual ~surface_operation_progress() = default;
    // Moves the bar to `value` with `message`; false once the user has cancelled.
    virtual bool update(int value, const wxString& message) = 0;
};

struct surface_progress_request {
    wxString title;
    wxString message;
    int maximum = 0;
    bool application_modal = true;
    int minimum_width = 0;
};

using surface_progress_factory =
    std::function<std::unique_ptr<surface_operation_progress>(const surface_progress_request&)>;

inline surface_progress_factory& installed_surface_progress_factory()
{
    static surface_progress_factory factory;
    return factory;
}

// A dialog from the installed factory, or none.
inline std::unique_ptr<surface_operation_progress> open_surface_progress(const surface_progress_request& request)
{
    return installed_surface_progress_factory() ? installed_surface_progress_factory()(request) : nullptr;
}

// The divisor that brings `total` progress steps to at most 30000: a power of ten.
inline long progress_divisor(long total)
{
    long divisor = 1;
    while (total / divisor > 30000)
        divisor *= 10;
    return divisor;
}

// The name of object `object` for progress titles; empty outside the objects.
wxString progress_object_name(int object);

// The program clock's time (0 without a clock), and the seconds since an earlier reading.
std::uint64_t progress_clock_now();
double progress_seconds_since(std::uint64_t start);
