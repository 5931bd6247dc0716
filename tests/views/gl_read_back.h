#pragma once
// Shared by the views' screen tests: a picture read back from the GL back buffer before any
// swap, and its colours.
#include <GL/gl.h>

#include <cstdint>
#include <ostream>
#include <vector>

struct rgb {
    int red, green, blue;
    bool operator==(const rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const rgb& c)
{
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// A picture read back from the GL, bottom row first.
struct read_back {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// The back buffer of the current context, from the bottom left.
inline read_back read_back_buffer(int width, int height)
{
    read_back picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.pixels.data());
    return picture;
}
