/*
 * Keeps one replaceable pointer to the report's screen and falls back to a static logger while it
 * is null.
 */
#include "positions/sensor_report_ui.h"

#include <wx/log.h>

namespace {

class logged_report final : public sensor_report_ui {
public:
    void progress_start(const wxString&, const wxString&, int) override {}
    bool progress_update(int, const wxString&) override { return true; }
    void progress_end() override {}
    void show_report(const wxString& text, const tracker_picture&) override { wxLogMessage("%s", text); }
};

logged_report logged;
sensor_report_ui* installed = nullptr;

}  // namespace

sensor_report_ui& installed_sensor_report_ui()
{
    return installed ? *installed : logged;
}

void install_sensor_report_ui(sensor_report_ui* ui)
{
    // Only the pointer is kept: the caller must install null before destroying its object.
    installed = ui;
}
