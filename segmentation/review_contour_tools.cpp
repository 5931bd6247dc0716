/*
 * Connects the review canvas to a contour editor and a contour selection, and draws the blue bands
 * that mark where the shown frame's sweep cell ends. Mouse gestures come in through the canvas's
 * mouse hooks and go to the editor or the selection with the current tolerance; these call back
 * through their own hooks for repaints, clipping, segmentation and modal questions. The mouse
 * hooks share ownership of both tools and so keep them alive. The canvas is captured by reference,
 * so it must outlive every hook set here.
 */
#include "segmentation/review_contour_tools.h"

#include "app/main_frame.h"
#include "segmentation/contour_editor.h"
#include "segmentation/contour_selection.h"
#include "segmentation/grassfire3.h"
#include "segmentation/segmentation_progress_dialog.h"
#include "segmentation/sweep_boundary.h"
#include "segmentation/review_contour_access.h"
#include "resources/resource_record.h"
#include "views/review_canvas.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include <GL/gl.h>

#include <array>
#include <memory>

namespace {

constexpr double frame_width = 20.0;  // screen pixels of the blue frame round the window

// Walks outer and inner corner pairs round the window as one quad strip; the first pair comes
// again at the end to close the ring. For a client of 800 by 600 the outer corners reach (799,
// 599) and the inner ones run from (20, 20) to (779, 579). The half opacity shows because the
// caller has blending switched on.
void draw_window_frame(const view_frame& frame)
{
    const double w = frame.client_width - 1, h = frame.client_height - 1, f = frame_width;
    glColor4d(0.0, 0.0, 1.0, 0.5);
    glBegin(GL_QUAD_STRIP);
    for (const auto& [ox, oy, ix, iy] : {std::array{0.0, 0.0, f, f}, std::array{w, 0.0, w - f, f},
                                         std::array{w, h, w - f, h - f}, std::array{0.0, h, f, h - f},
                                         std::array{0.0, 0.0, f, f}}) {
        glVertex2d(ox, oy);
        glVertex2d(ix, iy);
    }
    glEnd();
}

// Draws where the shown frame's sweep cell ends, over the visible part of the image.
void draw_sweep_boundary(review_canvas& canvas)
{
    if (!res->use_partitioning->read() || !several_sweeps())
        return;
    const review_state& state = canvas.state();
    const std::vector<boundary_vertex> boundary = sweep_boundary_polygon(state);
    // A single vertex makes no edge to draw.
    if (boundary.size() < 2)
        return;
    const view_frame& frame = state.frame;
    const double x0 = state.origin_x, y0 = state.origin_y;
    // The image position of the last visible pixel: with origin 10, zoom 2 and a client width of
    // 801, x1 is 10 + 800 / 2 = 410.
    const double x1 = x0 + (frame.client_width - 1) / frame.zoom_x, y1 = y0 + (frame.client_height - 1) / frame.zoom_y;
    const sweep_overlay overlay = sweep_overlay_geometry(boundary, x0, y0, x1, y1, frame.zoom_x);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (overlay.outside)
        draw_window_frame(frame);
    for (const band_quad& band : overlay.bands) {
        glColor4d(0.0, 0.0, 1.0, band.opacity);
        glBegin(GL_QUADS);
        // Corners are in image pixels and go back to window pixels here: x = 60 with origin 10 and
        // zoom 2 lands in column 100.
        for (const point2& p : band.corners)
            glVertex2d((p.x - x0) * frame.zoom_x, canvas.window_row((p.y - y0) * frame.zoom_y));
        glEnd();
    }
    glDisable(GL_BLEND);
}

} // namespace

void install_review_contour_tools(review_canvas& canvas)
{
    auto editor = std::make_shared<contour_editor>(canvas.state());
    // The hook passes the caption first, while wxMessageBox takes the text first.
    editor->hooks.ask_yes_no = [](const wxString& caption, const wxString& text) {
        return wxMessageBox(text, caption, wxYES_NO | wxICON_QUESTION, main_frame_ptr) == wxYES;
    };
    editor->hooks.mask_region = [&canvas] { canvas.mask_recorded_data(); };
    editor->hooks.refresh = [&canvas] { canvas.request_repaint(); };
    editor->hooks.clip_to_sweep = [&canvas](contour& outline) { clip_to_sweep(outline, canvas.state()); };
    editor->hooks.segment_volume = [](std::int32_t frame, int x, int y, int gap, double simplify,
                                      const pixel_class_table& classes) {
        // Lives on the stack for the length of the call, so the dialog is gone however segment3
        // ends.
        segmentation_progress_dialog progress(main_frame_ptr);
        segment3(frame, x, y, gap, simplify, classes, progress);
    };
    canvas.sweep_boundary_drawing = [&canvas] { draw_sweep_boundary(canvas); };
    auto selection = std::make_shared<contour_selection>(canvas.state());
    selection->hooks.choose = [](const wxArrayString& choices) {
        wxSingleChoiceDialog dialog(main_frame_ptr, "What do you want to do with these contours?",
                                    "Contour group operation", choices, nullptr,
                                    wxCHOICEDLG_STYLE | wxRESIZE_BORDER | wxCENTRE);
        dialog.SetSelection(0);
        // Cancelling gives -1, which cannot be mistaken for a choice because those count from 0.
        return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
    };
    selection->hooks.refresh = [&canvas] { canvas.request_repaint(); };
    review_mouse& mouse = canvas.mouse_tools();
    // A function rather than a number, so that the radius is read afresh at each gesture.
    const auto tolerance = [&mouse] { return mouse.sensitivity_radius(); };
    mouse.contour_hooks.draw_press = [editor, tolerance](const mouse_input& e, const image_point& p, bool leave) {
        editor->press(e, p, leave, tolerance());
    };
    // Copies the handler just set, so it must follow that assignment; both presses then work on
    // the same editor.
    mouse.contour_hooks.mask_press = mouse.contour_hooks.draw_press;
    mouse.contour_hooks.drawing_event = [editor, tolerance](const mouse_input& e, const image_point& p, bool leave) {
        editor->drawing_event(e, p, leave, tolerance());
    };
    mouse.contour_hooks.erase_press = [selection, tolerance](const mouse_input&, const image_point& p, bool leave) {
        selection->press(p, leave, tolerance());
    };
    mouse.contour_hooks.selection_event = [selection, tolerance](const mouse_input& e, const image_point& p,
                                                                 bool leave) {
        selection->selection_event(e, p, leave, tolerance());
    };
}
