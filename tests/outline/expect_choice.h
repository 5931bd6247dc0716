#pragma once
// The editing tools' choice dialogs answered in GUI tests: the caption is checked and one
// entry chosen with OK.
#include <gtest/gtest.h>

#include <wx/choicdlg.h>
#include <wx/testing.h>

class expect_choice : public wxExpectModalBase<wxSingleChoiceDialog, expect_choice> {
public:
    expect_choice(const char* caption, int choice) : caption_(caption), choice_(choice) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), caption_);
        dialog->SetSelection(choice_);
        return wxID_OK;
    }

private:
    wxString caption_;
    int choice_;
};
