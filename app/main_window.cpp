#include "app/main_window.h"

#include <cstdlib>

bool MainWindow::OnInit()
{
    life = std::make_unique<program_life>();
    return life->start(argv.GetArguments());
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
