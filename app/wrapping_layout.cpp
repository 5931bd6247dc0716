#include "app/wrapping_layout.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/window.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <vector>

namespace {

int side_borders(const wxSizerItem& item)
{
    const int flags = item.GetFlag();
    return (((flags & wxLEFT) ? 1 : 0) + ((flags & wxRIGHT) ? 1 : 0)) * item.GetBorder();
}

// With the item's borders.
int narrowest_item(wxSizerItem& item)
{
    if (item.IsSizer())
        return narrowest_layout_width(*item.GetSizer()) + side_borders(item);
    return item.CalcMin().x;
}

// A group's box is as wide as its title and adds its frame around its items.
int narrowest_box(wxSizer& sizer, int items_width)
{
    auto* group = dynamic_cast<wxStaticBoxSizer*>(&sizer);
    if (group == nullptr)
        return items_width;
    int top = 0, other = 0;
    group->GetStaticBox()->GetBordersForSizer(&top, &other);
    return std::max(items_width + 2 * other, group->GetStaticBox()->GetBestSize().x);
}

int narrowest_grid(wxGridSizer& grid)
{
    const int columns = std::max(grid.GetEffectiveColsCount(), 1);
    std::vector<int> widest(static_cast<std::size_t>(columns), 0);
    int index = 0;
    for (wxSizerItem* item : grid.GetChildren()) {
        const auto column = static_cast<std::size_t>(index++ % columns);
        if (item->IsShown())
            widest[column] = std::max(widest[column], narrowest_item(*item));
    }
    int total = (columns - 1) * grid.GetHGap();
    // Cells of a plain grid are all as wide as the widest.
    const bool flexible = dynamic_cast<wxFlexGridSizer*>(&grid) != nullptr;
    for (int width : widest)
        total += flexible ? width : *std::max_element(widest.begin(), widest.end());
    return total;
}

// The wrapping rows of `sizer`, inner rows before the rows that hold them.
void find_wrapping_rows(wxSizer& sizer, std::vector<wxWrapSizer*>& rows)
{
    for (wxSizerItem* item : sizer.GetChildren())
        if (item->IsSizer())
            find_wrapping_rows(*item->GetSizer(), rows);
    if (auto* row = dynamic_cast<wxWrapSizer*>(&sizer))
        rows.push_back(row);
}

// The height of `row` with every item on a line of its own.
int one_item_a_line(wxWrapSizer& row)
{
    int height = 0;
    for (wxSizerItem* item : row.GetChildren())
        if (item->IsShown())
            height += item->CalcMin().y;  // with its borders
    return height;
}

} // namespace

int narrowest_layout_width(wxSizer& sizer)
{
    if (auto* grid = dynamic_cast<wxGridSizer*>(&sizer))
        return narrowest_grid(*grid);
    auto* box = dynamic_cast<wxBoxSizer*>(&sizer);
    if (box == nullptr)
        return sizer.CalcMin().x;
    // Items side by side add up, except in a wrapping row, where each may take a line.
    const bool side_by_side = box->GetOrientation() == wxHORIZONTAL && dynamic_cast<wxWrapSizer*>(box) == nullptr;
    int width = 0;
    for (wxSizerItem* item : sizer.GetChildren())
        if (item->IsShown())
            width = side_by_side ? width + narrowest_item(*item) : std::max(width, narrowest_item(*item));
    return narrowest_box(sizer, width);
}

void lay_out_to_measure(wxSizer& sizer, const wxPoint& origin, int width)
{
    std::vector<wxWrapSizer*> rows;
    find_wrapping_rows(sizer, rows);
    // A row's minimum is the least it gets from the sizers around it.
    for (wxWrapSizer* row : rows)
        row->SetMinSize(0, one_item_a_line(*row));
    sizer.SetDimension(origin, wxSize(width, sizer.GetMinSize().y));
    for (wxWrapSizer* row : rows)
        row->SetMinSize(0, 0);
    // Each row is told the width around it after the layout, and takes that for its next
    // minimum once; the width of a row that is not stretched is its own, which its layout knows.
    sizer.CalcMin();
}
