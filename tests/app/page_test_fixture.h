#pragma once
// A task page of the real main frame under the virtual display, brought forward, and the events
// its controls send, delivered to the frame's event table as the toolkit does.
#include "frame_fixture.h"

#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <functional>

namespace qv_test {

template <typename Page>
class page_test : public testing::Test, public frame_fixture {
protected:
    // Builds the frame (`before` may set resources its constructor reads) and selects the page.
    void open_page(int index, const std::function<void()>& before)
    {
        build_frame(1280, 900, before);
        page = Page::of(*frame);
        ASSERT_NE(page, nullptr);
        frame->task_notebook->SetSelection(index);
    }

    template <typename T>
    T* control(int id)
    {
        auto* window = dynamic_cast<T*>(page->FindWindow(id));
        EXPECT_NE(window, nullptr) << id;
        return window;
    }
    void send(wxEvent& event, wxWindow* source)
    {
        event.SetEventObject(source);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void press(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        send(event, page->FindWindow(id));
    }
    void enter(int id, const wxString& text)
    {
        auto* field = control<wxTextCtrl>(id);
        field->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, id);
        event.SetString(text);
        send(event, field);
    }

    Page* page = nullptr;
};

} // namespace qv_test
