#include "config_dialog_fixture.h"

#include "gui_test_support.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/utils.h>

void choose_image_source(int index)
{
    wxChoice* sources = current_config_controls()->video_card;
    wxCommandEvent choose(wxEVT_CHOICE, sources->GetId());
    choose.SetEventObject(sources);
    choose.SetInt(index);
    sources->GetEventHandler()->ProcessEvent(choose);
}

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
    // Every dialog opens at the same place: the picture must show this one alone.
    for (wxWindow* other : dialog->GetParent()->GetChildren())
        if (other != dialog && other->IsTopLevel())
            other->Hide();
    dialog->Show();
    qv_test::wait_until_shown(dialog);
    dialog->Raise();
    dialog->Refresh();
    dialog->Update();
    // The toolkit paints asynchronously: give it time before grabbing the screen.
    for (int i = 0; i < 5; ++i) {
        qv_test::flush_events();
        wxMilliSleep(100);
    }
    // The toolkit's screen context misses dialogs here: grab the display and cut the dialog out.
    const wxRect area = dialog->GetScreenRect();
    const wxString screen = wxFileName::CreateTempFileName("config_screen") + ".png";
    ASSERT_EQ(wxExecute("import -window root " + screen, wxEXEC_SYNC), 0);
    wxImage shot(screen, wxBITMAP_TYPE_PNG);
    wxRemoveFile(screen);
    ASSERT_TRUE(shot.IsOk());
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, name + ".png").GetFullPath();
    EXPECT_TRUE(shot.GetSubImage(area.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()))).SaveFile(path, wxBITMAP_TYPE_PNG))
        << path;
    dialog->Hide();
    for (int i = 0; i < 3; ++i) {
        qv_test::flush_events();
        wxMilliSleep(50);
    }
}
