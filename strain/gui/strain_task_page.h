#pragma once
// The Strain task page: the current imaging depth, the three presets, spatial and temporal
// smoothing, the strain display's range, noise mask and opacity, and the B-scan's dynamic
// range and gamma. Its sliders share their ids with the RF settings dialogs, so their events
// reach the main window's handlers of those dialogs.
#include "app/side_pane_page.h"

class MainFrame;
class wxButton;
class wxCheckBox;
class wxNotebook;
class wxSizer;
class wxSlider;
class wxStaticText;

class strain_task_page final : public side_pane_page {
public:
    explicit strain_task_page(wxNotebook* notebook);
    // The frame's Strain page; null before it is built.
    static strain_task_page* of(const MainFrame& frame);

    // Ticks the chosen preset's box and clears the other two, sending no events.
    void show_preset(int preset);
    void show_depth();
    // Change procedure: the depth text, the page brought forward when RF frames arrive or the
    // display turns to strain, and a data set opened while the page shows put in the strain
    // display.
    void settings_changed();

    wxStaticText* depth = nullptr;
    wxButton* change_template = nullptr;
    wxCheckBox* presets[3] = {nullptr, nullptr, nullptr};
    wxSlider* filter_range = nullptr;
    wxSlider* persistence = nullptr;
    wxButton* strain_settings = nullptr;
    wxStaticText* norm_range_label = nullptr;
    wxSlider* norm_range = nullptr;
    wxSlider* noise = nullptr;
    wxSlider* opacity = nullptr;
    wxSlider* dynamic_range = nullptr;
    wxStaticText* gamma_label = nullptr;
    wxSlider* gamma = nullptr;
    wxButton* bscan_settings = nullptr;

private:
    void build_strain_processing(wxSizer* page_sizer);
    void build_strain_display(wxSizer* page_sizer);
    void build_bscan_display(wxSizer* page_sizer);
    wxSlider* add_slider(wxSizer* group, int id, const wxString& label, int value, int low, int high, bool labels,
                         wxStaticText** label_out = nullptr);
    wxButton* add_button(wxSizer* sizer, int id, const wxString& label);

    wxNotebook* notebook_;
};
