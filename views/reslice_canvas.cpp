/*
 * Draws one reslice plane or the panorama into an OpenGL window and keeps it in step with the
 * shared resources. A change to a watched resource runs settings_changed, which works out the
 * content again, updates size, zoom and scroll in the view frame, and asks for a repaint if one is
 * needed. The paint goes through render, which checks the content once more and fixes the image
 * origin before any drawing, since the overlay and mouse conversions depend on it. Keys do not
 * draw: they write resources or hand a new plane to a hook.
 */
#include "views/reslice_canvas.h"

#include "app/gl_attributes.h"
#include "import/reader_flags.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "views/background_colour.h"
#include "views/canvas_window.h"
#include "views/globcmap.h"
#include "views/reslice_view_hooks.h"
#include "views/thickness_key.h"
#include "views/view_frame_gl.h"
#include "views/view_picture_file.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

wxBEGIN_EVENT_TABLE(reslice_canvas, wxGLCanvas)
    EVT_SIZE(reslice_canvas::OnSize)
    EVT_PAINT(reslice_canvas::OnPaint)
    EVT_ERASE_BACKGROUND(reslice_canvas::OnEraseBackground)
    EVT_SCROLLWIN(reslice_canvas::OnScrollWin)
    EVT_KEY_DOWN(reslice_canvas::OnKeyDown)
    EVT_MOUSE_EVENTS(reslice_canvas::OnMouse)
wxEND_EVENT_TABLE()

namespace {

bool any_changed(std::initializer_list<const base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](const base_res_t* r) { return r->has_changed(); });
}

bool any_surface_changed()
{
    for (int i = 0; i < surface_resource_count; ++i)
        if (res->surface(i)->has_changed())
            return true;
    return false;
}

// An entry outside 0 to reslice_view_count - 1 gives null, so callers have to test the result. The
// table is filled from the resource record on each call.
flag_res_t* redisplay_flag_of(int entry)
{
    flag_res_t* const flags[reslice_view_count] = {res->redisplay_reslice0, res->redisplay_reslice1,
                                                   res->redisplay_reslice2, res->redisplay_reslice3,
                                                   res->redisplay_reslice4};
    return entry >= 0 && entry < reslice_view_count ? flags[entry] : nullptr;
}

const reslice_info* entries()
{
    return res->reslice->read();
}

// A hook that is not installed counts as no panorama, so the view then falls back to its reslice
// entry.
bool panorama_present()
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    return hooks.panorama_present && hooks.panorama_present();
}

bool panorama_panoramic()
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    return hooks.panorama_is_panoramic && hooks.panorama_is_panoramic();
}


// A bad zoom setting counts as 1 before the view builds its frame on it.
double_res_t* zoom_resource_made_usable(double_res_t* zoom)
{
    if (usable_zoom(zoom->read()) != zoom->read())
        zoom->write(1.0);
    return zoom;
}

} // namespace

// The zoom is made usable inside the initialiser list because the view frame is built on that
// resource. The image starts as 1 x 1 and takes its real size in the body, once the content is
// known.
reslice_canvas::reslice_canvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxString& name, const reslice_canvas_role& view_role)
    : wxGLCanvas(parent, id, gl_attributes, pos, size, style, name), role(view_role),
      view(*this, {zoom_resource_made_usable(view_role.zoom_resource), false}, 1, 1)
{
    context = std::make_unique<wxGLContext>(this);
    if (role.keeps_surface_cuts)
        surface_cuts.resize(surface_resource_count);
    apply_background();
    // Sets entry and panorama, which the choice of image size below reads.
    work_out_content();
    if (panorama) {
        const auto size_now = installed_reslice_view_hooks().panorama_size();
        view.set_image_size(size_now[0], size_now[1]);
    } else if (entry != no_shown_entry || !role.shows_panorama) {
        // With no entry to show, a view without a panorama borrows the size of corner_entry, while
        // a view that can show the panorama keeps its 1 x 1 size.
        const reslice_info& shown_info = entries()[entry == no_shown_entry ? corner_entry : entry];
        view.set_image_size(shown_info.width, shown_info.height);
    }
    // Registered last, when content and size are set, so that settings_changed meets a complete
    // view. The list is kept in watched so that the destructor removes the listener from the same
    // resources.
    listener = std::make_unique<pmf_functor<reslice_canvas>>(this, &reslice_canvas::settings_changed);
    watched = watch_list();
    for (base_res_t* r : watched)
        r->add_proc(listener.get());
}

reslice_canvas::~reslice_canvas()
{
    // The resource record may already be gone, and then there is nothing to unregister from.
    // Otherwise the listener must come off here, before the members are destroyed, or the
    // resources would keep a dangling pointer.
    if (res)
        for (base_res_t* r : watched)
            r->remove_proc(listener.get());
}

// Each resource whose change settings_changed or redraw_wanted asks about has to be listed here,
// or its change alone would not wake the view. The reverse does not hold: buf_frames and im wake
// the view without being tested, and lead to a repaint only through what else the pass finds, such
// as a new image size.
std::vector<base_res_t*> reslice_canvas::watch_list() const
{
    std::vector<base_res_t*> list = {res->buf_frames, role.zoom_resource, res->background, res->im,
                                     res->buf_current_frame, res->landmark, res->fiducial};
    if (role.shows_panorama) {
        // Entry 1 is left out here; its flag is watched in the other branch, by the view without a
        // panorama.
        for (int e : {0, 2, 3, 4})
            list.push_back(redisplay_flag_of(e));
        // The panorama is published after its first build has raised its flag: its arrival
        // must redraw too.
        for (base_res_t* r : std::initializer_list<base_res_t*>{res->panorama, res->redisplay_panorama,
                                                                res->redisplay_rfscope, res->redisplay_thickness,
                                                                res->current_visual_page})
            list.push_back(r);
    } else {
        list.push_back(res->redisplay_reslice1);
    }
    for (base_res_t* r : std::initializer_list<base_res_t*>{res->tool, res->see_mark, res->see_draw, res->see_ssm,
                                                            res->toggle_live, res->object_flag})
        list.push_back(r);
    for (int i = 0; i < surface_resource_count; ++i)
        list.push_back(res->surface(i));
    for (base_res_t* r : std::initializer_list<base_res_t*>{res->finding_location, res->cmap_changed, res->calipers,
                                                            res->display_pixels, res->display_cog, res->display_frame,
                                                            res->glut_font, res->curve_flag})
        list.push_back(r);
    return list;
}

// The entry comes first because the panorama decision takes it as input.
void reslice_canvas::work_out_content()
{
    entry = role.shown_entry(entries());
    panorama = role.shows_panorama && panorama_is_shown(panorama_present(), entry, panorama_panoramic());
}

flag_res_t* reslice_canvas::entry_redisplay_flag() const
{
    return redisplay_flag_of(entry);
}

// Tests in three steps: settings that matter to both views, then those of the view that can show
// the panorama, then the flags of the content now shown. While the panorama is up, landmarks,
// fiducials, surfaces and the entry's own flag are not asked about, since they belong to a
// reslice. Needs entry and panorama freshly worked out.
bool reslice_canvas::redraw_wanted() const
{
    if (any_changed({res->see_draw, res->see_mark, res->see_ssm, res->tool, res->calipers, res->buf_current_frame,
                     res->toggle_live, res->display_pixels, res->display_cog, res->display_frame, res->curve_flag,
                     res->glut_font}))
        return true;
    if (role.shows_panorama &&
        any_changed({res->panorama, res->current_visual_page, res->redisplay_thickness, res->redisplay_rfscope}))
        return true;
    if (panorama)
        return res->redisplay_panorama->has_changed();
    const flag_res_t* flag = entry_redisplay_flag();
    return (flag && flag->has_changed()) || any_changed({res->landmark, res->fiducial, res->object_flag}) ||
           any_surface_changed();
}

// The result says only whether the image size changed; whether there is anything to show goes into
// shown. If a 400 x 300 view gets a plane of 400 x 0, the frame keeps 400 x 300, shown becomes
// false and the result is false.
bool reslice_canvas::update_size_and_shown()
{
    int width = view.image_width, height = view.image_height;
    bool usable = true;
    if (panorama) {
        const auto size_now = installed_reslice_view_hooks().panorama_size();
        width = size_now[0];
        height = size_now[1];
    } else if (entry == no_shown_entry || !entries()[entry].placed) {
        shown = false;
        return false;
    } else {
        width = entries()[entry].width;
        height = entries()[entry].height;
    }
    // A plane without pixels shows nothing, and no fit divides by its size.
    if (width < 1 || height < 1)
        usable = false;
    bool resized = false;
    if (usable && (width != view.image_width || height != view.image_height)) {
        view.set_image_size(width, height);
        resized = true;
    }
    // Live mode hides a reslice but leaves the panorama visible.
    shown = usable && (panorama || !res->toggle_live->read());
    return resized;
}

// Runs inside the resources' change pass, where has_changed tells what is new. It gathers two
// answers: redraw asks for a paint, and refit also recomputes the viewport first. Content comes
// before everything else because the redraw and size tests read entry and panorama.
void reslice_canvas::settings_changed()
{
    work_out_content();
    bool redraw = redraw_wanted();
    // Called on its own line, not joined to the test above with ||, which would skip the size
    // update whenever a redraw was already wanted.
    bool refit = update_size_and_shown();
    redraw = redraw || refit;
    if (res->cmap_changed->has_changed()) {
        view.pixel_maps_pending = true;
        redraw = true;
    }
    if (res->background->has_changed()) {
        apply_background();
        redraw = true;
    }
    if (role.zoom_resource->has_changed() && usable_zoom(role.zoom_resource->read()) != role.zoom_resource->read()) {
        // Committed at once from inside the pass, so the zoom below is already 1.
        role.zoom_resource->write(1.0);
        base_res_t::make_pending_writes_happen();
    }
    // Compared with the zoom the frame already uses, so writing the same value again neither shows
    // the status text nor refits the view.
    if (role.zoom_resource->has_changed() && role.zoom_resource->read() != view.zoom_x) {
        res->alert_string->write(wxString::Format(role.zoom_text, role.zoom_resource->read()));
        base_res_t::make_pending_writes_happen();
        view.apply_zoom_change();
        refit = redraw = true;
    }
    // Centres the image in the window. A negative result from centred_scroll leaves that axis at
    // its present scroll.
    if (res->finding_location->has_changed()) {
        const int x = centred_scroll(view.zoomed_width, view.client_width);
        const int y = centred_scroll(view.zoomed_height, view.client_height);
        if (x >= 0)
            view.scroll_x = x;
        if (y >= 0)
            view.scroll_y = y;
        if (x >= 0 || y >= 0)
            refit = redraw = true;
    }
    // The client size is unchanged here; the call makes the viewport follow the new image size,
    // zoom or scroll, and has to precede the repaint that uses it.
    if (refit)
        view.update_viewport(view.client_width, view.client_height);
    if (redraw)
        request_repaint();
}

void reslice_canvas::apply_background()
{
    const rgb8 colour = background_colour();
    SetBackgroundColour(wxColour(colour.red, colour.green, colour.blue));
}

std::pair<int, int> reslice_canvas::outer_size() const
{
    return window_outer_size(*this);
}

scroll_bar_state reslice_canvas::scroll_bar(scroll_orientation orientation) const
{
    return window_scroll_bar(*this, orientation);
}

void reslice_canvas::set_scroll_bar(scroll_orientation orientation, const scroll_bar_state& bar)
{
    set_window_scroll_bar(*this, orientation, bar);
}

// Refresh only marks the window as needing a paint, so nothing is drawn inside a change pass and
// several requests can end in one paint.
void reslice_canvas::request_repaint()
{
    Refresh(true);
}

void reslice_canvas::nudge_width()
{
    nudge_window_width(*this);
}

// The client size is asked for because the size in the event is that of the whole window, borders
// and scroll bars included.
void reslice_canvas::OnSize(wxSizeEvent&)
{
    const wxSize client = GetClientSize();
    view.update_viewport(client.x, client.y);
}

// Left empty on purpose to keep the default handler from clearing the window before each paint,
// which would flicker.
void reslice_canvas::OnEraseBackground(wxEraseEvent&) {}

void reslice_canvas::OnScrollWin(wxScrollWinEvent& event)
{
    view.scroll(scroll_orientation_of(event), scroll_kind_of(event), event.GetPosition());
}

// A wxPaintDC has to exist in a paint handler even though OpenGL does the drawing; on Windows the
// area would otherwise stay invalid and paint events would keep coming. The image appears only
// with the buffer swap at the end.
void reslice_canvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!dc.IsOk()) {
        wxLogDebug("DC not OK in %s", role.name);
        return;
    }
    render();
    glFlush();
    SwapBuffers();
}

// Picks the first that applies: the thickness key, the RF oscilloscope, then the panorama or
// reslice. If none applies, what begin_view_paint left stays. There is no buffer swap here, so
// dump_window can use it without changing the screen.
void reslice_canvas::render()
{
    begin_view_paint(*this, *context, view);
    // The paint follows the pages again: they may have changed since the last change procedure.
    work_out_content();
    // On the Thickness view page the centre view shows the thickness key in place of an absent image.
    const bool image_shown = panorama || (entry != no_shown_entry && !res->toggle_live->read() &&
                                          entries()[entry].placed && shown_reslice_image());
    // Goes by image_shown, worked out just above for this paint, while the tests further down use
    // shown as the last change procedure left it.
    if (role.shows_panorama && !image_shown && res->current_visual_page->read() == 6) {
        draw_thickness_key(view.client_width, view.client_height);
        return;
    }
    if (!shown && rf_scope_wanted()) {
        installed_reslice_view_hooks().draw_rf_scope(view.client_width, view.client_height, held_frame);
        return;
    }
    if (!shown || !global_cmap)
        return;
    // The image point at the window's upper left corner: a scroll of 200 at zoom 2 gives 100. Both
    // axes use zoom_x. The values stay after the paint, and image_point_at uses them to turn mouse
    // positions into image points.
    origin_x = static_cast<float>(view.scroll_x / view.zoom_x);
    origin_y = static_cast<float>(view.scroll_y / view.zoom_x);
    if (panorama)
        draw_panorama();
    else
        draw_reslice();
}

// Testing the hook here is what lets render call draw_rf_scope without a test of its own.
bool reslice_canvas::rf_scope_wanted() const
{
    constexpr long rf_oscilloscope_page = 7;
    return role.shows_panorama && installed_reslice_view_hooks().draw_rf_scope &&
           res->current_visual_page->read() == rf_oscilloscope_page && res->rfscope_viable->read();
}

// Checks entry, live mode and placement again, because render has worked out the content anew
// since shown was set. The image must be drawn first: glDrawPixels would cover any line drawn
// before it.
void reslice_canvas::draw_reslice()
{
    if (entry == no_shown_entry || res->toggle_live->read())
        return;
    const reslice_info& info = entries()[entry];
    const std::uint8_t* image = shown_reslice_image();
    if (!info.placed || !image || info.width < 1 || info.height < 1)
        return;
    draw_image(image);
    if (res->display_frame->read()) {
        draw_border(view.image_height);
        draw_frame_line();
    }
    draw_overlays();
}

// A missing hook and a null image both leave the panorama undrawn. Live mode takes away only the
// outline of the current frame.
void reslice_canvas::draw_panorama()
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    const std::uint8_t* image = hooks.panorama_image ? hooks.panorama_image() : nullptr;
    if (!image)
        return;
    draw_image(image);
    // The panorama keeps its border whatever RES_DISPLAY_FRAME says, one row higher.
    draw_border(view.image_height - 1);
    if (!res->toggle_live->read())
        draw_frame_outline();
}

// The vertical zoom is passed as negative because image rows run downwards while glDrawPixels
// fills the window from the bottom up. An empty pixel buffer means there is no viewport to fill.
void reslice_canvas::draw_image(const std::uint8_t* image)
{
    if (view.pixel_buffer.empty())
        return;
    global_cmap->zoom_image_rgba(image, view.image_width, view.image_height, view.pixel_buffer.data(),
                                 view.viewport_width, view.viewport_height, origin_x, origin_y,
                                 static_cast<float>(view.zoom_x), static_cast<float>(-view.zoom_x), true, false, 1.0,
                                 nullptr, &view.resampler_work);
    glDrawPixels(view.viewport_width, view.viewport_height, GL_RGB, GL_UNSIGNED_BYTE, view.pixel_buffer.data());
}

// Flips y, since GL counts from the bottom. With origin (100, 50), zoom 2 and a client height of
// 600, image point (150, 80) lands at x = 50 * 2 = 100 and y = 599 - 30 * 2 = 539.
std::pair<double, double> reslice_canvas::window_point(double x, double y) const
{
    return {(x - origin_x) * view.zoom_x, view.client_height - 1 - (y - origin_y) * view.zoom_x};
}

// Three points make two lines, the right edge and the bottom edge; the top and left edges are not
// drawn. The lines turn dark grey only if all three background channels exceed 220: on (230, 230,
// 230) they are grey, on (255, 255, 200) they stay white. The argument is an image row, not a
// window position.
void reslice_canvas::draw_border(double bottom)
{
    const rgb8 background = background_colour();
    const bool light = background.red > 220 && background.green > 220 && background.blue > 220;
    const float grey = light ? 0.35f : 1.0f;
    glColor3f(grey, grey, grey);
    glBegin(GL_LINE_STRIP);
    for (const auto& [x, y] : {window_point(view.image_width, 0), window_point(view.image_width, bottom),
                               window_point(0, bottom)})
        glVertex2d(x, y);
    glEnd();
}

// A hook that returns false means there is no line to draw. The ends go through tilted so that the
// line shrinks together with a tilted image; their z is not used.
void reslice_canvas::draw_frame_line()
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    std::array<point3, 2> ends;
    if (!hooks.frame_intersection ||
        !hooks.frame_intersection(entry, static_cast<int>(res->buf_current_frame->read()), ends))
        return;
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    for (const point3& end : ends) {
        const auto [tx, ty] = tilted(end.x, end.y);
        const auto [x, y] = window_point(tx, ty);
        glVertex2d(x, y);
    }
    glEnd();
}

// The corners are not passed through tilted, because a tilt changes only the reslice image. The
// line loop joins the fourth corner back to the first.
void reslice_canvas::draw_frame_outline()
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    std::array<point3, 4> corners;
    if (!hooks.panorama_frame_corners ||
        !hooks.panorama_frame_corners(static_cast<int>(res->buf_current_frame->read()), corners))
        return;
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    for (const point3& corner : corners) {
        const auto [x, y] = window_point(corner.x, corner.y);
        glVertex2d(x, y);
    }
    glEnd();
}

// Renders again first, so that the picture follows the present settings and not those of the last
// paint.
void reslice_canvas::dump_window(const wxString& file_name, wxBitmapType type)
{
    render();
    save_view_picture(view, file_name, type);
}

void reslice_canvas::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    bool_res_t* toggled = nullptr;
    if (code == WXK_SPACE)
        toggled = res->display_frame;
    else if (code == 'C' || code == 'c')
        toggled = res->display_cog;
    else if (code == 'P' || code == 'p')
        toggled = res->display_pixels;
    if (toggled) {
        // Committing at once runs the change procedures. The three switches are all watched, so
        // the repaint comes from settings_changed and needs no request here.
        toggled->write(!toggled->read());
        base_res_t::make_pending_writes_happen();
        return;
    }
    const std::pair<int, plane_arrow> arrows[] = {
        {WXK_LEFT, plane_arrow::left}, {WXK_RIGHT, plane_arrow::right}, {WXK_UP, plane_arrow::up}, {WXK_DOWN, plane_arrow::down}};
    // An arrow key is used up here whatever arrow_key_down returns. Other keys reach Skip below,
    // so that normal key handling goes on.
    for (const auto& [key_code, key] : arrows)
        if (code == key_code) {
            arrow_key_down(key, event.ShiftDown());
            return;
        }
    event.Skip();
}

// Turns one arrow press into either a frame step or a new plane, never both. The role decides
// which rule gives the step. The result is false when the step is nothing or the frame step is
// refused, and true for a plane step even if no set_plane hook is installed.
bool reslice_canvas::arrow_key_down(plane_arrow key, bool shift)
{
    entry = role.shown_entry(entries());
    key_settings settings;
    settings.rotation_degrees = static_cast<double>(res->cursor_rotation->read());
    settings.movement_pixels = static_cast<double>(res->cursor_movement->read());
    // Scales of 0.2 and 0.3 give a mean pixel size of 0.25.
    settings.mean_pixel_size = (res->xscale->read() + res->yscale->read()) / 2.0;
    // Zero tells the step rules that there is no regular DICOM slice spacing to use.
    settings.dicom_slice_spacing = res->buf_dicom->read() && volume_regular_slices ? volume_slice_spacing : 0.0;
    const plane_step step =
        role.turns_plane ? centre_arrow_step(entry, key, shift, settings) : corner_arrow_step(entry, key, settings);
    if (step.is_nothing())
        return false;
    if (step.frame_step != 0) {
        // A negative result means there is no frame to step to, and the current frame stays.
        const long next = stepped_frame(res->buf_current_frame->read(), res->buf_frames->read(), step.frame_step);
        if (next < 0)
            return false;
        res->buf_current_frame->write(next);
        base_res_t::make_pending_writes_happen();
        return true;
    }
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    if (hooks.set_plane)
        hooks.set_plane(entry, stepped_plane(entries()[entry], step));
    return true;
}
