// The main window's handlers of the Record page and of the Record, Clear and Play tools, and
// the recorder's services the pairer and the File menu call: each hands over to the page.
#include "app/main_frame.h"
#include "positions/gui/record_page.h"

#include <wx/spinctrl.h>

// Routes window events and service calls to the record_page that the frame holds at that moment.
// Apart from the creation, each function looks the page up afresh by window name and does nothing
// when there is none, so an event that comes before the page is built is dropped. Tool and service
// calls go on to the page's recorder, while control events pass their text, item index or position
// to the page's own handlers.
void MainFrame::CreateRecordTaskPage(wxNotebook* notebook)
{
    // No pointer is kept: the notebook is the parent window and destroys the page with itself.
    new record_page(notebook, *this);
}

void MainFrame::OnRecord(wxCommandEvent& event)
{
    // A toggle tool's event carries its new state in GetInt, non-zero for down.
    if (record_page* page = record_page::of(*this))
        page->recorder().record(event.GetInt() != 0);
}

void MainFrame::OnClearRecording(wxCommandEvent&)
{
    if (record_page* page = record_page::of(*this))
        page->recorder().clear();
}

void MainFrame::OnPlayRecording(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->recorder().play(event.GetInt() != 0);
}

void MainFrame::EndSweep()
{
    if (record_page* page = record_page::of(*this))
        page->recorder().end_sweep();
}

void MainFrame::PressClearTool()
{
    if (record_page* page = record_page::of(*this))
        page->recorder().press_clear_tool();
}

void MainFrame::StopRecordAndLive()
{
    if (record_page* page = record_page::of(*this))
        page->recorder().stop_record_and_live();
}

void MainFrame::OnRecordFileStub(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_file_stub(event.GetString());
}

void MainFrame::OnRecordUsePositions(wxCommandEvent& event)
{
    // This is the item's index, not the value to store; the page translates it.
    if (record_page* page = record_page::of(*this))
        page->on_use_positions(event.GetSelection());
}

void MainFrame::OnRecordVideoRate(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_video_rate(event.GetSelection());
}

void MainFrame::OnRecordGatingThreshold(wxSpinEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_gating_threshold(event.GetPosition());
}

void MainFrame::OnRecordDisplayLimit(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_display_limit(event.GetSelection());
}

void MainFrame::OnRecordImageFormat(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_image_format(event.GetSelection());
}

void MainFrame::OnRecordDataFormat(wxCommandEvent& event)
{
    if (record_page* page = record_page::of(*this))
        page->on_data_format(event.GetSelection());
}
