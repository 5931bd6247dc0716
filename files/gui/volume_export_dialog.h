#pragma once
// The Export volumes dialog: a slider choosing two neighbouring volumes, or for a paired scan
// only the note that the best pairs are found automatically; OK and Cancel. Its controls'
// events travel up to the main window, whose slider handler rewrites the label.
#include <wx/dialog.h>

class wxSlider;
class wxStaticText;

class volume_export_dialog final : public wxDialog {
public:
    // `whole_volumes` (at least 2) is used only when not paired.
    volume_export_dialog(wxWindow* parent, bool paired, long whole_volumes);

    // The volume n of the pair n - 1, n that the slider shows.
    long chosen_volume() const;

    wxStaticText* label = nullptr;
    wxSlider* slider = nullptr;  // null for a paired scan
};

// The slider moved to n: the label names volumes n - 1 and n and the views show the middle of
// volume n.
void show_volume_pair(wxStaticText* label, long n);
