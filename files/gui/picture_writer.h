#pragma once
// Saves an RGB picture in one of the export formats. Like every picture load and save of the
// program it first removes the toolkit's registered picture handlers and registers only the
// one it needs; JPEG pictures are saved with quality 95.
#include <cstdint>

#include <wx/string.h>

#include "files/frame_pictures.h"

// The picture's bytes are used in place, not copied. False after the picture library has
// reported the failure.
bool save_rgb_picture(std::uint8_t* rgb, picture_size size, const wxString& path, picture_type type);
