// The comment dialog: one multi-line field holding the comment lines of the data set.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

wxDialog* build_comment_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls)
{
    wxDialog* dialog = create_config_dialog(parent, "Comment on data:", wxVERTICAL, true);
    auto* listener = frame.frame_listeners.adopt(new pmf_functor<MainFrame>(&frame, &MainFrame::CommentChanged));
    const std::vector<wxString>* lines = res->comment->read();
    controls.comment_refilling = true;
    controls.comment_text = make_config_text(frame, dialog, ID_COMMENT_TEXT, lines ? comment_text_of(*lines) : wxString(),
                                             frame_dialog_units(frame, 200, 100), wxTE_MULTILINE | wxHSCROLL);
    controls.comment_refilling = false;
    dialog->GetSizer()->Add(controls.comment_text, 1, wxEXPAND | wxALL, 5);
    res->buf_frames->read(listener);
    // The comment read by a template or data file also reaches the field.
    res->comment->read(listener);
    dialog->Fit();
    return dialog;
}

void MainFrame::OnCommentText(wxCommandEvent&)
{
    config_controls* controls = current_config_controls();
    if (!controls || controls->comment_refilling)
        return;
    std::vector<wxString>* lines = res->comment->read();
    if (!lines)
        return;
    *lines = comment_lines_of(controls->comment_text->GetValue());
    res->comment->write(lines);
}

void MainFrame::CommentChanged()
{
    config_controls* controls = current_config_controls();
    if (!controls)
        return;
    // Refilled whenever the comment changed other than by typing, and when a data set
    // replaced the frames.
    if (!res->buf_frames->has_changed() && !res->comment->has_changed())
        return;
    const std::vector<wxString>* lines = res->comment->read();
    const std::vector<wxString> shown = comment_lines_of(controls->comment_text->GetValue());
    // The field's own edits are already shown: refilling would move the caret.
    if (lines ? shown == *lines : shown.empty())
        return;
    controls->comment_refilling = true;
    controls->comment_text->ChangeValue(lines ? comment_text_of(*lines) : wxString());
    controls->comment_refilling = false;
}
