#pragma once
// Limits live redraws to a display rate: a redraw is allowed only once more than
// 10,000,000 / rate ticks (100 ns) have passed since the last allowed one; rate 0 allows all.
#include <cstdint>

class redraw_limiter {
public:
    bool allow(std::uint64_t now, long rate);

private:
    std::uint64_t last = 0;
};
