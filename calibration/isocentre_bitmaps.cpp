#include "calibration/isocentre_bitmaps.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 32 x 32 cube net: a row of three faces with one face above and one below its middle,
// outlined, lit from the top left, on a transparent background.
constexpr const char* net_header = "32 32 6 1";
constexpr std::array<const char*, 5> net_colours = {"  c None", "# c #303030", ". c #ffffff", "+ c #c3c3c3",
                                                    "@ c #808080"};
constexpr std::array<const char*, 32> net_rows = {
    "                                ",
    "           ###########          ",
    "           #.........#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.@@@@@@@@#          ",
    " ###############################",
    " #.........#.........#.........#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.+++++++@#.+++++++@#.+++++++@#",
    " #.@@@@@@@@#.@@@@@@@@#.@@@@@@@@#",
    " ###############################",
    "           #.........#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.+++++++@#          ",
    "           #.@@@@@@@@#          ",
    "           ###########          "
};

// The centre of each direction's face: (0, 0, -z) top, (-x, 0, 0) left, (0, +y, 0) middle,
// (+x, 0, 0) right, (0, 0, +z) bottom.
constexpr int face_centres[isocentre_directions][2] = {{16, 6}, {6, 16}, {16, 16}, {26, 16}, {16, 26}};

} // namespace

wxBitmap isocentre_bitmap(int direction, bool grabbed)
{
    if (direction < 0 || direction >= isocentre_directions)
        return {};
    // The dot: 5 pixels across with its corners cut, green once grabbed, red before.
    std::vector<std::string> rows(net_rows.begin(), net_rows.end());
    const int cx = face_centres[direction][0], cy = face_centres[direction][1];
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x)
            if (std::abs(x - cx) + std::abs(y - cy) < 4)
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'o';
    std::vector<const char*> xpm{net_header};
    for (const char* colour : net_colours)
        xpm.push_back(colour);
    xpm.push_back(grabbed ? "o c #00ff00" : "o c #ff0000");
    for (const std::string& row : rows)
        xpm.push_back(row.c_str());
    return wxBitmap(xpm.data());
}
