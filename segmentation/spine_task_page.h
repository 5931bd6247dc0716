#pragma once
// The Spine task page: a grid of toggles, one per named spine landmark (the three reference
// landmarks, then the left lamina, spinous process and right lamina of C3 to L5), whose
// pictures show which landmarks exist, a Delete button per row and the button that makes the
// reference landmarks from the spine reslice. The main frame's handlers act on it.
#include "app/side_pane_page.h"

#include <array>

class MainFrame;
class base_res_t;
struct reslice_info;
class wxBitmapToggleButton;
class wxButton;
class wxFlexGridSizer;
class wxNotebook;

inline constexpr int spine_rows = 23;     // the reference row, then C3 .. L5
inline constexpr int spine_columns = 3;   // spine_part 0 .. 2
inline constexpr int spine_task_page_index = 13;

class spine_task_page final : public side_pane_page {
public:
    // Stays in the notebook only when RES_SPINE_TASK is set; out of it the page lives on, hidden.
    spine_task_page(wxNotebook* notebook, MainFrame& frame);
    // The frame's Spine page, in the notebook or not; null before it is built.
    static spine_task_page* of(const MainFrame& frame);

    // Shows each toggle's landmark as existing or missing and enables the Delete buttons of
    // rows holding one. `release_existing`: the toggles of existing landmarks are released.
    void refresh_grid(bool release_existing);
    // The change procedure: re-places the spine reslice when the data change and refreshes the
    // grid when the landmarks do; nothing at all without the spine task.
    void data_changed();
    // Releases every toggle but the one of `keep` (none when negative).
    void release_toggles(int keep = -1);

    std::array<wxBitmapToggleButton*, spine_rows * spine_columns> toggles{};
    std::array<wxButton*, spine_rows> deletes{};
    wxButton* use_reslice = nullptr;

private:
    void build_grid(wxFlexGridSizer* grid);
    void add_heading(wxFlexGridSizer* grid, const std::array<const wchar_t*, 3>& labels);
    void add_row(wxFlexGridSizer* grid, int row, const wxString& label);
    void add_spacers(wxFlexGridSizer* grid, int height);
    int dialog_units(int width) const;

    MainFrame& frame_;
};

// Reslice entry 4, whose plane the Spine page's references come from.
reslice_info& spine_reslice_plane();
// The resources whose change places the spine reslice again.
std::array<base_res_t*, 5> spine_plane_resources();

// The selection the views read: the part and vertebra of the missing landmark whose toggle was
// pressed, part -1 when none.
void select_spine_landmark(int part, int vertebra);
