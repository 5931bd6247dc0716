#pragma once
// The Thickness view page: how thickness maps colour the object surfaces, the report of the
// last single measurement and the curves the lower view draws of its profile.
#include "view_pages/gui/view_page_panel.h"

#include <array>

class long_res_t;
class bool_res_t;
class wxCheckBox;

class thickness_view_page final : public view_page_panel {
public:
    thickness_view_page(wxNotebook* notebook, MainFrame& frame);
    ~thickness_view_page() override;

    void changed();
    // The slider of that id moved to `position`, or its choice chose `selection`.
    void setting_moved(int id, int value);
    void check_clicked(int id);

    wxChoice* map = nullptr;
    wxChoice* colour = nullptr;
    struct setting_slider {
        int id;
        long_res_t* resource;
        wxSlider* slider;
    };
    std::array<setting_slider, 8> sliders{};
    std::array<wxStaticText*, 6> results{};
    struct line_check {
        int id;
        bool_res_t* resource;
        wxCheckBox* box;
    };
    std::array<line_check, 3> checks{};

private:
    void show_results();
};
