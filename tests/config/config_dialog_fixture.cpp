#include "config_dialog_fixture.h"

#include "gui_test_support.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/slider.h>

config_dialog_test::config_dialog_test()
{
    frame = fixture.build_frame();
}

void config_dialog_test::move_slider(wxSlider* slider, int position)
{
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

void config_dialog_test::send_command(wxWindow* control, wxEventType type, int selection_or_state, const wxString& text)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(selection_or_state);
    event.SetString(text);
    control->GetEventHandler()->ProcessEvent(event);
}

void config_dialog_test::save_picture(wxDialog* dialog, const wxString& name)
{
    dialog->Show();
    qv_test::wait_until_shown(dialog);
    qv_test::flush_events();
    wxMilliSleep(100);
    qv_test::flush_events();
    const wxRect area = dialog->GetScreenRect();
    wxBitmap shot(area.width, area.height, 24);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, name + ".png").GetFullPath();
    EXPECT_TRUE(shot.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    dialog->Hide();
}
