#pragma once
// The Draw task page: surface creation settings, the current object with its surface buttons
// and measurements, the threshold and segmentation settings, and one row per object (colour,
// name, Delete, opacity, Cap). The main frame's handlers act on it; its change procedure keeps
// it in step with the objects (draw_task_page_refresh.cpp).
#include "app/side_pane_page.h"

#include <array>

class MainFrame;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxFlexGridSizer;
class wxNotebook;
class wxRadioBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

inline constexpr int draw_page_row_limit = 200;

class draw_task_page final : public side_pane_page {
public:
    draw_task_page(wxNotebook* notebook, MainFrame& frame);
    // The frame's Draw page; null before it is built.
    static draw_task_page* of(const MainFrame& frame);

    // Makes exactly min(count, 200) object rows exist: growing appends rows and keeps the
    // others as they are; shrinking rebuilds every row from the objects' current values.
    void build_object_rows(long count);
    // The page's change procedure, on what changed in the current pass.
    void refresh();

    struct object_row {
        wxColourPickerCtrl* colour = nullptr;
        wxTextCtrl* name = nullptr;
        wxButton* remove = nullptr;
        wxTextCtrl* opacity = nullptr;
        wxCheckBox* cap = nullptr;
        wxStaticText* opacity_label = nullptr;
        wxStaticText* blank = nullptr;
        wxBoxSizer* box = nullptr;
    };
    std::array<object_row, draw_page_row_limit> rows{};
    long rows_built = 0;

    // Set by the surface choices and check boxes, and by the compounding controls; both
    // cleared by a surface update.
    bool surface_settings_changed = false;
    bool compounding_changed = false;

    wxChoice* resolution = nullptr;
    wxChoice* smoothing = nullptr;
    wxChoice* strength = nullptr;
    wxCheckBox* connect_objects = nullptr;
    wxCheckBox* connect_holes = nullptr;
    wxCheckBox* cover = nullptr;
    wxRadioBox* compounding_type = nullptr;
    wxSlider* compounding_depth = nullptr;
    wxButton* update_all = nullptr;
    wxButton* save_all = nullptr;
    wxChoice* current_object = nullptr;
    wxButton* update = nullptr;
    wxButton* save = nullptr;
    wxButton* import = nullptr;
    wxButton* find = nullptr;
    wxSlider* find_contours = nullptr;
    wxStaticText* centre_text = nullptr;
    wxStaticText* area_text = nullptr;
    wxStaticText* perimeter_text = nullptr;
    wxStaticText* volume_text = nullptr;
    wxCheckBox* use_thresholds = nullptr;
    wxFlexGridSizer* threshold_grid = nullptr;
    std::array<wxSlider*, 7> thresholds{};  // grey low, high, not; red low, high; blue low, high
    wxRadioBox* segment_regions = nullptr;
    wxSlider* segment_every = nullptr;
    wxCheckBox* segment_connected = nullptr;
    wxCheckBox* segment_ridges = nullptr;
    wxCheckBox* threshold_by_zoom = nullptr;
    wxSlider* join_gaps = nullptr;
    wxSlider* accuracy = nullptr;
    wxFlexGridSizer* rows_grid = nullptr;

private:
    void build_surface_creation(wxSizer* page_sizer);
    void build_current_selection(wxSizer* page_sizer);
    void build_threshold_settings(wxSizer* page_sizer);
    void create_row(int i);
    wxSize units(int width, int height = -1) const;

    MainFrame& frame_;
};

// The resolution step of a "Resolution:" selection.
int surface_resolution_step(int selection);
// An opacity text as stored: the leading number clamped to 0..1, or 1.0 when none parses.
double parse_opacity(const wxString& text);
// How many object rows the page shows: 12, then a multiple of six up to 200, keeping a row
// whose object was renamed visible. `highest_used` is one more than the last object in use.
long object_rows_wanted(int highest_used, long shown, const std::array<bool, draw_page_row_limit>& renamed);
