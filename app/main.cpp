// The program's entry: assertion reports off, informational log level, then the toolkit.
#include "app/main_window.h"
#include "app/program_wiring.h"

#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(MainWindow);

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    install_built_program_parts();
    return wxEntry(argc, argv);
}
