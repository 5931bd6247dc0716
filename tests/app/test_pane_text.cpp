// Texts and check boxes that wrap to the side pane: each line fits the width, the label reads
// back as set, and a label that takes more lines moves what lies below it on the page.
#include "app/pane_text.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

namespace {

// Puts a wrapping text, a wrapping check box and a plain text one below the other in a scrolled
// page, then lengthens and shortens the labels. Each check compares the label as set with the
// label as shown, or the positions of the controls before and after. Positions are read only after
// pending events have been handled, so that the new layout is in place.
class pane_text_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "pane text", wxDefaultPosition, wxSize(400, 600));
        page = new wxScrolledWindow(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        page->SetSizer(sizer);
        text = new pane_text(page, "Short", pane_text_width);
        sizer->Add(text, 0, wxALL, 5);
        check_box = new pane_check_box(page, wxID_ANY, "Short", pane_text_width - 25);
        sizer->Add(check_box, 0, wxALL, 5);
        below = new wxStaticText(page, wxID_ANY, "Below");
        sizer->Add(below, 0, wxALL, 5);
        qv_test::show_and_settle(frame);
    }
    void TearDown() override { qv_test::destroy_and_settle(frame); }

    // The wrap widths are in dialog units, which depend on the font, so they are converted before
    // being compared with measured pixels.
    int pixels(int dialog_units) const { return page->ConvertDialogToPixels(wxSize(dialog_units, 0)).x; }

    // The frame owns the page and the page its controls, so destroying the frame in TearDown frees
    // them all.
    wxFrame* frame = nullptr;
    wxScrolledWindow* page = nullptr;
    pane_text* text = nullptr;
    pane_check_box* check_box = nullptr;
    wxStaticText* below = nullptr;
};

// Each line of the shown label as wide as the font makes it.
int widest_line(wxWindow* window, const wxString& shown)
{
    int widest = 0;
    // The '\0' turns off wxSplit's escape character, so a backslash in a label stays as it is.
    for (const wxString& line : wxSplit(shown, '\n', '\0')) {
        int width = 0, height = 0;
        window->GetTextExtent(line, &width, &height);
        widest = std::max(widest, width);
    }
    return widest;
}

TEST_F(pane_text_test, a_long_label_takes_lines_within_the_width_and_moves_what_lies_below)
{
    const wxString long_label = "Calibration: (   12.34,  -20.00,  300.00) mm and some more words to wrap";
    const int below_before = below->GetPosition().y;
    text->SetLabel(long_label);
    check_box->SetLabel("Use globally smoothed density for every estimate");
    qv_test::flush_events();

    EXPECT_EQ(text->GetLabel(), long_label);
    EXPECT_EQ(check_box->GetLabel(), "Use globally smoothed density for every estimate");
    // The qualified call reaches the base class's label, which holds the inserted line breaks;
    // GetLabel on the object gives the text as set.
    const wxString shown = text->wxStaticText::GetLabel();
    EXPECT_GE(shown.Freq('\n'), 1) << shown;
    EXPECT_LE(widest_line(text, shown), pixels(pane_text_width)) << shown;
    EXPECT_GE(check_box->wxCheckBox::GetLabel().Freq('\n'), 1);
    EXPECT_LE(widest_line(check_box, check_box->wxCheckBox::GetLabel()), pixels(pane_text_width - 25));

    EXPECT_GE(check_box->GetPosition().y, text->GetPosition().y + text->GetSize().y) << "the check box moved down";
    EXPECT_GE(below->GetPosition().y, check_box->GetPosition().y + check_box->GetSize().y);
    EXPECT_GT(below->GetPosition().y, below_before);

    text->SetLabel("Short");
    qv_test::flush_events();
    EXPECT_EQ(text->wxStaticText::GetLabel(), "Short");
    // With 5 pixels of border on each control, the check box sits one text height plus 10 pixels
    // down: for a height of 17 that is 27, under the limit of 51.
    EXPECT_LT(check_box->GetPosition().y, text->GetPosition().y + 3 * text->GetSize().y) << "and back up";
}

}  // namespace
