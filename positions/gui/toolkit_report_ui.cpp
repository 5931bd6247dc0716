/*
 * Shows progress and the sensor report in modal windows. A fetch calls progress_start, then
 * progress_update as often as needed, then progress_end, and a cancel holds until the next start.
 * show_report turns the picture's bytes into an image and blocks until the message box is closed.
 */
#include "positions/gui/toolkit_report_ui.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/splash.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <cstring>

toolkit_report_ui::toolkit_report_ui(wxWindow* main_frame) : main_frame_(main_frame) {}

toolkit_report_ui::~toolkit_report_ui() = default;

wxWindow* toolkit_report_ui::parent() const
{
    // Null is possible when there is neither a main frame nor an application.
    return main_frame_ ? main_frame_ : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

void toolkit_report_ui::progress_start(const wxString& title, const wxString& message, int maximum)
{
    // Clears a cancel left over from an earlier fetch.
    cancelled_ = false;
    progress_ = std::make_unique<wxProgressDialog>(title, message, maximum, nullptr,
                                                   wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME
                                                       | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
}

bool toolkit_report_ui::progress_update(int value, const wxString& message)
{
    // After a cancel the dialog is not updated again, so every later call also returns false.
    if (progress_ && !cancelled_)
        cancelled_ = !progress_->Update(value, message);
    return !cancelled_;
}

void toolkit_report_ui::progress_end()
{
    progress_.reset();
}

wxImage picture_image(const tracker_picture& picture)
{
    if (picture.empty())
        return {};
    // The image takes the memory and frees it.
    auto* pixels = static_cast<unsigned char*>(std::malloc(picture.rgb.size()));
    if (pixels == nullptr)
        return {};
    // The byte count must be width times height times 3, because wxImage reads that much.
    std::memcpy(pixels, picture.rgb.data(), picture.rgb.size());
    return wxImage(picture.width, picture.height, pixels);
}

void toolkit_report_ui::show_report(const wxString& text, const tracker_picture& picture)
{
    // The reference becomes null by itself when the window is destroyed, which can happen while
    // the message box runs its event loop.
    wxWeakRef<wxSplashScreen> picture_window;
    const wxImage image = picture_image(picture);
    if (image.IsOk())
        picture_window = new wxSplashScreen(wxBitmap(image), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0,
                                            parent(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT);
    wxMessageDialog box(parent(), text, "Position sensor status", wxOK | wxICON_INFORMATION);
    box.ShowModal();
    // Unless the user has closed it already.
    if (picture_window)
        picture_window->Destroy();
}
