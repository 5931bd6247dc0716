#pragma once
// The program's own pictures, drawn in code so that nothing has to be shipped beside the
// executable: the toolbar images (24, 32 and 48 pixels), the program icon in nine sizes and
// the seven mouse cursors.
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

// Sizes of the three sets of tool images.
inline constexpr int tool_image_sizes[3] = {24, 32, 48};

// The image of tool slot `slot` (0..23; see tool_image_slot) at `size` pixels, transparent
// background.
wxImage draw_tool_image(int slot, int size);

// The program icon at each of the sizes 16, 20, 24, 32, 40, 48, 64, 128 and 256.
wxIconBundle program_icon_bundle();
wxIcon program_icon(int size);

// A 24 x 24 black-and-white cursor of slot `slot` (see tool_cursor_slot) with its hot spot.
wxCursor make_tool_cursor(int slot);
// The hot spot of each cursor slot.
wxPoint tool_cursor_hot_spot(int slot);
