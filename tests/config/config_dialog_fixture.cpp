/*
 * Drives the configuration dialog from tests by handing its controls hand-built events, and checks
 * how dialogs look on the real display. The event helpers all work alike: build the event, name
 * the control as its source and pass it to the control's handler, so the handlers have run by the
 * time the helper returns. The picture check shows one dialog alone, cuts it out of a grab of the
 * whole screen, saves it, and then walks the window tree comparing each visible control's
 * rectangle with the pixels.
 */
#include "config_dialog_fixture.h"

#include <wx/statbox.h>

#include "gui_test_support.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// The index travels only in the event; the selection of the choice itself stays as it was.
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
    // Setting the value sends no scroll event, so one is built by hand, after the move so that it
    // carries the new position.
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

namespace {

// Pixels are three bytes each, so pixel 1 is bytes 3 to 5, compared with bytes 0 to 2. A single
// pixel counts as flat.
bool flat(const wxImage& part)
{
    const unsigned char* p = part.GetData();
    for (int i = 1; i < part.GetWidth() * part.GetHeight(); ++i)
        if (p[3 * i] != p[0] || p[3 * i + 1] != p[1] || p[3 * i + 2] != p[2])
            return false;
    return true;
}

// Every control the dialog shows lies whole within the picture and shows more than one colour.
void expect_every_control_whole_and_drawn(const wxWindow* window, const wxImage& picture, wxPoint origin,
                                          const wxString& name)
{
    for (const wxWindow* child : window->GetChildren()) {
        // Skipping a hidden child skips its whole subtree too.
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        const auto* control = dynamic_cast<const wxControl*>(child);
        // A label without text draws nothing and would fail as a single colour.
        const bool blank_text = dynamic_cast<const wxStaticText*>(child) && child->GetLabel().Trim().empty();
        // A box's frame may reach past the dialog's edge under GTK; the controls inside it are checked.
        const bool frame_only = dynamic_cast<const wxStaticBox*>(child) != nullptr;
        if (control != nullptr && !blank_text && !frame_only && !dynamic_cast<const wxStaticLine*>(child)) {
            wxRect rect = child->GetScreenRect();
            // From screen to picture coordinates: with the dialog at x 100, a control at x 130
            // lies at 30.
            rect.Offset(-origin.x, -origin.y);
            const bool whole = wxRect(picture.GetSize()).Contains(rect);
            EXPECT_TRUE(whole) << name << ": \"" << child->GetLabel() << "\" at " << rect.x << "," << rect.y << " "
                               << rect.width << "x" << rect.height << " is cut off";
            // A sub-image must lie inside its picture, so a cut-off control is reported once and
            // its pixels are not read.
            if (whole && rect.width > 2 && rect.height > 2) {
                EXPECT_FALSE(flat(picture.GetSubImage(rect))) << name << ": \"" << child->GetLabel() << "\" is not drawn";
            }
        }
        // The origin stays the same at every depth because the rectangles are taken in screen
        // coordinates.
        expect_every_control_whole_and_drawn(child, picture, origin, name);
    }
}

}  // namespace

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
    // The synchronous call returns the exit code once the program has ended, so the file is
    // complete before it is loaded.
    ASSERT_EQ(wxExecute("import -window root " + screen, wxEXEC_SYNC), 0);
    wxImage shot(screen, wxBITMAP_TYPE_PNG);
    wxRemoveFile(screen);
    ASSERT_TRUE(shot.IsOk());
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, name + ".png").GetFullPath();
    // Clipped to the screen: a dialog 200 wide at x 900 on a screen 1000 wide leaves 100 columns,
    // and a control beyond them is reported as cut off.
    const wxImage picture = shot.GetSubImage(area.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight())));
    EXPECT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
    expect_every_control_whole_and_drawn(dialog, picture, area.GetTopLeft(), name);
    dialog->Hide();
    for (int i = 0; i < 3; ++i) {
        qv_test::flush_events();
        wxMilliSleep(50);
    }
}
