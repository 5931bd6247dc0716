#pragma once
// The partition of the recorded frames into consecutive sweeps (RES_SWEEPS). One object
// exists for the whole run, owned by the resource record and changed in place.
#include <array>
#include <cstdint>
#include <vector>

// One sweep: its last frame and, after a boundary build, its cell.
struct sweep_record {
    std::int32_t last_frame = 0;                    // frame-buffer index of the sweep's last frame
    std::vector<std::array<double, 3>> boundary;    // cell outline, world centimetres
    std::array<double, 3> direction{};              // extrusion direction (kept with the first sweep)
};

struct multi_sweeps {
    std::vector<sweep_record> sweeps;               // in increasing last_frame order
    std::vector<std::array<double, 3>> cell_edges;  // two points per edge separating two cells
};
