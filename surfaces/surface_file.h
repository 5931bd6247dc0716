#pragma once
// Saving surfaces into a named file: one surface as PLY, one or more as VRML.
#include <wx/string.h>

#include <vector>

class surface_interp;

// Writes the surfaces to `path` through a file beside it that replaces the old file only when
// complete; false after the failure was logged, with any old file left as it was.
bool save_surfaces_to_file(const wxString& path, const std::vector<const surface_interp*>& surfaces, bool ply,
                           bool omit_caps = false, int layer = 0);
