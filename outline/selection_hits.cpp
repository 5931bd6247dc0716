/*
 * Walks an OpenGL selection buffer, whose records hold a name count, nearest and farthest depth,
 * then the names, and so vary in length.
 */
#include "outline/selection_hits.h"

std::vector<contour_hit> read_contour_hits(const std::uint32_t* buffer, std::size_t size, int hits)
{
    const int wanted = hits < 0 || hits > most_selection_hits ? most_selection_hits : hits;
    std::vector<contour_hit> out;
    std::size_t at = 0;
    for (int record = 0; record < wanted && at + 3 <= size; ++record) {
        const std::uint32_t names = buffer[at];
        if (at + 3 + names > size)
            break;  // a record cut off by the end of the buffer
        // Records with another number of names are stepped over, yet still count towards the
        // wanted records.
        if (names == 3)
            out.push_back({buffer[at + 3], buffer[at + 4], buffer[at + 5], buffer[at + 1]});
        at += 3 + names;
    }
    return out;
}
