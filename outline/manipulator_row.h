#pragma once
// The trackball, the in-plane grid and the normal grid side by side on a page, all three
// moving one reslice entry.
class wxWindow;

void place_manipulators(wxWindow* page, int reslice_index);
