#pragma once
// Drives the calibration pages' controls in a main frame as a user would: a button or toggle
// pressed, a text typed and entered, a slider moved (each event goes through the control), and
// message boxes answered.
#include "app/main_frame.h"

#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <gtest/gtest.h>

namespace qv_test {

// Answers a message box with the button given.
class answer_message : public wxExpectModalBase<wxMessageDialog, answer_message> {
public:
    explicit answer_message(int answer) : answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog*) const override { return answer; }

private:
    int answer;
};

template <typename T>
T* control(wxWindow* frame, int id)
{
    auto* window = dynamic_cast<T*>(frame->FindWindow(id));
    EXPECT_NE(window, nullptr) << id;
    return window;
}

// A button click, or a toggle put into `value` (1 pressed, 0 released).
inline void press(wxWindow* frame, int id, int value = 0)
{
    wxWindow* window = frame->FindWindow(id);
    ASSERT_NE(window, nullptr) << id;
    auto* toggle = dynamic_cast<wxToggleButton*>(window);
    if (toggle)
        toggle->SetValue(value != 0);
    wxCommandEvent event(toggle ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, id);
    event.SetInt(value);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Text typed into a field, then Enter.
inline void enter(wxWindow* frame, int id, const wxString& text)
{
    auto* field = control<wxTextCtrl>(frame, id);
    ASSERT_NE(field, nullptr);
    field->ChangeValue(text);
    wxCommandEvent event(wxEVT_TEXT_ENTER, id);
    event.SetEventObject(field);
    event.SetString(text);
    field->GetEventHandler()->ProcessEvent(event);
}

inline void slide(wxWindow* frame, int id, int position)
{
    auto* slider = control<wxSlider>(frame, id);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, id, position);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

} // namespace qv_test
