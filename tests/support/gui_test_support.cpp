/*
 * Pumps toolkit events from test code so that windows can appear, settle and go away without the
 * program's main loop. Showing waits for the window first and then flushes what its appearance
 * queued; destroying flushes too, because a top-level window is deleted only in idle time. The
 * waits are bounded, so a window that never appears or settles delays a test but does not hang it.
 */
#include "gui_test_support.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace qv_test {

bool wait_until_shown(wxWindow* window, int max_ms)
{
    wxStopWatch watch;
    while (!window->IsShownOnScreen() && watch.Time() < max_ms) {
        wxYield();
        wxMilliSleep(5);
    }
    return window->IsShownOnScreen();
}

void flush_events()
{
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

void show_and_settle(wxWindow* window)
{
    window->Show();
    wait_until_shown(window);
    flush_events();
}

void destroy_and_settle(wxWindow* window)
{
    window->Destroy();
    flush_events();
}

void wait_for_a_steady_size(wxWindow* window)
{
    wxSize last;
    for (int steady = 0, round = 0; steady < 3 && round < 100; ++round) {
        flush_events();
        wxMilliSleep(20);
        steady = window->GetClientSize() == last ? steady + 1 : 0;
        last = window->GetClientSize();
    }
}

bool save_window_picture(wxWindow* window, const wxString& path)
{
    const wxRect area = window->GetScreenRect();
    if (area.width <= 0 || area.height <= 0)
        return false;
    wxBitmap shot(area.width, area.height, 24);
    {
        // The inner scope ends the memory DC before the save, since a bitmap should not be written
        // out while still selected into a DC.
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return shot.SaveFile(path, wxBITMAP_TYPE_PNG);
}

void run_loop_for(int ms)
{
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    end.StartOnce(ms);
    loop.Run();
}

} // namespace qv_test
