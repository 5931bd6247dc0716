#include "app/open_boxes.h"

#include <wx/dialog.h>
#include <wx/progdlg.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

int harmless_answer(wxDialog* dialog)
{
    const auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (message == nullptr)
        return wxID_CANCEL;
    const long style = message->GetMessageDialogStyle();
    if (style & wxCANCEL)
        return wxID_CANCEL;
    if (style & wxYES_NO)
        return wxID_NO;
    return wxID_OK;
}

namespace {

// The toolkit's modal dialogs, the last opened (innermost) first.
std::vector<wxDialog*> modal_dialogs()
{
    std::vector<wxDialog*> dialogs;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
            dialogs.push_back(dialog);
    std::reverse(dialogs.begin(), dialogs.end());
    return dialogs;
}

// GTK's own dialogs still shown: the native message boxes, which run gtk_dialog_run.
std::vector<GtkDialog*> shown_gtk_dialogs()
{
    std::vector<GtkDialog*> dialogs;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            dialogs.push_back(GTK_DIALOG(item->data));
    g_list_free(windows);
    return dialogs;
}

// A progress box's Cancel: the next update tells its caller to stop. Only a box that offers
// Cancel has a caller that listens; the others run to their end.
int cancel_progress_boxes()
{
    int cancelled = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* progress = dynamic_cast<wxGenericProgressDialog*>(window);
        if (progress == nullptr || !progress->IsShown() || progress->FindWindow(wxID_CANCEL) == nullptr ||
            progress->WasCancelled())
            continue;
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(progress);
        progress->GetEventHandler()->ProcessEvent(cancel);
        ++cancelled;
    }
    return cancelled;
}

} // namespace

int answer_open_boxes()
{
    int answered = cancel_progress_boxes();
    for (wxDialog* dialog : modal_dialogs()) {
        dialog->EndModal(harmless_answer(dialog));
        ++answered;
    }
    // The file choosers the toolkit ran have been hidden by now; what still shows is native.
    for (GtkDialog* dialog : shown_gtk_dialogs()) {
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
        ++answered;
    }
    return answered;
}

new_box_refusal::~new_box_refusal()
{
    if (engaged)
        Unregister();
}

void new_box_refusal::engage()
{
    if (engaged)
        return;
    Register();
    engaged = true;
}
