#pragma once
// Saving object surfaces and what was measured of them, by the filter chosen in the Draw
// page's save dialog: VRML, PLY, a NIfTI label mask, or the measurement table.
#include <wx/string.h>

#include <set>

// The filters of the save dialog, in its wildcard's order.
inline const char* const surface_save_wildcard =
    "VRML file|*.wrl|PLY file|*.ply|NIFTI mask|*.nii.gz|CSV info file|*.csv|Text info file|*.txt|All files|*.*";
inline constexpr int save_filter_vrml = 0;
inline constexpr int save_filter_ply = 1;
inline constexpr int save_filter_mask = 2;

// Object `object`'s surface, or every object's (-1), to `path` by the filter index. False,
// with the reason logged, when nothing could be written.
bool save_object_surfaces(const wxString& path, int filter, int object);

// Object `index`'s name as part of a file name: separators and reserved characters become
// "_", and a name that would name a folder becomes "Object " and the index.
wxString object_file_name_part(const wxString& object_name, int index);

// The file name of object `index`'s PLY file beside `chosen` (base "_" object name): the name
// with separators and reserved characters replaced, and the index added when an earlier file
// of the same save took that name.
wxString ply_file_for_object(const wxString& chosen, const wxString& object_name, int index,
                             std::set<wxString>& taken);
