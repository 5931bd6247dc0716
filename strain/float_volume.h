// A read-only float volume, x fastest, as the block matching and the resampling read it; an
// image is a volume one plane deep.
#pragma once

#include "strain/int_box.h"

#include <cstddef>

struct float_volume {
    const float* data;
    int size[3];

    float at(int x, int y, int z) const
    {
        return data[(static_cast<std::size_t>(z) * size[1] + y) * size[0] + x];
    }
    int_box bounds() const { return int_box::whole(size); }
};
