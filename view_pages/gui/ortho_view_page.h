#pragma once
// The Ortho view page: two reslices side by side (entry 2 left, entry 1 right) moved by two
// pairs of grids, with one slab thickness, compounding, mode, crop and 3-D opacity for both.
#include "view_pages/gui/view_page_panel.h"

class wxCheckBox;
class wxRadioBox;

class ortho_view_page final : public view_page_panel {
public:
    ortho_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void thickness_scrolled(const wxScrollEvent& event);
    void opacity_scrolled(const wxScrollEvent& event);
    void compounding_chosen();
    void faster_clicked();
    void crop_chosen();
    void centre_on_frame();
    void save(int entry, const wxString& title);

    captioned_slider thickness{};
    wxCheckBox* faster = nullptr;
    wxRadioBox* compounding = nullptr;
    captioned_slider opacity{};
    wxChoice* crop = nullptr;
};
