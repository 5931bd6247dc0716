#pragma once
// The application object: the toolkit's application class for this program. It forwards
// start-up, exit and the fatal-error path to the program's life.
#include "app/program_life.h"

#include <wx/app.h>

#include <memory>

class MainWindow : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnFatalException() override;

private:
    std::unique_ptr<program_life> life;
};

wxDECLARE_APP(MainWindow);
