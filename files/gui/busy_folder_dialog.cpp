/*
 * Holds the user in a modal box while a timer keeps asking the caller's predicate whether the
 * folder is free. Either a button or a successful look ends the modal loop, and wait_on() turns
 * the answer into go on or give up.
 */
#include "files/gui/busy_folder_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

busy_folder_dialog::busy_folder_dialog(wxWindow* parent, const wxString& folder, std::function<bool()> is_free)
    : wxDialog(parent, wxID_ANY, "Folder in use"), is_free_(std::move(is_free)), look_(this)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  "Another program is saving in the folder " + folder
                                      + ".\nQuorvane waits until it has finished, and this box then closes by "
                                        "itself.\nCancel stops waiting.");
    text->Wrap(FromDIP(480));
    sizer->Add(text, wxSizerFlags().Border(wxALL, FromDIP(12)));
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, "Wait"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, FromDIP(12)));
    SetSizerAndFit(sizer);
    CentreOnParent();
    Bind(wxEVT_TIMER, &busy_folder_dialog::on_look, this);
}

bool busy_folder_dialog::wait_on()
{
    // The timer runs just around the modal loop, so the predicate is not asked before the box is
    // shown or after it closes.
    look_.Start(look_interval_ms);
    const int answer = ShowModal();
    look_.Stop();
    // Wait and a freed folder both end with wxID_OK, so true does not prove that the folder is
    // free; the caller has to look again.
    return answer != wxID_CANCEL;
}

void busy_folder_dialog::on_look(wxTimerEvent&)
{
    // EndModal is valid only inside a modal loop, so a tick that arrives outside it is ignored.
    if (IsModal() && is_free_())
        EndModal(wxID_OK);
}
