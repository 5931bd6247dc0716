#include "app/main_window.h"

bool MainWindow::OnInit()
{
    life = std::make_unique<program_life>();
    return life->start(argv.GetArguments());
}

// The toolkit's exit status is what the main loop returns: a command-line script that
// failed makes it 1; an ending by signal or by the display's loss says what it kept.
int MainWindow::OnRun()
{
    const int status = wxApp::OnRun();
    if (life && life->ending_exit_code() >= 0)
        return life->ending_exit_code();
    return status == 0 && life && life->script_run_failed() ? 1 : status;
}

int MainWindow::OnExit()
{
    return life ? life->exit() : 0;
}

// The toolkit calls this from its handler of fatal signals: a fatal fault ends the program with
// its own exit code, whatever the signal was.
void MainWindow::OnFatalException()
{
    program_life::fatal();
}
