#pragma once
// The Isocentre view page: the reslice at the isocentre (entry 3), what calibration placed it,
// where its centre lies and how large it is, its normal grid and its picture.
#include "view_pages/gui/view_page_panel.h"

class isocentre_view_page final : public view_page_panel {
public:
    isocentre_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void save();
    void show_plane_texts();

    wxStaticText* calibration = nullptr;
    wxStaticText* centre = nullptr;
    wxStaticText* size = nullptr;
};
