/*
 * Turns the review window's events into calls on the review state and its mouse tools, and paints
 * what they hold with OpenGL. A paint draws into the back buffer through render and then swaps;
 * dump_window runs the same render but reads the buffer instead of swapping. The picture goes down
 * first, then the border and the overlays, with the calibration hooks between two groups of
 * overlays so that the later group lies on top. Image coordinates are shifted by the state's
 * origin, multiplied by the zoom and passed through window_row, which settles whether rows run up
 * or down.
 */
#include "views/review_canvas.h"

#include "acquisition/move_image_origin.h"
#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "views/canvas_window.h"
#include "views/globcmap.h"
#include "views/view_frame_gl.h"
#include "views/view_picture_file.h"

#include "views/recorded_data_mask.h"

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <GL/gl.h>

wxBEGIN_EVENT_TABLE(review_canvas, wxGLCanvas)
    EVT_SIZE(review_canvas::OnSize)
    EVT_PAINT(review_canvas::OnPaint)
    EVT_ERASE_BACKGROUND(review_canvas::OnEraseBackground)
    EVT_MOUSE_EVENTS(review_canvas::OnMouse)
    EVT_SCROLLWIN(review_canvas::OnScrollWin)
    EVT_KEY_DOWN(review_canvas::OnKeyDown)
wxEND_EVENT_TABLE()

namespace {

// The masking's question and progress as toolkit dialogs.
class mask_dialog_boxes final : public mask_dialogs {
public:
    bool confirm(const wxString& text) override
    {
        wxMessageDialog question(main_frame_ptr, text, "Mask data", wxYES_NO | wxICON_QUESTION);
        return question.ShowModal() == wxID_YES;
    }
    void begin_progress(const wxString& message, int range) override
    {
        // A range of 0 or less becomes 1, so the dialog has a usable maximum even when there is
        // nothing to step through.
        progress = std::make_unique<wxProgressDialog>(
            "Mask data", message, std::max(1, range), nullptr,
            wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
    }
    void update_progress(int value, const wxString& message) override
    {
        // An update before begin_progress or after end_progress finds no dialog and does nothing.
        if (progress)
            progress->Update(value, message);
    }
    void end_progress() override { progress.reset(); }

private:
    std::unique_ptr<wxProgressDialog> progress;
};

} // namespace

review_canvas::review_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxGLCanvas(parent, id, gl_attributes, pos, size, style, name)
{
    context = std::make_unique<wxGLContext>(this);
    // The mouse tools are built on the state, so the state must be made first; the order of the
    // members also destroys the tools before it.
    shown = std::make_unique<review_state>(*this, this);
    mouse = std::make_unique<review_mouse>(*shown, *this);
    mouse->hooks.select_tool = [](int n) { return main_frame_ptr ? main_frame_ptr->select_tool(n) : -1; };
    mouse->hooks.move_image_origin = [](int x, int y) { move_image_origin(x, y); };
    // On success this leaves the context current and the front buffer selected, so later lines
    // need no swap to show. On false neither has been touched.
    mouse->hooks.begin_front_drawing = [this] {
        wxClientDC dc(this);
        if (!dc.IsOk())
            return false;
        SetCurrent(*context);
        glDrawBuffer(GL_FRONT);  // the calibration object shows each new vertex at once
        return true;
    };
    set_background_colour(background_colour());
}

review_canvas::~review_canvas() = default;

std::pair<int, int> review_canvas::outer_size() const
{
    return window_outer_size(*this);
}

scroll_bar_state review_canvas::scroll_bar(scroll_orientation orientation) const
{
    return window_scroll_bar(*this, orientation);
}

void review_canvas::set_scroll_bar(scroll_orientation orientation, const scroll_bar_state& bar)
{
    set_window_scroll_bar(*this, orientation, bar);
}

void review_canvas::request_repaint()
{
    Refresh(true);
}

void review_canvas::nudge_width()
{
    nudge_window_width(*this);
}

void review_canvas::set_background_colour(const rgb8& colour)
{
    SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
}

void review_canvas::OnSize(wxSizeEvent&)
{
    // The client size leaves out the scroll bars, which the size carried by the event includes.
    const wxSize client = GetClientSize();
    shown->frame.update_viewport(client.x, client.y);
}

// Left empty to stop the toolkit clearing the window before a paint, which would show as flicker.
void review_canvas::OnEraseBackground(wxEraseEvent&) {}

void review_canvas::OnMouse(wxMouseEvent& event)
{
    // Keys go to the focused window, so the view takes the focus as the pointer enters, but only
    // once it has an image to act on.
    if (event.Entering() && shown->have_image && !HasFocus())
        SetFocus();
    mouse_input input;
    mouse_input_of(event, input);
    mouse->handle(input);
}

void review_canvas::mouse_input_of(const wxMouseEvent& event, mouse_input& input) const
{
    input.window_x = event.GetX();
    input.window_y = event.GetY();
    // True only for a motion event with a button down, so the press itself reports false.
    input.button_held = event.Dragging();
    if (event.ButtonDown()) {
        input.kind = mouse_event_kind::press;
        input.button = event.GetButton();
    } else if (event.ButtonUp()) {
        input.kind = mouse_event_kind::release;
        input.button = event.GetButton();
        const int b = input.button;
        // The released button is left out of the test: releasing the right button while the left
        // is still down gives true, releasing it alone gives false.
        input.other_button_held = (b != left_button && event.LeftIsDown()) ||
                                  (b != middle_button && event.MiddleIsDown()) ||
                                  (b != right_button && event.RightIsDown());
    } else if (event.Leaving()) {
        input.kind = mouse_event_kind::leave;
    } else if (event.Entering()) {
        input.kind = mouse_event_kind::enter;
    } else if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        input.kind = mouse_event_kind::wheel;
        input.wheel_rotation = event.GetWheelRotation();
        input.wheel_delta = event.GetWheelDelta();
    }
}

void review_canvas::OnKeyDown(wxKeyEvent& event)
{
    // Keys the state does not use are passed on, so the toolkit can still handle them.
    if (!shown->key_down(event.GetKeyCode()))
        event.Skip();
}

void review_canvas::OnScrollWin(wxScrollWinEvent& event)
{
    shown->frame.scroll(scroll_orientation_of(event), scroll_kind_of(event), event.GetPosition());
}

void review_canvas::OnPaint(wxPaintEvent&)
{
    // The paint DC must be made even if nothing gets drawn, because on Windows it is what marks
    // the damaged area as painted; without it paint events keep coming.
    wxPaintDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in review_canvas");
        return;
    }
    render();
    glFlush();
    SwapBuffers();
}

void review_canvas::render()
{
    view_frame& frame = shown->frame;
    begin_view_paint(*this, *context, frame);
    // With no image or colour map the calibration hooks still run, but no overlay does.
    if (!shown->have_image || !global_cmap) {
        shown->run_calibration_hooks();
        return;
    }
    const std::vector<picture_placement> pictures = picture.compose(*shown, *global_cmap);
    for (const picture_placement& placed : pictures) {
        glRasterPos2d(placed.x, placed.y);
        glDrawPixels(placed.width, placed.height, GL_RGB, GL_UNSIGNED_BYTE, placed.pixels);
    }
    // Drawing the pictures moved the raster position. This sets a known one, which draw_pointer
    // saves and restores around its label.
    glRasterPos2d(0.1, frame.raster_y());
    draw_border(pictures);
    draw_overlays_before_calibration();
    draw_scale_line_ends();
    shown->run_calibration_hooks();
    draw_overlays_after_calibration();
}

double review_canvas::window_row(double v) const
{
    // GL rows count upwards, so the plain case flips: with a client height of 400, row 0 lands on
    // 399. Inverted content keeps its row order; a zoomed height of 300 is shifted by 100, so its
    // rows cover 100 to 399 and stay against the window's top edge.
    const view_frame& frame = shown->frame;
    if (!res->invert_bscan->read())
        return frame.client_height - 1 - v;
    return frame.zoomed_height > frame.client_height ? v : v + frame.client_height - frame.zoomed_height;
}

void review_canvas::draw_border(const std::vector<picture_placement>& pictures)
{
    if (pictures.empty() || !res->display_frame->read() || !review_state::holes_mode())
        return;
    const view_frame& frame = shown->frame;
    const rgb8 background = background_colour();
    // A light background, with each channel above 220, gets a dark grey line; any other gets
    // white.
    const bool light = background.red > 220 && background.green > 220 && background.blue > 220;
    const float grey = light ? 0.35f : 1.0f;
    const double zoom_x = frame.zoom_x, zoom_y = frame.zoom_y;
    // The edges follow the scrolled image: a zoomed width of 800 with origin 10 at zoom 2 puts the
    // right edge at 780 and the left at -20. Only the right and bottom edges are drawn.
    const double right = frame.zoomed_width - shown->origin_x * zoom_x;
    const double left = -shown->origin_x * zoom_x;
    const double top = window_row(-shown->origin_y * zoom_y);
    const double bottom = window_row(frame.zoomed_height - 1 - shown->origin_y * zoom_y);
    glColor3f(grey, grey, grey);
    glBegin(GL_LINE_STRIP);
    glVertex2d(right, top);
    glVertex2d(right, bottom);
    glVertex2d(left, bottom);
    glEnd();
}

void review_canvas::draw_scale_line_ends()
{
    if (!res->calib_defining_scaleline->read())
        return;
    const scale_point_pos_t ends = res->calib_scale_points->read();
    draw_image_cross(ends.x1, ends.y1, 3, 1);
    draw_image_cross(ends.x2, ends.y2, 3, 2);
}

std::pair<double, double> review_canvas::screen_point(double x, double y_from_bottom) const
{
    const view_frame& frame = shown->frame;
    // The origin is refreshed here because the line and marker calls can come from outside a
    // paint.
    shown->update_origin();
    return {(x - shown->origin_x) * frame.zoom_x,
            window_row((frame.image_height - 1 - y_from_bottom - shown->origin_y) * frame.zoom_y)};
}

void review_canvas::draw_image_cross(double x, double y, int half, int kind)
{
    // The arms are added after the mapping, so their size is in window pixels and does not grow
    // with the zoom. Unlike the line and marker calls, this one does not select the context, so
    // the caller must have it current.
    const auto [sx, sy] = screen_point(x, y);
    globcmap_t::set_gl_marker_colour(kind);
    glBegin(GL_LINES);
    glVertex2d(sx - half - 1, sy - half - 1);
    glVertex2d(sx + half, sy + half);
    glVertex2d(sx - half - 1, sy + half);
    glVertex2d(sx + half, sy - half);
    glEnd();
}

void review_canvas::draw_image_line(int x1, int y1, int x2, int y2, int kind)
{
    // Draws into whichever buffer is selected and does not swap; after the begin_front_drawing
    // hook the line appears at once.
    SetCurrent(*context);
    const auto [ax, ay] = screen_point(x1, y1);
    const auto [bx, by] = screen_point(x2, y2);
    globcmap_t::set_gl_marker_colour(kind);
    glBegin(GL_LINES);
    glVertex2d(ax, ay);
    glVertex2d(bx, by);
    glEnd();
    glFlush();
}

void review_canvas::draw_image_marker(int x, int y, int half, int kind)
{
    SetCurrent(*context);
    // The half size is added before the mapping, so the marker grows with the zoom: a half of 2 at
    // zoom 3 is 12 window pixels wide.
    const auto [ax, ay] = screen_point(x - half, y - half);
    const auto [bx, by] = screen_point(x + half, y + half);
    globcmap_t::set_gl_marker_colour(kind);
    glRectd(ax, ay, bx, by);
    glFlush();
}

void review_canvas::mask_recorded_data()
{
    // The leading colons on the call below pick the free function; without them the name would
    // mean this method.
    mask_dialog_boxes dialogs;
    ::mask_recorded_data(shown->gestures, dialogs, [this] { Refresh(true); });
}

void review_canvas::dump_window(const wxString& file_name, wxBitmapType type)
{
    wxClientDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in review_canvas dump");
        return;
    }
    // The front buffer holds nothing after a swap under some drivers: draw again and read
    // the back buffer before any swap.
    render();
    save_view_picture(shown->frame, file_name, type);
}
