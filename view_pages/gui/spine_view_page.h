#pragma once
// The Spine view page: the spine reslice (entry 4), the trunk's frame of reference, the
// vertebra table with the Cobb angle, the coronal 3-D view, the picture and the table export.
#include "view_pages/gui/view_page_panel.h"

class wxCheckBox;
class wxGrid;

class spine_view_page final : public view_page_panel {
public:
    spine_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void flip();
    void coronal_3d();
    void landmark_names_clicked();
    void save_image();
    void export_table();
    // Recomputes the frame of reference, the table and the Cobb angle from the landmarks.
    void measure();

    wxCheckBox* landmark_names = nullptr;
    wxStaticText* lateral_text = nullptr;
    wxStaticText* axial_text = nullptr;
    wxGrid* table = nullptr;
    wxStaticText* cobb_text = nullptr;

private:
    void show_table();
};
