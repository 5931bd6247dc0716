/*
 * Merges the row-wise crossing lists of surfaces and limits what may be read from them. The merge
 * reads both sides through usable_crossings, so a row that receives crossings ends up with whole
 * pairs only.
 */
#include "reslice/crossing_list.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdlib>
#include <new>

int crossing_list::usable_crossings(int row) const
{
    if (row < 0 || row >= static_cast<int>(counts.size()) || row >= static_cast<int>(rows.size()))
        return 0;
    // A count of 7 over a row that holds 5 columns gives 5, and clearing the lowest bit below
    // makes it 4: the unpaired column is dropped.
    const int count = std::min<int>(std::max(0, counts[row]), static_cast<int>(rows[row].size()));
    return count & ~1;
}

void add_intersections(crossing_list& target, const crossing_list& added)
{
    try {
        const std::size_t row_count = std::max(target.counts.size(), added.counts.size());
        target.counts.resize(row_count, 0);
        target.rows.resize(row_count);
        for (std::size_t r = 0; r < added.counts.size(); ++r) {
            const int count = added.usable_crossings(static_cast<int>(r));
            if (count == 0)
                continue;
            std::vector<std::int32_t>& row = target.rows[r];
            // The target row is cut to its usable pairs first. A leftover single column would
            // shift the pairing of everything appended after it.
            row.resize(static_cast<std::size_t>(target.usable_crossings(static_cast<int>(r))));
            row.insert(row.end(), added.rows[r].begin(), added.rows[r].begin() + count);
            target.counts[r] = static_cast<std::int32_t>(row.size());
        }
    } catch (const std::bad_alloc&) {
        wxLogError("Couldn't realloc reslice intersections");
        std::exit(1);
    }
}

void free_intersections(crossing_list& list)
{
    list.counts.clear();
    list.rows.clear();
}
