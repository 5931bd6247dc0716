// The help a user gets with F1: for every task page, view page, configuration dialog and the
// toolbar, the page the Help window opens names every labelled control of what it helps with,
// by the label the user sees, and says more than a sentence or two about it. The labels are read
// from the windows the program builds; the pages from the help folder the help book is made of.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "files/gui/volume_export_dialog.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"
#include "thickness/gui/density_plot_dialog.h"
#include "view_pages/view_page_plan.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <memory>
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

// --- Every control of a dialog ----------------------------------------------------------------

bool has_own_label(wxWindow* window)
{
    return dynamic_cast<wxButton*>(window) || dynamic_cast<wxToggleButton*>(window) ||
           dynamic_cast<wxCheckBox*>(window) || dynamic_cast<wxRadioButton*>(window) ||
           dynamic_cast<wxStaticBox*>(window) || dynamic_cast<wxRadioBox*>(window);
}

bool is_decoration(wxWindow* window)
{
    return dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxStaticLine*>(window) ||
           dynamic_cast<wxStaticBitmap*>(window);
}

bool has_letters(const wxString& text)
{
    return text.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != wxString::npos;
}

// A text shown before a field, as the help should name it: its words before a colon or a comma
// and before a value ("Pulse repetition frequency, 10.0 kHz", "Focal zone ( ").
wxString caption_as_named(const wxString& text)
{
    wxString caption = label_as_named(text, true).BeforeFirst(',');
    while (!caption.empty() && (caption.Last() == ' ' || caption.Last() == '('))
        caption.RemoveLast();
    return caption;
}

// The name a user looks a control up by: the label of a button or box; for a field, slider,
// list or plot, and a button or box labelled with signs alone ("<<", none), the text or labelled
// control nearest before it, else the title of its dialog.
wxString name_of_control(wxWindow* control, const wxString& title)
{
    if (has_own_label(control) && has_letters(label_as_named(control->GetLabel(), false)))
        return label_as_named(control->GetLabel(), false);
    wxString caption;
    for (wxWindow* sibling : control->GetParent()->GetChildren()) {
        if (sibling == control)
            break;
        wxString named;
        if (dynamic_cast<wxStaticText*>(sibling))
            named = caption_as_named(sibling->GetLabel());
        else if (has_own_label(sibling))
            named = label_as_named(sibling->GetLabel(), false);
        if (has_letters(named))
            caption = named;
    }
    return caption.empty() ? caption_as_named(title) : caption;
}

// Every control of the dialog that the page does not name (by name_of_control), one per line;
// windows that hold others (panels, notebooks) are walked, decorations passed over.
void controls_not_named(wxWindow* parent, const wxString& title, const wxString& text, std::string& missing)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || is_decoration(child))
            continue;
        if (dynamic_cast<wxPanel*>(child) || (!child->GetChildren().empty() && !has_own_label(child))) {
            controls_not_named(child, title, text, missing);
            continue;
        }
        const wxString name = name_of_control(child, title);
        if (!has_letters(name) || !text.Contains(name))
            missing += wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " " + std::to_string(child->GetId()) +
                       " named \"" + name.utf8_string() + "\"\n";
    }
}

// The pages the Help window's Contents tab lists.
bool listed_in_contents(const wxString& page)
{
    wxFFile file(wxString(QV_HELP_FOLDER) + "/quorvane.hhc");
    wxString contents;
    return file.IsOpened() && file.ReadAll(&contents) && contents.Contains("\"" + page + "\"");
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

// Every control of every dialog of the program, found by walking the built windows: its help
// names it, on the page the Help window opens while the dialog is in front (the dialog chooses
// it as it shows), or, for a dialog that chooses none, on a page the Help window's contents list.
TEST_F(help_pages, every_control_of_every_dialog_is_named_by_its_help)
{
    struct dialog_case {
        wxDialog* dialog;
        wxString page;
    };
    std::vector<dialog_case> cases;
    for (int which = 0; which < static_cast<int>(config_dialog::count); ++which) {
        frame->help_page = "none";
        frame->show_config_dialog(static_cast<config_dialog>(which));
        wxDialog* dialog = frame->config_dialogs[which];
        ASSERT_NE(dialog, nullptr) << which;
        dialog->Hide();
        cases.push_back({dialog, frame->help_page});
    }
    ASSERT_EQ(cases[static_cast<int>(config_dialog::comment)].page, "none");
    cases[static_cast<int>(config_dialog::comment)].page = "data_sets.htm";
    // The modal dialogs, in each of their forms.
    const std::unique_ptr<wxDialog> volumes(new volume_export_dialog(frame, false, 5));
    const std::unique_ptr<wxDialog> paired_volumes(new volume_export_dialog(frame, true, 0));
    density_plot plot;
    plot.layers.push_back({"Profile", true, {0, 0, 255}, 1, {0, 1}, {0, 1}});
    const std::unique_ptr<wxDialog> density(make_density_plot_dialog(plot));
    for (wxDialog* dialog : {volumes.get(), paired_volumes.get()})
        cases.push_back({dialog, "data_sets.htm"});
    cases.push_back({density.get(), "thickness.htm"});

    for (const dialog_case& c : cases) {
        const wxString text = page_text(c.page);
        ASSERT_FALSE(text.empty()) << "the page " << c.page << " of \"" << c.dialog->GetTitle() << "\" is missing";
        EXPECT_TRUE(listed_in_contents(c.page)) << c.page;
        std::string missing;
        controls_not_named(c.dialog, c.dialog->GetTitle(), text, missing);
        EXPECT_EQ(missing, "") << "The help of the dialog \"" << c.dialog->GetTitle() << "\", " << c.page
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
