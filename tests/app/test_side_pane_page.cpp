// A side-pane page narrower than its contents at the widths the page chose: a control given more
// width than its text needs gives the excess back, a long check box or text label takes more
// lines at its spaces, and nothing then passes the page's right edge. A page that widens again
// gives the widths and lines back.
#include "app/side_pane_page.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The page is this narrow; each case's contents need more at the widths given them.
constexpr int narrow_page = 200;

struct page_case {
    const char* name;
    // Adds the case's controls to the page's sizer; returns the one that must fit.
    std::function<wxWindow*(wxWindow* page, wxSizer* sizer)> add;
};

void PrintTo(const page_case& tried, std::ostream* out)
{
    *out << tried.name;
}

wxWindow* add_with_border(wxSizer* sizer, wxWindow* control)
{
    sizer->Add(control, 0, wxALL, 5);
    return control;
}

const std::vector<page_case> cases = {
    {"a button given a width beyond its label",
     [](wxWindow* page, wxSizer* sizer) {
         return add_with_border(sizer, new wxButton(page, wxID_ANY, "Find", wxDefaultPosition, wxSize(260, -1)));
     }},
    {"a field and a button in a row, the field given a width beyond its value",
     [](wxWindow* page, wxSizer* sizer) {
         auto* row = new wxBoxSizer(wxHORIZONTAL);
         sizer->Add(row, 0, wxALL, 5);
         row->Add(new wxTextCtrl(page, wxID_ANY, "12.5", wxDefaultPosition, wxSize(150, -1)), 0, wxRIGHT, 5);
         auto* button = new wxButton(page, wxID_ANY, "Delete", wxDefaultPosition, wxSize(100, -1));
         row->Add(button);
         return button;
     }},
    {"a check box with a long label",
     [](wxWindow* page, wxSizer* sizer) {
         return add_with_border(sizer,
                                new wxCheckBox(page, wxID_ANY, "Snap mouse clicks to the nearest frames of the recording"));
     }},
    {"a text with a long label in a group",
     [](wxWindow* page, wxSizer* sizer) {
         auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Group");
         sizer->Add(group, 0, wxALL, 5);
         auto* text = new wxStaticText(group->GetStaticBox(), wxID_ANY,
                                       "Current imaging depth unknown until the probe reports it");
         group->Add(text, 0, wxALL, 3);
         return text;
     }},
};

class side_pane_page_fit : public ::testing::TestWithParam<page_case> {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "side pane page", wxDefaultPosition, wxSize(narrow_page, 400));
        page = new side_pane_page(frame);
        page->SetScrollRate(10, 10);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        page->SetSizer(sizer);
        control = GetParam().add(page, sizer);
        label = control->GetLabel();
        chosen = control->GetMinSize();
        qv_test::show_and_settle(frame);
    }
    void TearDown() override { qv_test::destroy_and_settle(frame); }

    // Sets the frame's width and lays the page out there.
    void widen_frame_to(int width)
    {
        frame->SetSize(wxSize(width, 400));
        qv_test::flush_events();
        page->Layout();
        qv_test::flush_events();
    }

    // The right edge of `control` in the page's unscrolled coordinates.
    int right_in_page() const
    {
        const wxPoint origin = page->ScreenToClient(control->GetScreenPosition());
        return page->CalcUnscrolledPosition(origin).x + control->GetSize().x;
    }

    wxFrame* frame = nullptr;
    side_pane_page* page = nullptr;
    wxWindow* control = nullptr;
    wxString label;
    wxSize chosen;
};

TEST_P(side_pane_page_fit, nothing_passes_the_right_edge_and_widths_and_lines_come_back)
{
    const int width = page->GetClientSize().x;
    ASSERT_LE(width, narrow_page);
    ASSERT_GT(page->GetSizer()->CalcMin().x, 0);
    EXPECT_LE(page->GetSizer()->CalcMin().x, width) << "the page needs more width than it has";
    EXPECT_LE(right_in_page(), width);
    EXPECT_FALSE(page->HasScrollbar(wxHORIZONTAL));

    // The text is still whole: a control keeps what its text needs, a label keeps its words.
    wxString shown = control->GetLabel();
    if (shown != label) {
        EXPECT_GE(shown.Freq('\n'), 1) << shown;
        shown.Replace("\n", " ");
        EXPECT_EQ(shown, label);
    }
    if (auto* button = dynamic_cast<wxAnyButton*>(control))
        EXPECT_GE(button->GetSize().x, exact_fit_width(button));

    widen_frame_to(3 * narrow_page);
    EXPECT_EQ(control->GetLabel(), label) << "the label is on one line again";
    EXPECT_GE(control->GetMinSize().x, chosen.x) << "the control has its chosen width again";

    widen_frame_to(narrow_page);
    EXPECT_LE(page->GetSizer()->CalcMin().x, page->GetClientSize().x) << "and fits again once narrowed";
    EXPECT_LE(right_in_page(), page->GetClientSize().x);
}

INSTANTIATE_TEST_SUITE_P(cases, side_pane_page_fit, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<page_case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });


// A page at rest has nothing to do on an idle pass. The toolkit measures a button or a field by
// asking for a new size, which lays the window out and draws it again and brings the next pass:
// measured at every pass, they kept the GUI thread busy for good. Only the events of the loop's
// start and of its end may bring a pass.
TEST(side_pane_page_at_rest, brings_no_idle_pass_of_its_own)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "side pane page", wxDefaultPosition, wxSize(500, 400));
    auto* page = new side_pane_page(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);
    sizer->Add(new wxButton(page, wxID_ANY, "Choose templates folder"), 0, wxALL, 5);
    sizer->Add(new wxTextCtrl(page, wxID_ANY, "12.5"), 0, wxALL, 5);
    qv_test::show_and_settle(frame);

    int passes = 0;
    page->Bind(wxEVT_IDLE, [&passes](wxIdleEvent& event) {
        ++passes;
        event.Skip();
    });
    // The toolkit's own fading of the scroll bars' indicators after the show ends first.
    qv_test::run_loop_for(1500);
    passes = 0;
    qv_test::run_loop_for(500);
    EXPECT_LE(passes, 3);
    qv_test::destroy_and_settle(frame);
}

// A change of the display's resolution (or of the toolkit's fonts or theme) changes what a text
// needs while its font keeps its name and size: the button is widened to its label again.
TEST(side_pane_page_settings_change, widens_a_button_to_what_its_label_needs_now)
{
    GtkSettings* settings = gtk_settings_get_default();
    int resolution = 0;
    g_object_get(settings, "gtk-xft-dpi", &resolution, nullptr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "side pane page", wxDefaultPosition, wxSize(700, 400));
    auto* page = new side_pane_page(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);
    auto* button = new wxButton(page, wxID_ANY, "Choose templates folder");
    button->SetMinSize(wxSize(40, -1));
    sizer->Add(button, 0, wxALL, 5);
    qv_test::show_and_settle(frame);
    const int needed_before = exact_fit_width(button);
    EXPECT_GE(button->GetSize().x, needed_before);

    const int doubled = (resolution > 0 ? resolution : 96 * 1024) * 2;
    g_object_set(settings, "gtk-xft-dpi", doubled, nullptr);
    qv_test::run_loop_for(1000);
    const int needed_after = exact_fit_width(button);
    qv_test::run_loop_for(500);
    EXPECT_GT(needed_after, needed_before);
    EXPECT_GE(button->GetSize().x, needed_after) << "its label needed " << needed_before << " before";
    g_object_set(settings, "gtk-xft-dpi", resolution, nullptr);
    qv_test::destroy_and_settle(frame);
}

}  // namespace
