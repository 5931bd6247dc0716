#pragma once
// Constant strings and string tables shared across the program.
// All are ready at static initialisation and never change.
#include <array>

inline constexpr const wchar_t* version_string = L"6.03";

// Indexed by a resource's parameter group. No resource is declared in group 11.
inline constexpr int parameter_group_count = 13;
extern const std::array<const wchar_t*, parameter_group_count> parameter_group_names;

// Parts of a vertebra carrying a spine landmark, by part number 0..2.
extern const std::array<const wchar_t*, 3> spine_landmark_names;
// Landmarks of the spine as a whole ("Spine " + name), by part number 0..2.
extern const std::array<const wchar_t*, 3> spine_side_names;
// Vertebra labels by vertebra number 0..21 (C3 .. L5).
extern const std::array<const wchar_t*, 22> vertebra_labels;

// Colour scales of the thickness view, by the value of RES_THICKNESS_DISP_COL.
extern const std::array<const wchar_t*, 7> colour_map_names;
// Bitmap fonts of the OpenGL views, by the value of RES_GLUT_FONT.
extern const std::array<const wchar_t*, 7> gl_font_names;
