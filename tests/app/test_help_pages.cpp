// The help a user gets with F1: for every task page, view page, configuration dialog and the
// toolbar, the page the Help window opens names every labelled control of what it helps with,
// by the label the user sees, and says more than a sentence or two about it. The labels are read
// from the windows the program builds; the pages from the help folder the help book is made of.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"
#include "view_pages/view_page_plan.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

wxString collapse_blanks(const wxString& text)
{
    wxString out;
    bool blank = true;
    for (wxUniChar c : text) {
        const bool is_blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (is_blank && !blank)
            out += ' ';
        else if (!is_blank)
            out += c;
        blank = is_blank;
    }
    return out.Trim();
}

// The words of a help page as the Help window shows them: tags dropped, entities read, blanks
// collapsed.
wxString page_text(const wxString& page)
{
    wxFFile file(wxString(QV_HELP_FOLDER) + "/" + page);
    wxString html;
    if (!file.IsOpened() || !file.ReadAll(&html))
        return {};
    wxRegEx("<[^>]*>").ReplaceAll(&html, " ");
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "},
                                    {"&amp;", "&"}})
        html.Replace(entity, c);
    return collapse_blanks(html);
}

// The label a user reads on a control, as the help should name it: mnemonics and the framing
// blanks dropped; for a caption beside a field or a read-out ("Video rate:", "Location: (...)"),
// the words before its colon and before a value shown in it ("Display strain from 0 to 0.50:").
wxString label_as_named(wxString label, bool caption)
{
    label.Replace("&&", "\x01");
    label.Replace("&", "");
    label.Replace("\x01", "&");
    label = collapse_blanks(label);
    if (!caption && label.EndsWith(":"))
        label.RemoveLast();
    if (caption) {
        label = label.BeforeFirst(':');
        wxRegEx value(" [0-9].*$");
        value.Replace(&label, "");
        label.Trim();
    }
    return label;
}

// The labelled controls of a page or dialog, shown or hidden (a page shows some of its rows
// only for some data): buttons, toggles, check and radio boxes, group titles, and the captions of
// fields and read-outs (static texts with a colon). Static texts without one are messages.
void collect_labels(wxWindow* parent, std::set<wxString>& labels)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        wxString label;
        if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxToggleButton*>(child) ||
            dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child) ||
            dynamic_cast<wxStaticBox*>(child) || dynamic_cast<wxRadioBox*>(child))
            label = label_as_named(child->GetLabel(), false);
        else if (dynamic_cast<wxStaticText*>(child) && child->GetLabel().Contains(":"))
            label = label_as_named(child->GetLabel(), true);
        // A label of signs alone ("...", "<", "(0, 0, -z)") is read from its place, not named.
        if (label.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != wxString::npos)
            labels.insert(label);
        collect_labels(child, labels);
    }
}

// The labels `labels` that the help page does not name, one per line, and too short a page.
std::string unnamed(const wxString& page, const std::set<wxString>& labels)
{
    const wxString text = page_text(page);
    if (text.empty())
        return "the page " + page.utf8_string() + " is missing\n";
    std::string missing;
    for (const wxString& label : labels)
        if (!text.Contains(label))
            missing += "\"" + label.utf8_string() + "\"\n";
    // More than the one or two sentences that only repeat the page's title.
    const std::size_t words = wxSplit(text, ' ').size();
    if (words < 120)
        missing += "only " + std::to_string(words) + " words\n";
    return missing;
}

class help_pages : public spine_task_window_test {
protected:
    help_pages() : spine_task_window_test("qv_help_pages") {}

    captured_log log;  // made before the window, which loads the help books

    void expect_page_names_its_controls(wxNotebook* notebook, std::size_t index, const wxString& help)
    {
        std::set<wxString> labels;
        collect_labels(notebook->GetPage(index), labels);
        EXPECT_EQ(unnamed(help, labels), "") << "The help of the page \"" << notebook->GetPageText(index) << "\", "
                                             << help << ", does not name these of its controls:";
    }
};

TEST_F(help_pages, every_task_page_and_view_page_has_help_that_names_each_of_its_controls)
{
    open_phantom();
    // The page F1 shows is the one the page chooses when it is selected; the first page, shown
    // at start-up, is chosen last.
    const std::size_t task_pages = frame->task_notebook->GetPageCount();
    for (std::size_t k = 1; k <= task_pages; ++k) {
        const std::size_t page = k % task_pages;
        frame->task_notebook->SetSelection(page);
        qv_test::flush_events();
        ASSERT_EQ(frame->task_notebook->GetSelection(), static_cast<int>(page));
        expect_page_names_its_controls(frame->task_notebook, page, frame->help_page);
    }
    // The blank first view page has neither controls nor help of its own. A view page that
    // needs other data (RF frames) cannot be chosen here, so its help is taken from its plan.
    for (std::size_t page = 1; page < frame->view_notebook->GetPageCount(); ++page) {
        const char* help = plan_of_view_page(static_cast<int>(page)).help_page;
        ASSERT_NE(help, nullptr) << page;
        expect_page_names_its_controls(frame->view_notebook, page, help);
    }
}

TEST_F(help_pages, each_configuration_dialog_has_help_that_names_each_of_its_controls)
{
    const std::pair<config_dialog, const char*> dialogs[] = {
        {config_dialog::image, "images.htm"},           {config_dialog::position_source, "positions.htm"},
        {config_dialog::rf_display, "rf_display.htm"},  {config_dialog::rf_strain, "strain_processing.htm"},
        {config_dialog::probe_motor, "motor.htm"},      {config_dialog::dicom_display, "dicom_display.htm"},
        {config_dialog::gui, "mouse_shortcuts.htm"},
    };
    for (const auto& [which, page] : dialogs) {
        wxDialog* dialog = frame->config_dialogs[static_cast<int>(which)];
        ASSERT_NE(dialog, nullptr) << page;
        std::set<wxString> labels;
        collect_labels(dialog, labels);
        EXPECT_EQ(unnamed(page, labels), "") << "The help of the dialog \"" << dialog->GetTitle() << "\", " << page
                                             << ", does not name these of its controls:";
    }
}

// Both books, the spine task's too, load with their contents: the Help window's Contents tab
// lists their pages and start-up shows no error.
TEST_F(help_pages, the_help_books_load_with_their_contents)
{
    EXPECT_EQ(log.count(wxLOG_Error), 0u);
    EXPECT_TRUE(frame->help_available);
}

TEST_F(help_pages, the_toolbar_help_names_each_tool)
{
    std::set<wxString> labels;
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    for (std::size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
        if (tool->IsButton())
            labels.insert(label_as_named(tool->GetLabel(), false));
        else if (tool->IsControl())
            collect_labels(toolbar, labels);
    }
    EXPECT_EQ(unnamed("toolbar.htm", labels), "") << "toolbar.htm does not name these tools:";
}

} // namespace
