// Construction of the main frame and its window tree, the GUI menu's layout commands and the
// limits of the splitter sashes.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/held_close_request.h"
#include "app/layout_before_scroll.h"
#include "app/program_parts.h"
#include "app/program_wide.h"
#include "app/tab_arrows.h"
#include "app/tool_icons.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"

#include <wx/colordlg.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/sysopt.h>

#include <algorithm>

// Set early in the constructor and cleared at the end of the destructor, so code that uses it
// during construction can meet a half-built frame.
MainFrame* main_frame_ptr = nullptr;

namespace {

constexpr long pane_splitter_style = wxSP_3DSASH | wxSP_LIVE_UPDATE | wxCLIP_CHILDREN;
constexpr long view_splitter_style = wxSP_3DSASH | wxSP_LIVE_UPDATE | wxWANTS_CHARS | wxCLIP_CHILDREN;
constexpr long canvas_style = wxVSCROLL | wxHSCROLL | wxWANTS_CHARS;
constexpr int wide_screen_width = 1280;
// The width the review and 3-D views keep side by side at the default window size, in pixels.
constexpr int normal_view_width = 400;
// The side panes' width, in dialog units, on screens with room to spare beside the views.
constexpr int wide_pane_dialog_units = 170;
// Room the sash handlers keep free on either side of a pane, in pixels.
constexpr int sash_margin = 125;

// The constructor's default for wall_clock_ms. It is the UTC clock, not a monotonic one, so a
// change of the system time shifts the frame-rate deadline measured against it.
wxLongLong system_wall_clock_ms()
{
    return wxGetUTCTimeMillis();
}

} // namespace

// Builds in dependency order: the listener before the window tree that hands it to a resource, the
// notebooks before their pages, the pages before the per-page bindings, the status bar before its
// texts. `res` is used throughout without a test, so it must exist before the frame is made.
MainFrame::MainFrame(const wxString& title, int x, int y, int width, int height)
    : wxFrame(nullptr, wxID_ANY, title, wxPoint(x, y), wxSize(width, height)), wall_clock_ms(system_wall_clock_ms)
{
    main_frame_ptr = this;
    // Connects to the native window, which the wxFrame base has already created. As a member it is
    // destroyed before that base, while the handle it disconnects from still exists.
    held_close = std::make_unique<held_close_request>(*this);
    controls_listener = new pmf_functor<MainFrame>(this, &MainFrame::update_controls);
    SetTitle(wxString("Quorvane ") + version_string);

    build_menus();
    SetIcons(program_icon_bundle());
    build_toolbar();
    build_window_tree(width);

    CreateTaskPages(task_notebook);
    CreateViewPages(view_notebook);
    CreateConfigDialogs(task_notebook);
    for (wxNotebook* notebook : {task_notebook, view_notebook}) {
        let_tab_arrows_pass_refused_pages(notebook);
        lay_out_before_each_scroll(notebook);
    }

    CreateStatusBar(3, wxSTB_DEFAULT_STYLE, 0, "status_line");
    load_help();

    SetStatusText(res->alert_string->read(controls_listener), 1);
    // Read only to hand over the listener; the value is dropped.
    res->recording_now->read(controls_listener);

    frame_rate_listener = new pmf_functor<MainFrame>(this, &MainFrame::update_frame_rate);
    res->video_rate_count_event->read(frame_rate_listener);
    frame_rate_count = 0;
    frame_rate_interval = 1000;
    // The first report falls one interval from now: with the clock at 50000 ms it is due at 51000.
    frame_rate_next_report = wall_clock_ms() + frame_rate_interval;

    SetStatusText(res->ascii_filename->read().GetFullPath(), 2);

    build_cursors();
    set_views_cursor(tool_cursors[cursor_drag]);

    place_sashes_in_client_area();

    const int pane = side_pane_width();
    main_splitter->SetMinSize(wxSize(pane, 100));
    data_splitter->SetMinSize(wxSize(100, pane));
    // The two gravities together give each side pane a seventh of any growth when both stand
    // beside the views: of 700 extra pixels the left pane takes 100 and data_splitter 600, of
    // which 5/6, or 500, go to the data panel and 100 to the right pane.
    main_splitter->SetSashGravity(1.0 / 7.0);
    data_splitter->SetSashGravity(5.0 / 6.0);
    views_splitter->SetSashGravity(0.5);
    upper_splitter->SetSashGravity(0.5);
    lower_splitter->SetSashGravity(0.5);

    wxCommandEvent no_event;
    OnGUIConfig(no_event);

    // UpdateSize carries out at once the sash and pane sizing that a splitter otherwise leaves to
    // idle time.
    for (wxSplitterWindow* splitter : {main_splitter, data_splitter, views_splitter, upper_splitter, lower_splitter})
        splitter->UpdateSize();
}

MainFrame::~MainFrame()
{
    // No procedure of the frame may run once it is gone: detach before deleting.
    release_listener(controls_listener);
    release_listener(frame_rate_listener);
    // Released here rather than left to the lists' own destructors, which run only after this
    // body: the write to calib_active below must not reach a procedure held in them.
    frame_listeners.release_all();
    page_listeners.release_all();
    if (calib_object) {
        if (res)
            res->calib_active->write(nullptr);
        // The resource is cleared first, so that nothing reading calib_active is left with a
        // pointer to the deleted object.
        installed_program_parts().delete_calibration_object(calib_object);
        calib_object = nullptr;
    }
    // If another frame has been made since, the pointer is that one's and stays.
    if (main_frame_ptr == this)
        main_frame_ptr = nullptr;
}

// Width in pixels for a side pane, from the frame's present size and font. Say 125 dialog units
// are 250 pixels, 170 are 340, and a sash is 5 wide: a 1280-pixel frame has room (1280 - 800 - 20)
// / 2 = 230 and gets 230; at 1440 the room is 310, short of 340, so the pane gets 250; at 1920 the
// room is 550 and it gets 340.
int MainFrame::side_pane_width() const
{
    const int dialog_units = ConvertDialogToPixels(wxSize(125, 0)).x;
    const int width = GetSize().x;
    if (width < wide_screen_width)
        return dialog_units;
    // With both panes beside the views a large dialog font would leave the review and 3-D views
    // narrower than their normal width on a 1280-pixel screen: the panes give way to them. Four
    // sashes: the two beside the panes, and the views' own, which their middle split puts wholly
    // into one half.
    const int sashes = 4 * wxRendererNative::Get().GetSplitterParams(this).widthSash;
    const int room = (width - 2 * normal_view_width - sashes) / 2;
    // Where the screen leaves the room, the panes widen so that the pages' controls, sized to
    // their texts in this toolkit's fonts and frames, show whole.
    const int wide = ConvertDialogToPixels(wxSize(wide_pane_dialog_units, 0)).x;
    return room >= wide ? wide : std::min(dialog_units, room);
}

// main_splitter holds the control pages on the left and data_splitter on the right. A wide frame
// puts the view notebook in data_splitter, right of the data panel; a narrow one puts it under the
// task notebook in pages_splitter. The splitter left with one pane is only initialized, and later
// code tells the arrangements apart by IsSplit. The data panel stacks the views over the frame
// slider.
void MainFrame::build_window_tree(int width)
{
    const int pane = side_pane_width();
    main_splitter = new wxSplitterWindow(this, ID_MAIN_SPLITTER, wxDefaultPosition, wxDefaultSize,
                                         wxSP_3D | wxSP_LIVE_UPDATE | wxCLIP_CHILDREN);
    data_splitter = new wxSplitterWindow(main_splitter, ID_DATA_SPLITTER, wxDefaultPosition, wxDefaultSize,
                                         pane_splitter_style);
    pages_splitter = new wxSplitterWindow(main_splitter, ID_PAGES_SPLITTER, wxDefaultPosition, wxDefaultSize,
                                          pane_splitter_style);
    task_notebook = new wxNotebook(pages_splitter, ID_TASK_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                   wxNB_TOP | wxNB_NOPAGETHEME | wxCLIP_CHILDREN, "notebook");
    data_panel = new wxPanel(data_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxCLIP_CHILDREN | wxWANTS_CHARS, "panel");

    main_splitter->SplitVertically(pages_splitter, data_splitter, pane);
    // A minimum above zero also stops the user from removing a pane by dragging the sash to the
    // edge.
    main_splitter->SetMinimumPaneSize(pane);
    if (width >= wide_screen_width) {
        view_notebook = new wxNotebook(data_splitter, ID_VIEW_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                       wxNB_TOP | wxNB_NOPAGETHEME, "notebook");
        // A negative sash position counts from the right or bottom edge, so the view pages get the
        // `pane` pixels here.
        data_splitter->SplitVertically(data_panel, view_notebook, -pane);
        pages_splitter->Initialize(task_notebook);
    } else {
        view_notebook = new wxNotebook(pages_splitter, ID_VIEW_NOTEBOOK, wxDefaultPosition, wxDefaultSize,
                                       wxNB_TOP | wxNB_NOPAGETHEME, "notebook");
        data_splitter->Initialize(data_panel);
        pages_splitter->SplitHorizontally(task_notebook, view_notebook, -pane);
    }
    data_splitter->SetMinimumPaneSize(pane);
    pages_splitter->SetMinimumPaneSize(20);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    views_splitter = new wxSplitterWindow(data_panel, ID_VIEWS_SPLITTER, wxDefaultPosition, wxDefaultSize,
                                          view_splitter_style);
    // With proportion 10 against the slider's 0, the views take all the spare height and the
    // slider keeps its own.
    sizer->Add(views_splitter, 10, wxEXPAND);
    const int frames = res->buf_frames->read();
    // The slider's start value comes from a read that also passes controls_listener, which must
    // therefore exist before this method runs.
    frame_slider = new wxSlider(data_panel, ID_FRAME_SLIDER, res->buf_current_frame->read(controls_listener), 0,
                                frames, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL | wxSL_LABELS,
                                wxDefaultValidator, "slider");
    frame_slider->SetPageSize(1);
    sizer->Add(frame_slider, 0, wxEXPAND);
    data_panel->SetSizer(sizer);

    upper_splitter = new wxSplitterWindow(views_splitter, ID_UPPER_SPLITTER, wxDefaultPosition, wxDefaultSize,
                                          view_splitter_style);
    review_window = installed_program_parts().create_review_view(upper_splitter, canvas_style);
    outline_window = installed_program_parts().create_outline_view(upper_splitter, canvas_style);
    lower_splitter = new wxSplitterWindow(views_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          view_splitter_style);
    centre_window = installed_program_parts().create_centre_view(lower_splitter, canvas_style);
    corner_window = installed_program_parts().create_corner_view(lower_splitter, canvas_style);
    // Fills the lower half while neither lower view is in use: a splitter needs at least one pane
    // window.
    blank_window = new wxWindow(lower_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");

    views_splitter->SplitHorizontally(upper_splitter, lower_splitter);
    views_splitter->SetMinimumPaneSize(20);
    upper_splitter->SplitVertically(review_window, outline_window);
    upper_splitter->SetMinimumPaneSize(40);
    lower_splitter->Initialize(blank_window);
    // These two are children of lower_splitter but not its panes, so it neither places nor hides
    // them.
    centre_window->Hide();
    corner_window->Hide();
    lower_splitter->SetMinimumPaneSize(40);
}

void MainFrame::place_sashes_in_client_area()
{
    // The splitters were split before they had a size; growing to the window, each would share
    // out the growth by its gravity, and the side panes took half the width from the views.
    Layout();
    // Measured again after Layout, as the frame's size may differ from the one the tree was built
    // with.
    const int pane = side_pane_width();
    main_splitter->SetSashPosition(pane);
    // Only the wide arrangement has data_splitter split; in the narrow one the same strip is the
    // height of the view pages under the task pages.
    if (data_splitter->IsSplit())
        data_splitter->SetSashPosition(-pane);
    else
        pages_splitter->SetSashPosition(-pane);
    // Position 0 stands for the middle: a views area 900 pixels high is divided at 450.
    views_splitter->SetSashPosition(0);
    upper_splitter->SetSashPosition(0);
}

void MainFrame::load_help()
{
    // The system's type table may take ".htm" for XHTML, which the help window shows as source
    // text; the toolkit's own table knows the pages as HTML.
    wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
    help_controller.UseConfig(wxConfigBase::Get(), wxEmptyString);
    help_controller.SetTempDir(wxEmptyString);
    const wxString folder = res->exec_dir->read();
    // OnHelpIndex opens the help window only when this main book was loaded.
    help_available = help_controller.AddBook(wxFileName(folder, "quorvane_help.zip"), false);
    if (!help_available)
        wxLogError("Failed to load help file quorvane_help.zip\nHelp menu item will be inactive.");
    // The spine book is an extra: its result is not kept, so help_available depends on the main
    // book alone. The setting is read just this once, at construction.
    if (res->spine_task->read())
        help_controller.AddBook(wxFileName(folder, "quorvane_spine_help.zip"), false);
    help_page = "using_quorvane.htm";
}

void MainFrame::build_cursors()
{
    for (int slot = 0; slot < tool_cursor_count; ++slot)
        tool_cursors[slot] = make_tool_cursor(slot);
}

// The hidden lower views get the cursor too, so they show the right one when they appear. The
// views must have been created.
void MainFrame::set_views_cursor(const wxCursor& cursor)
{
    for (wxWindow* view : std::initializer_list<wxWindow*>{review_window, outline_window, centre_window, corner_window})
        view->SetCursor(cursor);
}

// Red 255, green 128, blue 0 gives "#FF8000". Alpha is dropped.
wxString colour_text(const wxColour& colour)
{
    return wxString::Format("#%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue());
}

// --- GUI menu: layout commands ----------------------------------------------------------------

namespace {

// Moves the sash so that the first pane takes `share` of the two panes' total size.
void set_sash_by_panes(wxSplitterWindow* splitter, bool vertical, int (*position)(int total))
{
    // An unsplit splitter has no second window, and nothing is done.
    wxWindow* first = splitter->GetWindow1();
    wxWindow* second = splitter->GetWindow2();
    if (!first || !second)
        return;
    // The panes' sizes are summed instead of taking the splitter's, which leaves the sash's own
    // width out of the share.
    const int total = vertical ? first->GetSize().x + second->GetSize().x : first->GetSize().y + second->GetSize().y;
    splitter->SetSashPosition(position(total), true);
}

int nearly_all(int total)
{
    // Leaves the second pane 40 pixels, the minimum pane size of the upper and lower splitters: a
    // total of 840 gives a sash at 800.
    return total - 40;
}
int half(int total)
{
    return total / 2;
}

} // namespace

// Gives nearly all the space to the review view, top left; the other views shrink to strips.
void MainFrame::OnGUIWindows2D(wxCommandEvent&)
{
    set_sash_by_panes(views_splitter, false, nearly_all);
    set_sash_by_panes(upper_splitter, true, nearly_all);
    if (lower_splitter->IsSplit())
        set_sash_by_panes(lower_splitter, true, nearly_all);
}

// Shares the space equally again, undoing the 2D layout.
void MainFrame::OnGUIWindows3D(wxCommandEvent&)
{
    set_sash_by_panes(views_splitter, false, half);
    set_sash_by_panes(upper_splitter, true, half);
    if (lower_splitter->IsSplit())
        set_sash_by_panes(lower_splitter, true, half);
}

// The view pages back under the task pages, in the pages splitter.
void MainFrame::stack_pages()
{
    // Already stacked: nothing to do. Otherwise the caller must first have taken view_notebook out
    // of data_splitter, or that splitter would keep a pane that is no longer its child.
    if (pages_splitter->IsSplit())
        return;
    view_notebook->Reparent(pages_splitter);
    pages_splitter->SplitHorizontally(task_notebook, view_notebook, -sash_margin);
}

// Unsplit hides the window it removes, so each layout command ends by showing the pages again.
void MainFrame::show_pages()
{
    task_notebook->Show();
    view_notebook->Show();
    pages_splitter->Show();
}

void MainFrame::OnGUIControlsLeft(wxCommandEvent&)
{
    // Taken before anything moves, so that the pages keep their present width on the other side.
    const int w = pages_splitter->GetClientSize().x;
    if (data_splitter->IsSplit())
        data_splitter->Unsplit(data_splitter->GetWindow2());
    // After OnGUIControlsRight has unsplit main_splitter, its first window is data_splitter; the
    // pages then have to be put back on the left. If they are there already, the sash stays where
    // it is.
    if (main_splitter->GetWindow1() != pages_splitter) {
        pages_splitter->Reparent(main_splitter);
        main_splitter->SplitVertically(pages_splitter, data_splitter, w);
    }
    stack_pages();
    show_pages();
}

void MainFrame::OnGUIControlsRight(wxCommandEvent&)
{
    const int frame_width = GetClientSize().x;
    const int w = pages_splitter->GetClientSize().x;
    if (main_splitter->IsSplit())
        main_splitter->Unsplit(pages_splitter);
    if (!data_splitter->IsSplit()) {
        // Reparenting comes before the split or replacement because a splitter expects its panes
        // to be its own children.
        pages_splitter->Reparent(data_splitter);
        data_splitter->SplitVertically(data_panel, pages_splitter, -w);
    } else if (data_splitter->GetWindow2() == view_notebook) {
        pages_splitter->Reparent(data_splitter);
        // Coming from the layout with pages on both sides, the view notebook gives up its pane
        // here and stack_pages then puts it under the task pages.
        data_splitter->ReplaceWindow(view_notebook, pages_splitter);
    }
    // With the left pane gone, data_splitter spans the frame: a client width of 1400 and pages 250
    // wide put the sash at 1150.
    data_splitter->SetSashPosition(frame_width - w, true);
    stack_pages();
    show_pages();
}

void MainFrame::OnGUIControlsBoth(wxCommandEvent&)
{
    const int frame_width = GetClientSize().x;
    int w = pages_splitter->GetClientSize().x;
    // Two panes of width w must leave at least sash_margin for the views. In a 1400-pixel frame
    // the limit is (1400 - 125) / 2 = 637, so pages 700 wide fall back to 250.
    if (w > (frame_width - sash_margin) / 2) {
        w = 250;
        if (main_splitter->IsSplit())
            main_splitter->SetSashPosition(250, true);
    }
    // Takes the view notebook out from under the task pages, freeing it for data_splitter.
    if (pages_splitter->IsSplit())
        pages_splitter->Unsplit(pages_splitter->GetWindow2());
    if (!data_splitter->IsSplit()) {
        view_notebook->Reparent(data_splitter);
        data_splitter->SplitVertically(data_panel, view_notebook, -w);
    } else if (data_splitter->GetWindow2() == pages_splitter) {
        // Coming from the right-hand layout, the view notebook takes the pane of pages_splitter,
        // which then returns to main_splitter below.
        view_notebook->Reparent(data_splitter);
        data_splitter->ReplaceWindow(pages_splitter, view_notebook);
    }
    if (!main_splitter->IsSplit()) {
        pages_splitter->Reparent(main_splitter);
        main_splitter->SplitVertically(pages_splitter, data_splitter, w);
        // The position counts from data_splitter's left edge, which now lies at w, so both panes
        // are subtracted: 1400 - 2 * 250 = 900 leaves 250 on the right.
        data_splitter->SetSashPosition(frame_width - 2 * w, true);
    }
    show_pages();
}

void MainFrame::OnGUIColour(wxCommandEvent&)
{
    static wxColourData colour_data;  // keeps the custom colours between uses
    // The dialog opens at the setting's present value, which may have changed since the last use.
    colour_data.SetColour(wxColour(res->background->read()));
    wxColourDialog dialog(this, &colour_data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Reached only on OK; after Cancel neither the setting nor the kept custom colours change.
    colour_data = dialog.GetColourData();
    res->background->write(colour_text(colour_data.GetColour()));
}

// --- Sash limits ------------------------------------------------------------------------------

void MainFrame::OnMainSashChanging(wxSplitterEvent& event)
{
    const int requested = event.GetSashPosition();
    int position = std::max(requested, sash_margin);
    // data_splitter's sash counts from its own left edge, which lies about at the main sash, so
    // the sum is that sash's place in the frame. With sashes at 250 and 900 the limit is 1150 -
    // 125 = 1025, which keeps the data panel from being squeezed out.
    const int limit = data_splitter->IsSplit()
                          ? main_splitter->GetSashPosition() + data_splitter->GetSashPosition() - sash_margin
                          : GetClientSize().x - sash_margin;
    if (requested > limit)
        position = limit;
    event.SetSashPosition(position);
}

void MainFrame::OnDataSashChanging(wxSplitterEvent& event)
{
    int position = std::max(event.GetSashPosition(), sash_margin);
    // The upper limit is applied last and wins when the splitter is too narrow for both margins.
    // At a width of 1150 the sash stays within 125 to 1025.
    position = std::min(position, data_splitter->GetClientSize().x - sash_margin);
    event.SetSashPosition(position);
}

void MainFrame::OnPagesSashChanging(wxSplitterEvent& event)
{
    // This sash moves vertically, so the limits are heights: in a splitter 600 high it stays
    // within 22 to 571.
    int position = std::max(event.GetSashPosition(), 22);
    position = std::min(position, pages_splitter->GetClientSize().y - 29);
    event.SetSashPosition(position);
}

// Nothing is left to do after a move: the handlers above limit the sash while it is being dragged.
void MainFrame::OnSashChangedNoop(wxSplitterEvent&) {}
