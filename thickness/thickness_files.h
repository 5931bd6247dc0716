#pragma once
// Per-vertex thickness files: each result array of a surface's meshes as one file of raw
// little-endian doubles, one per vertex that is not excluded, sharing one stem, with the
// surface itself (and its cortical layers) saved beside them. The current scheme's "_dat"
// files start with a 256-byte header; the older scheme has none.
#include <wx/string.h>

#include <functional>
#include <vector>

class surface_interp;

// The stem of a picked file: its name without folder and extension, less the longest suffix
// of the scheme's list (`saving` picks the current scheme's saving list).
wxString thickness_file_stem(const wxString& picked, bool current_scheme, bool saving);

// The overwrite question: true to go on. The program installs a message box; without one
// (scripts, tests) existing files are replaced.
using thickness_overwrite_question = std::function<bool(const wxString& text, const wxString& caption)>;
void install_thickness_overwrite_question(thickness_overwrite_question question);

// Writes the surface's file set named after `picked`; with `layers`, also the surface offsets
// and the outer and inner cortical surfaces. Every file is written beside its final name and
// put in place only when the whole set was written, so a failure leaves an older set whole.
// False when nothing was saved (declined, or failed with the error logged).
bool save_thickness(const surface_interp& surface, const wxString& picked, bool layers);

// Reads the file set named after `picked` onto the surface; the surface is unchanged unless
// every file is present, of the surface's length and read whole. False after logging why.
bool load_thickness(surface_interp& surface, const wxString& picked);

// Writes the blur expected across the surface at each vertex from RES_THICKNESS_GAUSS and
// RES_THICKNESS_RECT (cm, no header). False when not written.
bool save_normal_blur(const surface_interp& surface, const wxString& picked);
