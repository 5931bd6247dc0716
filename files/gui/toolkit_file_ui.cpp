/*
 * Gives the file code its windows: progress dialogs, warnings, the wait for a busy folder, and two
 * calls passed on to the main window's hooks. Each progress object owns its dialog and busy
 * cursor, so both last exactly as long as the caller keeps the returned pointer.
 */
#include "files/gui/toolkit_file_ui.h"

#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "files/gui/busy_folder_dialog.h"

namespace {

class dialog_progress final : public file_progress {
public:
    // A maximum of 0 or less is raised to 1, so that the dialog has a positive range.
    dialog_progress(wxWindow* parent, const progress_request& request)
        : dialog_(request.title, request.message, std::max(request.maximum, 1), parent, style_of(request))
    {
    }

    // Redrawing for every frame would slow large reads: the dialog is refreshed at most
    // every 50 ms, and always for the last value.
    void update(int value, const wxString& message) override
    {
        // With a range of 100, value 98 is skipped if the last redraw was under 50 ms ago, but 99
        // is drawn because 99 + 1 is not below 100. The stopwatch runs from construction, so early
        // values can be skipped too.
        if (value + 1 < dialog_.GetRange() && since_redraw_.Time() < 50)
            return;
        // Values above the range are cut to it, as wxProgressDialog does not accept them.
        dialog_.Update(std::min(value, dialog_.GetRange()), message);
        since_redraw_.Start();
    }

    void pulse() override { dialog_.Pulse(); }

private:
    static int style_of(const progress_request& request)
    {
        int style = wxPD_AUTO_HIDE;
        if (request.application_modal)
            style |= wxPD_APP_MODAL;
        if (request.show_times)
            style |= wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
        return style;
    }

    wxBusyCursor busy_;
    wxProgressDialog dialog_;
    wxStopWatch since_redraw_;
};

} // namespace

toolkit_file_ui::toolkit_file_ui(wxWindow* main_window, std::function<void()> segmentation_lists_changed,
                                 std::function<void(long)> show_frame_count)
    : main_window_(main_window), segmentation_lists_changed_(std::move(segmentation_lists_changed)),
      show_frame_count_(std::move(show_frame_count))
{
}

std::unique_ptr<file_progress> toolkit_file_ui::open_progress(const progress_request& request)
{
    return std::make_unique<dialog_progress>(main_window_, request);
}

void toolkit_file_ui::show_warning_notice(const wxString& text)
{
    wxMessageDialog notice(main_window_, text, "Warning", wxOK | wxICON_WARNING);
    notice.ShowModal();
}

void toolkit_file_ui::segmentation_lists_changed()
{
    // The hook may be empty, and calling an empty std::function would throw.
    if (segmentation_lists_changed_)
        segmentation_lists_changed_();
}

void toolkit_file_ui::show_frame_count(long frames)
{
    if (show_frame_count_)
        show_frame_count_(frames);
}

bool toolkit_file_ui::wait_for_busy_folder(const wxString& folder, const std::function<bool()>& is_free)
{
    busy_folder_dialog box(main_window_, folder, is_free);
    return box.wait_on();
}
