/*
 * Keeps the one process-wide table of hooks that reslicing calls, with every slot starting as a
 * callable default, so an unfilled hook can be invoked without first testing it for empty.
 * Replacements are assigned through the returned reference.
 */
#include "reslice/reslice_services.h"

#include "reslice/crossing_list.h"

#include <wx/log.h>

namespace {

reslice_services default_services()
{
    reslice_services services;
    services.surface_intersection = [](surface_interp*, int, int, double, crossing_list&) { return false; };
    services.generate_3d_elastogram = [] {};
    services.generate_freehand_3d_elastogram = [] {};
    // The default yields a null pointer, which has to be tested before update is called on it.
    services.open_progress = [](const wxString&, const wxString&, int) { return std::unique_ptr<build_progress>(); };
    services.save_picture = [](std::uint8_t*, int, int, const wxString& path, picture_type) {
        wxLogError("The picture \"%s\" cannot be saved: no picture writer is installed.", path);
        return false;
    };
    services.pressure_sweep = [] { return 1; };
    // Nobody to ask: what would need an answer is not done.
    services.ask_yes_no = [](const wxString& caption, const wxString&) {
        wxLogWarning("\"%s\" could not be asked: answered No.", caption);
        return false;
    };
    return services;
}

} // namespace

reslice_services& installed_reslice_services()
{
    // Built on the first call; restoring the defaults assigns into this same object, so references
    // already handed out stay valid.
    static reslice_services services = default_services();
    return services;
}

void install_default_reslice_services()
{
    installed_reslice_services() = default_services();
}
