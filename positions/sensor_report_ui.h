#pragma once
// What the position-sensor status report and its camera pictures ask of the screen: a
// cancellable progress window while pictures are fetched, and the report's box with the
// picture beside it. Without an installed one the report goes to the log and nothing can be
// cancelled.
#include "positions/tracker_picture.h"

#include <wx/string.h>

class sensor_report_ui {
public:
    virtual ~sensor_report_ui() = default;

    virtual void progress_start(const wxString& title, const wxString& message, int maximum) = 0;
    // False once the user has cancelled.
    virtual bool progress_update(int value, const wxString& message) = 0;
    virtual void progress_end() = 0;
    // The report in its modal box, with the picture (when not empty) in a window beside it
    // that closes with the box.
    virtual void show_report(const wxString& text, const tracker_picture& picture) = 0;
};

// The installed screen, or one that logs the report.
sensor_report_ui& installed_sensor_report_ui();
void install_sensor_report_ui(sensor_report_ui* ui);
