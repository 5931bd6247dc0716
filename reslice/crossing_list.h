#pragma once
// The crossing list of a surface with a reslice plane: for each row 0 .. height / subsampling
// (inclusive) the columns, in subsampled pixels, where the surface's outline crosses the row,
// in (entry, exit) pairs. Lists of several surfaces are appended row by row, unsorted, so a
// row's spans are the union of the surfaces' spans.
#include <cstdint>
#include <vector>

struct crossing_list {
    std::vector<std::int32_t> counts;                 // crossings listed per row
    std::vector<std::vector<std::int32_t>> rows;      // their columns

    bool empty() const { return counts.empty(); }
    // Crossings of the row that can be read: within the count and the row's array, pairs only.
    int usable_crossings(int row) const;
};

// Appends the added list's crossings to the target's, row by row. An enlargement that fails
// ends the program: a half-merged list would crop the reslice wrongly.
void add_intersections(crossing_list& target, const crossing_list& added);
void free_intersections(crossing_list& list);
