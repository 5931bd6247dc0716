/*
 * Builds an image of the main window for tests, and offers helpers to locate a window in it, count
 * colours, compare two images and save one as PNG. The frame and its bars are first copied through
 * their device contexts into a bitmap. The window tree is then walked, and each shown canvas of a
 * known kind is rendered again and its back buffer pasted over the copy. Positions go through
 * screen coordinates and end up relative to the frame's outer top left corner, so the image and
 * the rectangles from picture_rect agree while the frame stays put.
 */
#include "main_window_picture.h"

#include "outline/manipulator_canvas.h"
#include "outline/outline_canvas.h"
#include "views/reslice_canvas.h"
#include "views/review_canvas.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/glcanvas.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <GL/gl.h>

#include <set>
#include <vector>

namespace {

// Draws the view into its back buffer and leaves its context current; false for a canvas of
// another kind.
bool draw_afresh(wxGLCanvas& canvas)
{
    if (auto* view = dynamic_cast<reslice_canvas*>(&canvas))
        view->render();
    else if (auto* review = dynamic_cast<review_canvas*>(&canvas))
        review->render();
    else if (auto* outline = dynamic_cast<outline_canvas*>(&canvas))
        outline->render();
    else if (auto* manipulator = dynamic_cast<manipulator_canvas*>(&canvas))
        manipulator->render();
    else
        return false;
    // Waits until the drawing is complete before the caller reads the pixels.
    glFinish();
    return true;
}

// The part of `window` not clipped away by its parents (a scrolled page hides part of its
// manipulators), in screen coordinates.
wxRect visible_screen_rect(const wxWindow& window)
{
    wxRect visible = window.GetScreenRect();
    for (const wxWindow* parent = window.GetParent(); parent != nullptr && !visible.IsEmpty();
         parent = parent->GetParent()) {
        // The client area is used, not the whole parent, so borders and scroll bars do not count
        // as room for the child.
        const wxPoint origin = parent->ClientToScreen(wxPoint(0, 0));
        visible.Intersect(wxRect(origin, parent->GetClientSize()));
        // A top-level window is not clipped by its own parent, so the walk ends here.
        if (parent->IsTopLevel())
            break;
    }
    return visible;
}

void paste_back_buffer(wxGLCanvas& canvas, const wxPoint& picture_origin, wxImage& picture)
{
    const wxRect visible = visible_screen_rect(canvas);
    // Visibility is tested first to spare a needless render. For an unknown canvas no context has
    // been made current, so nothing may be read.
    if (visible.IsEmpty() || !draw_afresh(canvas))
        return;
    const wxSize client = canvas.GetClientSize();
    std::vector<unsigned char> rows(static_cast<std::size_t>(client.x) * client.y * 3);
    glReadBuffer(GL_BACK);
    // The default alignment of 4 pads rows: at 101 pixels a row has 303 bytes but would take 304,
    // overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, client.x, client.y, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const wxPoint canvas_origin = canvas.ClientToScreen(wxPoint(0, 0));
    for (int sy = visible.GetTop(); sy <= visible.GetBottom(); ++sy)
        for (int sx = visible.GetLeft(); sx <= visible.GetRight(); ++sx) {
            const int cx = sx - canvas_origin.x, cy = sy - canvas_origin.y;
            const int px = sx - picture_origin.x, py = sy - picture_origin.y;
            // The visible rectangle comes from the whole window, borders included, so it can reach
            // outside the client pixels that were read, and a frame partly covering the canvas
            // area needs the picture limits too.
            if (cx < 0 || cy < 0 || cx >= client.x || cy >= client.y || px < 0 || py < 0 ||
                px >= picture.GetWidth() || py >= picture.GetHeight())
                continue;
            // GL returns the bottom row first: with a height of 100, canvas row 0 is row 99 of the
            // buffer.
            const unsigned char* c = &rows[(static_cast<std::size_t>(client.y - 1 - cy) * client.x + cx) * 3];
            picture.SetRGB(px, py, c[0], c[1], c[2]);
        }
}

void paste_gl_views(wxWindow& window, const wxPoint& picture_origin, wxImage& picture)
{
    for (wxWindow* child : window.GetChildren()) {
        // Skips the whole subtree, so canvases on hidden pages are neither rendered nor pasted.
        if (!child->IsShownOnScreen())
            continue;
        if (auto* canvas = dynamic_cast<wxGLCanvas*>(child))
            paste_back_buffer(*canvas, picture_origin, picture);
        paste_gl_views(*child, picture_origin, picture);
    }
}

} // namespace

wxImage main_window_picture(MainFrame& frame)
{
    const wxPoint origin = frame.GetScreenPosition();
    const wxSize size = frame.GetSize();
    wxBitmap shot(size.x, size.y, 24);
    {
        // The inner scope destroys this DC, which releases the bitmap before it is converted.
        wxMemoryDC memory(shot);
        // Whatever no part covers stays black.
        memory.SetBackground(*wxBLACK_BRUSH);
        memory.Clear();
        // Each window's own DC draws what it holds now; the screen may still show an older paint.
        wxWindow* parts[] = {&frame, frame.GetMenuBar(), frame.GetToolBar(), frame.GetStatusBar()};
        for (wxWindow* part : parts) {
            // The frame may have no menu bar, tool bar or status bar, and the getter then gives
            // null.
            if (part == nullptr || !part->IsShownOnScreen())
                continue;
            wxWindowDC drawn(part);
            const wxPoint at = part->ClientToScreen(wxPoint(0, 0)) - origin;
            const wxSize client = part->GetClientSize();
            memory.Blit(at.x, at.y, client.x, client.y, &drawn, 0, 0);
        }
    }
    wxImage picture = shot.ConvertToImage();
    // Must follow the copy, since the canvas pixels replace what it left in their areas.
    paste_gl_views(frame, origin, picture);
    return picture;
}

wxRect picture_rect(const MainFrame& frame, const wxWindow& window)
{
    const wxRect screen = window.GetScreenRect();
    // With the frame at (100, 50), a window at (300, 200) gets position (200, 150).
    return {screen.GetPosition() - frame.GetScreenPosition(), screen.GetSize()};
}

int colours_within(const wxImage& picture, const wxRect& area)
{
    // An area wholly outside the picture leaves nothing to scan and gives 0; a flat area gives 1.
    const wxRect inside = area.Intersect(wxRect(picture.GetSize()));
    std::set<unsigned long> colours;
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            colours.insert((static_cast<unsigned long>(picture.GetRed(x, y)) << 16) |
                           (static_cast<unsigned long>(picture.GetGreen(x, y)) << 8) | picture.GetBlue(x, y));
    return static_cast<int>(colours.size());
}

bool differ_within(const wxImage& a, const wxImage& b, const wxRect& area)
{
    // Pictures of different sizes count as different whatever the area; for equal sizes an empty
    // area gives false.
    if (a.GetSize() != b.GetSize())
        return true;
    const wxRect inside = area.Intersect(wxRect(a.GetSize()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
        for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                return true;
    return false;
}

bool save_picture(const wxImage& picture, const wxString& path)
{
    // Registered only when absent, so repeated saves do not add a second handler; wxImage takes
    // ownership of it.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return picture.SaveFile(path, wxBITMAP_TYPE_PNG);
}
