// Texts that fit on screen, in the wired program's main window on the screens users have
// (1280 x 1024, 1600 x 1000 and 1920 x 1080) with a recording open and the Spine task on: every
// labelled control of every task page and view page holds its text whole (the text's extent from
// the toolkit against the control's size, a choice's longest item, a text field's value, a table's
// column headers against their cells), every button is as tall as its label and frame need, the status
// line holds its longest messages, and every task page can be reached: by its tab, or through the
// tab row's arrow. A picture of each page shown on the display is kept in the
// build folder.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/gui_test_support.h"
#include "view_pages/view_page_plan.h"

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

namespace {

struct screen {
    int width, height;
};

void PrintTo(const screen& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}

// The widest line of `text` in the font of `window`.
int widest_line(wxWindow* window, const wxString& text)
{
    int widest = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        widest = std::max(widest, window->GetTextExtent(line).x);
    return widest;
}

// A label as shown: without its mnemonic marks.
wxString shown_label(const wxString& label)
{
    return wxControl::RemoveMnemonics(label);
}

// The longest item of a choice or combo box.
wxString longest_item(wxItemContainerImmutable* items, wxWindow* window)
{
    wxString longest;
    for (unsigned k = 0; k < items->GetCount(); ++k)
        if (window->GetTextExtent(items->GetString(k)).x > window->GetTextExtent(longest).x)
            longest = items->GetString(k);
    return longest;
}

// The toolkit's width for the label and frame of `button` (its best size without the floor of
// the default button size).
int label_and_frame_width(wxAnyButton* button)
{
    const long style = button->GetWindowStyleFlag();
    button->SetWindowStyleFlag(style | wxBU_EXACTFIT);
    button->InvalidateBestSize();
    const int width = button->GetBestSize().x;
    button->SetWindowStyleFlag(style);
    button->InvalidateBestSize();
    return width;
}

// A table's draws each column header's text inside a margin of this many pixels on every side.
constexpr int header_margin = 2;

// The column headers of `table` whose text, in the headers' font, is wider or taller than its
// header cell leaves inside the margin; one line each.
std::string cut_column_headers(wxGrid* table)
{
    wxScreenDC dc;
    dc.SetFont(table->GetLabelFont());
    std::string found;
    for (int c = 0; c < table->GetNumberCols(); ++c) {
        const wxString label = table->GetColLabelValue(c);
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(label, &width, &height);
        const wxSize has(table->GetColSize(c) - 2 * header_margin, table->GetColLabelSize() - 2 * header_margin);
        if (width > has.x || height > has.y) {
            wxString shown = label;
            shown.Replace("\n", " ");
            found += "wxGrid column header '" + shown.utf8_string() + "' needs " + std::to_string(width) + " x " +
                     std::to_string(height) + " and has " + std::to_string(has.x) + " x " + std::to_string(has.y) +
                     "\n";
        }
    }
    return found;
}

// A button with a label lower than the toolkit's height for its label and frame: the frame is
// drawn through the text.
std::string squeezed_button(wxAnyButton* button)
{
    const int needed = button->GetBestSize().y;
    if (button->GetLabel().empty() || button->GetSize().y >= needed)
        return {};
    return wxString(button->GetClassInfo()->GetClassName()).utf8_string() + " '" +
           shown_label(button->GetLabel()).utf8_string() + "' needs " + std::to_string(needed) + " high and has " +
           std::to_string(button->GetSize().y) + "\n";
}

// What the toolkit says `control` needs to show its text, against what it has; empty when the
// text fits or the control has no text of its own.
std::string cut_text(wxWindow* control)
{
    const std::string kind = wxString(control->GetClassInfo()->GetClassName()).utf8_string();
    const auto cut = [&](const wxString& text, int needed, int has) -> std::string {
        if (needed <= has)
            return {};
        return kind + " '" + text.utf8_string() + "' needs " + std::to_string(needed) + " and has " +
               std::to_string(has) + "\n";
    };
    const int width = control->GetSize().x;
    if (auto* choice = dynamic_cast<wxChoice*>(control)) {
        const wxString item = longest_item(choice, choice);
        return cut(item, choice->GetSizeFromTextSize(choice->GetTextExtent(item).x).x, width);
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
        const wxString item = longest_item(combo, combo);
        return cut(item, combo->GetSizeFromTextSize(combo->GetTextExtent(item).x).x, width);
    }
    if (auto* field = dynamic_cast<wxTextCtrl*>(control); field && !field->IsMultiLine())
        return cut(field->GetValue(), field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x).x, width);
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(control)) {
        const wxString widest = wxString::Format("%d", spin->GetMax());
        return cut(widest, spin->GetSizeFromTextSize(spin->GetTextExtent(widest).x).x, width);
    }
    if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxRadioButton*>(control) ||
        dynamic_cast<wxRadioBox*>(control))
        return cut(shown_label(control->GetLabel()), control->GetBestSize().x, width);
    if (auto* button = dynamic_cast<wxAnyButton*>(control); button && !button->GetLabel().empty())
        return cut(shown_label(button->GetLabel()), label_and_frame_width(button), width) + squeezed_button(button);
    if (auto* table = dynamic_cast<wxGrid*>(control))
        return cut_column_headers(table);
    // A text's own label as shown, with the line breaks of a text wrapped to the pane.
    if (auto* text = dynamic_cast<wxStaticText*>(control)) {
        const wxString label = shown_label(text->wxStaticText::GetLabel());
        return cut(label, widest_line(text, label), text->GetClientSize().x);
    }
    if (auto* box = dynamic_cast<wxStaticBox*>(control)) {
        const wxString label = shown_label(box->GetLabel());
        return cut(label, widest_line(box, label), width);
    }
    return {};
}

// The cut texts of the shown controls below `parent`.
std::string cut_texts(wxWindow* parent)
{
    std::string found;
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        found += cut_text(child);
        found += cut_texts(child);
    }
    return found;
}

class side_pane_texts : public spine_task_window_test, public ::testing::WithParamInterface<screen> {
protected:
    side_pane_texts() : spine_task_window_test("qv_side_pane_texts")
    {
        window_size = wxSize(GetParam().width, GetParam().height);
    }

    wxWindow* show(wxNotebook* notebook, std::size_t page)
    {
        notebook->SetSelection(page);
        qv_test::flush_events();
        frame->Layout();
        qv_test::flush_events();
        return notebook->GetPage(page);
    }

    std::string size_name() const
    {
        return std::to_string(window_size.x) + "x" + std::to_string(window_size.y);
    }

    // Keeps a picture of `page` in the build folder, when the display shows it whole.
    void keep_picture(wxWindow* page, const wxString& title)
    {
        if (!wxRect(wxGetDisplaySize()).Contains(page->GetScreenRect()))
            return;
        wxString name = title;
        name.Replace(" ", "_");
        const wxString file = "side_pane_" + name.Lower() + "_" + size_name() + ".png";
        EXPECT_TRUE(qv_test::save_window_picture(page, wxFileName(QV_TEST_OUTPUT_FOLDER, file).GetFullPath()));
    }

    // The middle of the tab row of `notebook` in its own coordinates, found by the toolkit's hit
    // test of the tabs.
    int tab_row(wxNotebook* notebook)
    {
        int top = -1, bottom = -1;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < notebook->GetSize().x; x += 4)
                if (notebook->HitTest(wxPoint(x, y)) != wxNOT_FOUND) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        return top < 0 ? -1 : (top + bottom) / 2;
    }

    // True when the tab of page `page` shows in the tab row (the toolkit finds it under a point).
    bool tab_shows(wxNotebook* notebook, int page, int row_y)
    {
        for (int x = 0; x < notebook->GetSize().x; x += 4)
            if (notebook->HitTest(wxPoint(x, row_y)) == page)
                return true;
        return false;
    }

    // Presses the right end of the tab row, where the arrow to the later tabs is: it brings the
    // next page and its tab.
    void press_the_forward_arrow(wxNotebook* notebook, int row_y)
    {
        wxUIActionSimulator user;
        user.MouseMove(notebook->ClientToScreen(wxPoint(notebook->GetSize().x - 8, row_y)));
        qv_test::flush_events();
        user.MouseClick();
        wxStopWatch watch;
        while (watch.Time() < 300) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
    }
};

TEST_P(side_pane_texts, every_labelled_control_of_every_page_holds_its_text)
{
    open_phantom();
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook})
        for (std::size_t k = 0; k < notebook->GetPageCount(); ++k) {
            const wxString title = notebook->GetPageText(k);
            wxWindow* page = show(notebook, k);
            bring_on_screen(page);
            EXPECT_EQ(cut_texts(page), "") << title.utf8_string() << " at " << size_name();
            keep_picture(page, title);
        }
}

TEST_P(side_pane_texts, the_status_line_holds_its_longest_messages)
{
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    const wxString longest_alert =
        "No strain image: the frame is compressed too much against its reference to be tracked (about 12.3 %, where "
        "these windows follow up to 10.0 %). Compress more slowly.";
    res->alert_string->write(longest_alert);
    qv_test::flush_events();
    for (int field = 0; field < status->GetFieldsCount(); ++field) {
        wxRect area;
        ASSERT_TRUE(status->GetFieldRect(field, area));
        const wxString text = status->GetStatusText(field);
        // The field draws its text inside a margin on either side.
        EXPECT_LE(status->GetTextExtent(text).x + 2 * status->GetBorderX(), area.width)
            << "status field " << field << " '" << text.utf8_string() << "' at " << size_name();
    }
}

// Without RF data the view notebook refuses its RF page: the arrow passes it to the Spine page.
TEST_P(side_pane_texts, every_page_of_both_notebooks_is_reached_by_its_tab_or_the_arrow)
{
    ASSERT_FALSE(frame->view_notebook->GetPage(view_page::rf_scope)->IsThisEnabled());
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook}) {
        const std::string which = notebook == frame->task_notebook ? "task" : "view";
        show(notebook, 0);
        bring_on_screen(notebook);
        keep_picture(notebook, which + " notebook");
        const int row = tab_row(notebook);
        ASSERT_GE(row, 0) << which << " notebook: no tab row found";
        const int pages = static_cast<int>(notebook->GetPageCount());
        for (int page = 0; page < pages; ++page) {
            // A page the program refuses while it has no recording of that kind is not reached.
            if (!notebook->GetPage(static_cast<std::size_t>(page))->IsThisEnabled())
                continue;
            for (int press = 0; press < pages && !tab_shows(notebook, page, row); ++press)
                press_the_forward_arrow(notebook, row);
            EXPECT_TRUE(tab_shows(notebook, page, row))
                << which << " page " << page << " '" << notebook->GetPageText(page).utf8_string() << "' at "
                << size_name() << " shows its tab neither at first nor after pressing the arrow";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(screens, side_pane_texts, ::testing::Values(screen{1280, 1024}, screen{1600, 1000}, screen{1920, 1080}),
                         [](const ::testing::TestParamInfo<screen>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
