#pragma once
// The green the surface tests give their object, found in pictures read back from the views.
#include "tests/support/gl_read_back.h"

inline bool greenish(const rgb& c)
{
    return c.green > c.red + 40 && c.green > c.blue + 40;
}

inline int greenish_pixels(const read_back& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            count += greenish(picture.at(x, y));
    return count;
}
