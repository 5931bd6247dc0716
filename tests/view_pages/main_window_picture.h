#pragma once
// The main window as a person sees it, for the view pages' pictures: the toolkit's widgets as
// their windows hold them now, and every shown GL view (review, 3-D, centre, corner and the
// page's manipulators) drawn afresh and read back from its back buffer over its own rectangle.
// Under Xvfb the screen may keep the window's first paint, so a grab of the screen after a page
// change would show an earlier page.
#include "app/main_frame.h"

#include <wx/gdicmn.h>
#include <wx/image.h>

// The whole window with its menu bar and toolbar.
wxImage main_window_picture(MainFrame& frame);

// The rectangle of `window` within the picture of the main window.
wxRect picture_rect(const MainFrame& frame, const wxWindow& window);

// How many different colours the picture holds inside `area`.
int colours_within(const wxImage& picture, const wxRect& area);

// Whether two pictures of one size differ anywhere inside `area`.
bool differ_within(const wxImage& a, const wxImage& b, const wxRect& area);

// Saves the picture as a PNG; false when it could not.
bool save_picture(const wxImage& picture, const wxString& path);
