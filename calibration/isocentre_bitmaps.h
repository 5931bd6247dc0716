#pragma once
// The Isocentre page's grab-button pictures: a cube net of five faces with a dot on the face
// of the button's direction, red while that direction waits for its point and green once it
// is grabbed.
#include "calibration/isocentre_fit.h"

#include <wx/bitmap.h>

wxBitmap isocentre_bitmap(int direction, bool grabbed);
