#pragma once
// Answers for the File menu's modal dialogs in GUI tests, given through the toolkit's
// modal-dialog hook with wxTEST_DIALOG. A dialog that is not expected fails the test.
#include <gtest/gtest.h>

#include "app/control_ids.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/app.h>
#include <wx/utils.h>

// Failures of the expectations go to the test, not to an assertion dialog.
class gtest_modal_hook;
#define wxTEST_DIALOG_HOOK_CLASS gtest_modal_hook
#include <wx/testing.h>

class gtest_modal_hook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// The GTK file choosers take a path set without showing them only once their events have
// run: lets them run until `done` (a second at most).
template <typename Done>
void settle(Done done)
{
    for (int i = 0; i < 200 && !done(); ++i) {
        wxYield();
        wxMilliSleep(5);
    }
}

// A file dialog answered with a path and the index of the filter chosen; the dialog's title
// and wildcard are checked when given.
class expect_file_dialog : public wxExpectModalBase<wxFileDialog, expect_file_dialog> {
public:
    expect_file_dialog(const wxString& path, int filter_index = 0, int answer = wxID_OK)
        : path_(path), filter_index_(filter_index), answer_(answer)
    {
    }
    // Copies, not references: wxTEST_DIALOG keeps an expectation alive only when it binds
    // the temporary itself.
    expect_file_dialog titled(const wxString& title) const
    {
        expect_file_dialog copy = *this;
        copy.title_ = title;
        return copy;
    }
    expect_file_dialog with_wildcard(const wxString& wildcard) const
    {
        expect_file_dialog copy = *this;
        copy.wildcard_ = wildcard;
        return copy;
    }
    // The filter chosen is the first past "Quorvane file" and "All files" (the open dialog's
    // first two) whose patterns match the file's name, found in the dialog's own wildcard.
    expect_file_dialog under_the_filter_that_lists_it() const
    {
        expect_file_dialog copy = *this;
        copy.filter_index_ = -1;
        return copy;
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        if (!title_.empty()) {
            EXPECT_EQ(dialog->GetMessage(), title_);
        }
        if (!wildcard_.empty()) {
            EXPECT_EQ(dialog->GetWildcard(), wildcard_);
        }
        const int filter_index = filter_index_ >= 0 ? filter_index_ : filter_that_lists(dialog->GetWildcard());
        dialog->SetPath(path_);
        dialog->SetFilterIndex(filter_index);
        settle([dialog] { return !dialog->GetPath().empty(); });
        return answer_;
    }

    int filter_that_lists(const wxString& wildcard) const
    {
        const wxArrayString parts = wxSplit(wildcard, '|');
        for (std::size_t k = 4; k + 1 < parts.size(); k += 2)
            for (const wxString& pattern : wxSplit(parts[k + 1], ';'))
                if (wxMatchWild(pattern, wxFileName(path_).GetFullName()))
                    return int(k / 2);
        ADD_FAILURE() << "no filter of the dialog lists " << path_;
        return 0;
    }

private:
    wxString path_;
    int filter_index_;
    int answer_;
    wxString title_;
    wxString wildcard_;
};

// A message dialog answered with `answer` after its caption and text are checked (the text
// only when given).
class expect_message : public wxExpectModalBase<wxMessageDialog, expect_message> {
public:
    expect_message(const wxString& caption, int answer, const wxString& text = wxString())
        : caption_(caption), answer_(answer), text_(text)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetCaption(), caption_);
        if (!text_.empty()) {
            EXPECT_EQ(dialog->GetMessage(), text_);
        }
        return answer_;
    }

private:
    wxString caption_;
    int answer_;
    wxString text_;
};

// The question before unsaved changes of the data set go (closing the program, File > New and
// Close, a script's FILE_OPEN and FILE_CLOSE): Save, the default, Discard or Cancel. It is
// answered with `answer` (wxID_YES save, wxID_NO discard, wxID_CANCEL) and its text kept.
class expect_unsaved_question : public wxExpectModalBase<wxMessageDialog, expect_unsaved_question> {
public:
    explicit expect_unsaved_question(int answer, wxString* text = nullptr) : answer_(answer), text_(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetCaption(), "Unsaved changes");
        // GTK writes the mnemonic's "&" as "_".
        EXPECT_TRUE(dialog->GetYesLabel().Contains("Save")) << dialog->GetYesLabel();
        EXPECT_TRUE(dialog->GetNoLabel().Contains("Discard")) << dialog->GetNoLabel();
        const long style = dialog->GetMessageDialogStyle();
        EXPECT_TRUE((style & wxCANCEL) != 0);
        EXPECT_EQ(style & (wxNO_DEFAULT | wxCANCEL_DEFAULT), 0) << "Save is the default answer";
        if (text_ != nullptr)
            *text_ = dialog->GetMessage();
        return answer_;
    }

private:
    int answer_;
    wxString* text_;
};

// The text-entry dialog answered with a text (or cancelled).
class expect_text_entry : public wxExpectModalBase<wxTextEntryDialog, expect_text_entry> {
public:
    explicit expect_text_entry(const wxString& text, int answer = wxID_OK) : text_(text), answer_(answer) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        dialog->SetValue(text_);
        return answer_;
    }

private:
    wxString text_;
    int answer_;
};

// The Export volumes dialog: its slider, when it has one, is moved to `volume` as a user would
// (its events go to the main window), the label is checked, then the dialog is answered.
class expect_volume_dialog : public wxExpectModalBase<wxDialog, expect_volume_dialog> {
public:
    expect_volume_dialog(int volume, const wxString& label, int answer = wxID_OK)
        : volume_(volume), label_(label), answer_(answer)
    {
    }

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Export volumes");
        EXPECT_EQ(dialog->GetName(), "dialog");
        if (auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("slider", dialog))) {
            EXPECT_EQ(slider->GetId(), ID_EXPORT_VOLUMES_SLIDER);
            slider->SetValue(volume_);
            wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, ID_EXPORT_VOLUMES_SLIDER, volume_);
            moved.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(moved);
        }
        bool label_found = false;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                label_found = label_found || text->GetLabel() == label_;
        EXPECT_TRUE(label_found) << label_;
        return answer_;
    }

private:
    int volume_;
    wxString label_;
    int answer_;
};

// GTK's folder chooser hands wxDirDialog its folder only in the handler of its own Open
// button, which a hook never presses: once the chooser shows the folder set, that handler
// runs as the button's would. False when the chooser never reports the folder.
// (chosen_folder.cpp; the tests that answer folder dialogs link qv_chosen_folder.)
bool accept_chosen_folder(wxDirDialog* dialog, const wxString& path);

// The folder dialog answered with a folder (or cancelled).
class expect_dir_dialog : public wxExpectModalBase<wxDirDialog, expect_dir_dialog> {
public:
    explicit expect_dir_dialog(const wxString& path, int answer = wxID_OK) : path_(path), answer_(answer) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), "Open directory");
        dialog->SetPath(path_);
        if (answer_ == wxID_OK) {
            EXPECT_TRUE(accept_chosen_folder(dialog, path_)) << "the dialog does not give " << path_.utf8_string();
        }
        return answer_;
    }

private:
    wxString path_;
    int answer_;
};
