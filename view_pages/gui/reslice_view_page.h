#pragma once
// The Reslice view page: one arbitrary reslice (entry 0) turned and moved by three widgets,
// with its slab, mode, size, sweeps, crop, flips and placements, and its picture.
#include "view_pages/gui/view_page_panel.h"

class wxCheckBox;
class wxRadioBox;

class reslice_view_page final : public view_page_panel {
public:
    reslice_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void thickness_scrolled(const wxScrollEvent& event);
    void opacity_scrolled(const wxScrollEvent& event);
    void width_scrolled(const wxScrollEvent& event);
    void height_scrolled(const wxScrollEvent& event);
    void sweep_adjustment_scrolled(const wxScrollEvent& event);
    void sweep_number_scrolled(const wxScrollEvent& event);
    void partitioning_clicked();
    void single_sweep_clicked();
    void compounding_chosen();
    void faster_clicked();
    void crop_chosen();
    void flip();
    void rotate_half_turn();
    void locate_to_frame();
    void locate_for_minimum_voxels();
    void locate_to_landmarks();
    void save();
    // The engine of entry 0 made on entering the page: its first size comes from the lower
    // area, later ones keep the entry's own.
    void create_engine(wxSize lower_area);

    captioned_slider thickness{};
    wxCheckBox* faster = nullptr;
    wxRadioBox* compounding = nullptr;
    captioned_slider opacity{};
    wxSlider* width = nullptr;
    wxSlider* height = nullptr;
    wxCheckBox* partitioning = nullptr;
    wxSlider* sweep_adjustment = nullptr;
    wxCheckBox* single_sweep = nullptr;
    wxSlider* sweep_number = nullptr;
    wxChoice* crop = nullptr;
    wxButton* locate_landmarks = nullptr;

private:
    void update_sweep_controls();
    bool sized_from_screen_ = false;
};
