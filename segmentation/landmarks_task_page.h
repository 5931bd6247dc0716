#pragma once
// The Landmarks task page: up to three landmarks chosen from the landmark list into slots A, B
// and C with their coordinates, distances and angles, and the surface curve the curve controls
// edit. The main frame's handlers act on it; its two change procedures refill its lists.
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"

#include "app/side_pane_page.h"

#include <array>
#include <vector>

class MainFrame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGrid;
class wxListBox;
class wxNotebook;
class wxTextCtrl;

class landmarks_task_page final : public side_pane_page {
public:
    landmarks_task_page(wxNotebook* notebook, MainFrame& frame);
    // The frame's Landmarks page; null before it is built.
    static landmarks_task_page* of(const MainFrame& frame);

    // --- Landmark slots ----------------------------------------------------------------------
    // Follows the user's choice in the landmark list: at most three, the oldest giving way.
    void follow_list_selection();
    // Refills the list, keeps the chosen landmarks that remain and tops the slots up with the
    // newest others.
    void refill_landmarks();
    // Fills both grids from the slots and sets the reslice page's locate button.
    void update_grids();
    // The landmark in slot s; null for a free slot or one whose landmark has gone.
    landmark* slot_landmark(int s) const;
    void show_in_slot(int s, const landmark& entry);
    void free_slot(int s);
    // Renames the slot's label in the selection order too.
    void relabel_slot(int s, const wxString& label);

    std::array<wxString, 3> slot_labels;
    std::vector<wxString> selection_order;  // oldest choice first, at most three
    bool landmark_list_filled = false;

    // --- Curves ------------------------------------------------------------------------------
    // The curve the controls edit; null when there is none.
    surface_curve* edited_curve() const;
    // Makes the curve of that label the edited one, or none when no curve has it.
    void select_curve(const wxString& label);
    void refill_curves();
    void show_curve(const surface_curve* curve);

    wxString selected_curve_label;

    wxListBox* landmark_list = nullptr;
    std::array<wxTextCtrl*, 3> names{};
    std::array<wxButton*, 3> deletes{};
    std::array<wxButton*, 3> finds{};
    wxButton* grab = nullptr;
    wxButton* export_button = nullptr;
    wxCheckBox* snap = nullptr;
    wxGrid* coordinates = nullptr;
    wxGrid* distances = nullptr;
    wxListBox* curve_list = nullptr;
    wxTextCtrl* curve_name = nullptr;
    wxCheckBox* closed = nullptr;
    wxChoice* object_choice = nullptr;

private:
    void build_landmarks_group(wxSizer* group);
    void build_curves_group(wxSizer* group);
    int first_free_slot() const;
    void drop_from_order(const wxString& label);
    void select_items_showing(const wxString& label, wxListBox* list);
    wxSize units(int width, int height = -1) const;

    MainFrame& frame_;
};

// "%i:%s": the curve's object and name, as the curve list shows it.
wxString curve_label(const surface_curve& curve);
// The landmark grids' empty cell.
inline constexpr const char* no_grid_value = "--.--";
