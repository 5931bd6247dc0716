#include "app/main_window.h"

#include <cstdlib>

bool MainWindow::OnInit()
{
    life = std::make_unique<program_life>();
    return life->start(argv.GetArguments());
}

// The toolkit's exit status is what the main loop returns: a command-line script that
// failed makes it 1.
int MainWindow::OnRun()
{
    const int status = wxApp::OnRun();
    return status == 0 && life && life->script_run_failed() ? 1 : status;
}

int MainWindow::OnExit()
{
    return life ? life->exit() : 0;
}

void MainWindow::OnFatalException()
{
    if (life)
        life->fatal();
    // A fatal fault ends the program with its own exit code, whatever the signal was.
    std::_Exit(3);
}
