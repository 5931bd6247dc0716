/*
 * Brings wxWidgets up without entering its event loop, in a fixed order: a display is taken and
 * the wxApp installed before wxEntryStart, and CallOnInit runs last.
 */
#include "bench_toolkit.h"

#include "display_pool.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void start_toolkit_for_benchmark(const char* name)
{
    int argc = 1;
    std::string program = name;
    char* argv[] = {program.data(), nullptr};
    take_a_display_from_the_pool();
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        std::exit(1);
    }
    wxTheApp->CallOnInit();
}
