#pragma once
// The Panorama view page: whether the data are panoramic, the alignment and the picture.
#include "view_pages/gui/view_page_panel.h"

class panorama_view_page final : public view_page_panel {
public:
    panorama_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    // Shows the judgment of the engine just made on entering the page.
    void show_data_kind();
    void toggle_alignment();
    void save();

    wxStaticText* data_kind = nullptr;
};
