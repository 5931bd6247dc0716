#pragma once
// What a change of the view notebook's page does: the engines it deletes and creates, how the
// lower views are arranged, the panorama it makes and the help page it shows. Pages by index:
// 0 Blank, 1 Ortho, 2 Reslice, 3 Isocentre, 4 Panorama, 5 Pressure, 6 Thickness,
// 7 RF Oscilloscope, 8 Spine; any other index is treated as Blank.
#include <utility>
#include <vector>

inline constexpr int view_page_count = 9;
namespace view_page {
inline constexpr int blank = 0;
inline constexpr int ortho = 1;
inline constexpr int reslice = 2;
inline constexpr int isocentre = 3;
inline constexpr int panorama = 4;
inline constexpr int pressure = 5;
inline constexpr int thickness = 6;
inline constexpr int rf_scope = 7;
inline constexpr int spine = 8;
} // namespace view_page

enum class lower_arrangement {
    blank,   // the placeholder alone
    single,  // the centre view alone
    split,   // the centre view left, the lower right view right
};

enum class panorama_made {
    none,
    free_height,          // the Panorama page's
    at_least_one_frame,   // the Pressure page's
};

struct view_page_plan {
    const char* title;
    const char* help_page;  // null: the help page stays as it was
    std::vector<int> deleted_entries;  // reslice entries deleted, in this order; the panorama follows
    lower_arrangement lower;
    panorama_made panorama;
    std::vector<int> created_entries;  // reslice entries created when missing, in this order
    bool runs_when_unchanged;          // the Blank page re-applies itself every time
};

const view_page_plan& plan_of_view_page(int page);

// The size of the Reslice page's first engine from a lower area of w x h pixels: the longer
// side is brought down to 4096 keeping the area, and neither side ends above 4096 nor below
// the width slider's least value 24.
std::pair<int, int> first_use_reslice_size(int width, int height);
