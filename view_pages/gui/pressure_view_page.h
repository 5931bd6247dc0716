#pragma once
// The Pressure view page: the data with and without the position or pressure correction, in
// the panorama for panoramic data and in reslice entry 4 otherwise.
#include "view_pages/gui/view_page_panel.h"

class trackzgrid;
class wxToggleButton;

class pressure_view_page final : public view_page_panel {
public:
    pressure_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void toggle_clicked();
    void save();
    // On entering the page, with its fresh engines: the normal grid follows the data's kind,
    // and a pressed toggle applies the correction to the engine now shown.
    void entered();

    wxStaticText* status = nullptr;
    trackzgrid* normal_grid = nullptr;
    wxToggleButton* toggle = nullptr;

private:
    void show_state(bool applied);
};
