#pragma once
// A review view on screen for GUI tests: the colour map and GL attributes it needs, a frame
// holding the canvas, and their removal afterwards.
#include "gui_test_support.h"
#include "review_test_support.h"

#include "app/gl_attributes.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

class review_screen_test : public review_test {
protected:
    review_screen_test(int image_width, int image_height)
    {
        gl_attributes = make_gl_attributes();
        global_cmap = new globcmap_t;
        res->lock_zoom->write(true);
        res->buf_width->write(image_width);
        res->buf_height->write(image_height);
    }
    ~review_screen_test() override
    {
        if (window)
            window->Destroy();
        qv_test::flush_events();
        delete global_cmap;
        global_cmap = nullptr;
        delete[] gl_attributes;
        gl_attributes = nullptr;
    }

    // Shows the view in a frame of that client size and waits until it can draw.
    void show(int width = 320, int height = 240)
    {
        window = new wxFrame(nullptr, wxID_ANY, "review", wxDefaultPosition, wxDefaultSize);
        canvas = new review_canvas(window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxHSCROLL | wxVSCROLL | wxWANTS_CHARS, "review_canvas");
        window->SetClientSize(width, height);
        window->Show();
        EXPECT_TRUE(qv_test::wait_until_shown(canvas));
        qv_test::flush_events();
    }

    wxFrame* window = nullptr;
    review_canvas* canvas = nullptr;
};

// Answers every modal dialog with one answer and keeps what was asked: a message box as
// "caption|message", any other dialog by its title.
class question_answer final : public wxModalDialogHook {
public:
    explicit question_answer(int answer) : answer(answer) { Register(); }
    ~question_answer() override { Unregister(); }
    std::vector<wxString> questions;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        questions.push_back(box ? box->GetTitle() + "|" + box->GetMessage() : dialog->GetTitle());
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    int answer;
};
