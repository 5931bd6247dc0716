// The Templates page under a display: it lists the template files of a folder and loads
// one when its entry is activated.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include "files/gui/templates_page.h"
#include "files/gui/toolkit_file_ui.h"
#include "files/template_file.h"
#include "tests/support/gui_test_support.h"
#include "tests/files/data_set_fixture.h"

namespace {

// Answers the page's message dialogs and remembers their texts.
class answering_hook : public wxModalDialogHook {
public:
    // The hook is registered for exactly its own lifetime, so a test creates it just before the
    // call whose dialogs it wants to answer.
    explicit answering_hook(int answer) : answer_(answer) { Register(); }
    ~answering_hook() override { Unregister(); }
    std::vector<wxString> titles;

protected:
    // wxWidgets calls this before a modal dialog is shown. Any result other than wxID_NONE becomes
    // the dialog's result at once, so nothing appears on the screen and the test never waits for a
    // user.
    int Enter(wxDialog* dialog) override
    {
        // Only the title is kept, in the order the dialogs come. Comparing the whole vector
        // therefore also checks how many dialogs there were.
        titles.push_back(dialog->GetTitle());
        return answer_;
    }
    void Exit(wxDialog*) override {}

private:
    int answer_;
};

class templates_page_test : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        res->buf_width->write(640);
        res->buf_height->write(480);
        res->pos_rec->write(false);
        // The template is saved with 2.5 and the parameter goes back to 0.0 below, so a later 2.5
        // can only have come from loading probe.qvt.
        res->xtrans->write(2.5);
        ASSERT_TRUE(try_write_template_file(path("probe.qvt")));
        write_bytes(path("other.qvt"), "RES_BUF_WIDTH 100\nRES_BUF_HEIGHT 100\nRES_END_HEADER\n");
        write_bytes(path("notes.txt"), "not a template");
        // A folder whose name ends like a template's: the listing has to tell files from folders
        // and not go by the extension alone.
        wxMkdir(path("folder.qvt"));
        res->xtrans->write(0.0);
        res->template_filename->write(wxFileName(folder.path(), wxEmptyString));

        window = new wxFrame(nullptr, wxID_ANY, "templates");
        auto* notebook = new wxNotebook(window, wxID_ANY);
        page = create_templates_task_page(notebook, window);
        window->Show();
        qv_test::wait_until_shown(window);
    }

    void TearDown() override
    {
        // Destroy only schedules a top-level window for deletion. Handling the pending events lets
        // that happen before the base fixture is torn down.
        window->Destroy();
        qv_test::flush_events();
        data_set_test::TearDown();
    }

    std::vector<wxString> listed() const
    {
        std::vector<wxString> names;
        for (int i = 0; i < page->template_list()->GetItemCount(); ++i)
            names.push_back(page->template_list()->GetItemText(i));
        // Sorted so that the expected lists don't depend on the order in which the control holds
        // its entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    void activate(const wxString& name)
    {
        // A failed assertion leaves only this helper, so the load is skipped but the calling test
        // runs on. FindItem gives -1 when no entry has the name.
        ASSERT_NE(page->template_list()->FindItem(-1, name), -1) << name;
        page->load_template(name);
    }

    wxFrame* window = nullptr;
    templates_page* page = nullptr;
};

TEST_F(templates_page_test, lists_the_template_files_of_the_folder_only)
{
    EXPECT_EQ(listed(), (std::vector<wxString>{"other.qvt", "probe.qvt"}));
}

TEST_F(templates_page_test, follows_every_change_of_the_template_folder)
{
    write_bytes(path("new.qvt"), "RES_END_HEADER\n");
    // Writing back the value it already has must still make the page read the folder again,
    // otherwise new.qvt would not show up.
    res->template_filename->write(res->template_filename->current_value());
    EXPECT_EQ(listed(), (std::vector<wxString>{"new.qvt", "other.qvt", "probe.qvt"}));
    res->template_filename->write(wxFileName(path("missing-folder"), wxEmptyString));
    // A folder that doesn't exist leaves the three earlier entries in place instead of emptying
    // the list.
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(templates_page_test, activating_an_entry_loads_the_template_after_confirmation)
{
    answering_hook ok(wxID_OK);
    activate("probe.qvt");
    EXPECT_EQ(ok.titles, std::vector<wxString>{"Confirm"});
    EXPECT_EQ(res->xtrans->current_value(), 2.5);
    EXPECT_EQ(page->recent_template_text()->GetLabel(), "probe.qvt");
    EXPECT_EQ(res->template_filename->current_value().GetFullName(), "probe.qvt");
}

TEST_F(templates_page_test, cancelling_the_confirmation_changes_nothing)
{
    answering_hook cancel(wxID_CANCEL);
    activate("probe.qvt");
    EXPECT_EQ(res->xtrans->current_value(), 0.0);
    // The label still holds the 31 spaces that stand there before a template is loaded.
    EXPECT_EQ(page->recent_template_text()->GetLabel(), wxString(' ', 31));
}

TEST_F(templates_page_test, loading_is_refused_while_frames_are_held)
{
    res->buf_frames->write(3);
    answering_hook ok(wxID_OK);
    activate("probe.qvt");
    // The error is the only dialog: the held frames are noticed before any confirmation is asked
    // for, and the OK answer doesn't force the load.
    EXPECT_EQ(ok.titles, std::vector<wxString>{"Error"});
    EXPECT_EQ(res->xtrans->current_value(), 0.0);
}

TEST_F(templates_page_test, the_toolkit_shows_progress_and_notices_over_the_main_window)
{
    long shown_count = -1;
    int relisted = 0;
    // The first callback is expected once from segmentation_lists_changed, the second with the
    // count given to show_frame_count.
    toolkit_file_ui ui(window, [&] { ++relisted; }, [&](long frames) { shown_count = frames; });
    {
        // The progress handle leaves its scope before the hook is created, so the titles checked
        // below come from the later calls alone.
        const auto progress = ui.open_progress({"File Open", "Currently loading frame 0 of 3.", 3, true, true});
        for (int i = 0; i < 3; ++i)
            progress->update(i, wxString::Format("Currently loading frame %d of 3.", i + 1));
        progress->pulse();
    }
    answering_hook ok(wxID_OK);
    ui.show_warning_notice("calibration report");
    ui.show_frame_count(12);
    ui.segmentation_lists_changed();
    EXPECT_EQ(ok.titles, std::vector<wxString>{"Warning"});
    EXPECT_EQ(shown_count, 12);
    EXPECT_EQ(relisted, 1);
}

} // namespace
