#pragma once
// The partition of the recorded frames into consecutive sweeps (RES_SWEEPS). One object
// exists for the whole run, owned by the resource record and changed in place.
#include <algorithm>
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

    // The index of the sweep holding frame f: the records, from the first, whose last frame lies below f.
    std::int32_t sweeps_before(std::int32_t f) const
    {
        std::int32_t before = 0;
        while (before < static_cast<std::int32_t>(sweeps.size()) && sweeps[before].last_frame < f)
            ++before;
        return before;
    }
    // The number of sweeps of a buffer of that many frames: none for an empty buffer, else at least one.
    std::int32_t count(std::int32_t frames_in_buffer) const
    {
        if (frames_in_buffer == 0)
            return 0;
        return std::max<std::int32_t>(1, static_cast<std::int32_t>(sweeps.size()));
    }
};
