#pragma once
// Pixels read back from a view's GL back buffer right after it has drawn, for GUI tests that
// probe colours at known points.
#include <GL/gl.h>
#include <wx/image.h>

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

// Lines may land on either side of a pixel edge: whether a pixel within one of (x, y) has the colour.
inline bool near(const read_back& picture, int x, int y, const rgb& colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (picture.at(x + dx, y + dy) == colour)
                return true;
    return false;
}

// The current context's back buffer from its bottom-left corner.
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

// The picture as drawn (rows turned round to top first) saved as a PNG; false when it could not be.
inline bool save_read_back(const read_back& picture, const wxString& path)
{
    wxImage image(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const rgb c = picture.at(x, picture.height - 1 - y);
            image.SetRGB(x, y, static_cast<unsigned char>(c.red), static_cast<unsigned char>(c.green),
                         static_cast<unsigned char>(c.blue));
        }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}
