/*
 * Maps a strain picture, stored as one column per vector, onto the pixels of the display image.
 * scan_convert_strain clears the image and picks the linear or the curved conversion by the probe
 * radius; both blend the two nearest vectors and take the nearest lower row without blending in
 * depth. write_frame_strain_image runs this inside a recorded frame's display buffer and then
 * stamps it.
 */
#include "strain/strain_scan_conversion.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "views/globcmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::uint8_t blend(std::uint16_t a, std::uint16_t b, int w)
{
    // w is the share of b in 256ths. The two weights passed on always add up to 65536: w = 64
    // gives 49152 and 16384.
    w = std::clamp(w, 0, 256);
    return globcmap_t::blend_scale_indices(a, b, (256 - w) * 256, w * 256);
}

void linear_scan(const std::uint16_t* picture, int vectors, int rows, std::uint8_t* image,
                 const strain_scan_geometry& g)
{
    // Display column of a vector, as a fraction. With vector_scale 0.03, rf_scale 0.01 and no
    // offsets, vector 2 falls on column 6.
    auto position = [&](int v) { return (g.vector_offset + v) * g.vector_scale / g.rf_scale - g.x_pos; };
    const int height = std::min(rows, g.image_height);
    // Stays 0 for the first pair, which is therefore blended from column 0 to vector 1, wherever
    // vector 0 itself falls.
    double previous = 0;
    for (int v = 1; v < vectors; ++v) {
        const double x = position(v);
        if (v > 1)
            previous = position(v - 1);
        // Both ends are included, so a column exactly on a vector is written by the pairs on
        // either side, and both give it that vector's value. Between columns 3 and 6, column 4
        // gets w = 85.
        const int first = std::max(0, static_cast<int>(std::ceil(v == 1 ? 0.0 : previous)));
        const int last = std::min(g.image_width - 1, static_cast<int>(std::floor(x)));
        const double span = x - previous;
        for (int column = first; column <= last; ++column) {
            const int w = span > 0 ? static_cast<int>(256 * (column - previous) / span) : 256;
            for (int row = 0; row < height; ++row) {
                const std::uint16_t* line = picture + static_cast<std::ptrdiff_t>(row) * vectors;
                image[static_cast<std::ptrdiff_t>(row) * g.image_width + column] = blend(line[v - 1], line[v], w);
            }
        }
    }
}

void curved_scan(const std::uint16_t* picture, int vectors, int rows, std::uint8_t* image,
                 const strain_scan_geometry& g)
{
    // Each vector takes up an angle of vector_scale / (2 · radius); the formula for p below
    // inverts the same relation, so the two must change together.
    const double half_angle = g.vector_scale / (2 * g.radius) * vectors * 0.5;
    const double apex_x = g.image_width / 2.0 - g.x_pos;
    // Puts the start of the outermost vectors at row -y_pos, which places the apex above it.
    const double apex_y = (-g.radius * std::cos(half_angle)) / g.rf_scale - g.y_pos;
    const double inner = g.radius / g.rf_scale;
    for (int row = 0; row < g.image_height; ++row)
        for (int column = 0; column < g.image_width; ++column) {
            const double dx = column - apex_x, dy = row - apex_y;
            const double r = std::hypot(dx, dy);
            // The angle is measured from straight down, so a pixel below the apex gets p = vectors
            // / 2.
            const double p = 2 * std::atan2(dx, dy) * g.radius / g.vector_scale + vectors / 2.0;
            std::uint8_t value = 0;
            // The upper limits keep both line[v + 1] and the picture row inside the picture;
            // pixels outside the sector become 0.
            if (r >= inner && r < rows + inner - 1 && p >= 0 && p < vectors - 1) {
                const int v = static_cast<int>(std::floor(p));
                const std::uint16_t* line = picture + static_cast<std::ptrdiff_t>(r - inner) * vectors;
                value = blend(line[v], line[v + 1], static_cast<int>(256 * (p - v)));
            }
            image[static_cast<std::ptrdiff_t>(row) * g.image_width + column] = value;
        }
}

}  // namespace

strain_scan_geometry current_strain_scan_geometry()
{
    strain_scan_geometry g;
    g.radius = rf_probe.radius;
    g.vector_scale = rf_probe.vector_scale;
    g.rf_scale = res->rf_scale->read();
    g.vector_offset = static_cast<int>(res->rf_vector_offset->read());
    g.x_pos = static_cast<int>(res->vid_xpos->read());
    g.y_pos = static_cast<int>(res->vid_ypos->read());
    g.image_width = static_cast<int>(res->buf_width->read());
    g.image_height = static_cast<int>(res->buf_height->read());
    return g;
}

int strain_picture_rows(const strain_scan_geometry& g, int vectors)
{
    // A linear probe fills the full height, and a scale that is not positive could not be divided
    // by.
    if (g.radius == 0 || g.rf_scale <= 0)
        return g.image_height;
    const double half_angle = g.vector_scale / (2 * g.radius) * vectors * 0.5;
    // The middle of a curved probe's face lies lower than its edges, and that drop is taken off
    // the height. With radius 4, rf_scale 0.01 and a cosine of 0.875 it is 50 rows, so 576 becomes
    // 526.
    return g.image_height + static_cast<int>((std::cos(half_angle) - 1) * g.radius / g.rf_scale);
}

void scan_convert_strain(const std::uint16_t* picture, int vectors, int rows, std::uint8_t* image,
                         const strain_scan_geometry& g)
{
    // Clearing comes first so that an early return, or columns and rows the linear conversion does
    // not reach, leave index 0 and not old pixels.
    std::memset(image, 0, static_cast<std::size_t>(g.image_width) * static_cast<std::size_t>(g.image_height));
    // Blending needs a pair of vectors, and both scales are used as divisors.
    if (vectors < 2 || rows < 1 || g.rf_scale <= 0 || g.vector_scale <= 0)
        return;
    if (g.radius > 0)
        curved_scan(picture, vectors, rows, image, g);
    else
        linear_scan(picture, vectors, rows, image, g);
}

void write_frame_strain_image(long index, const std::uint16_t* picture, int vectors, int rows,
                              const strain_scan_geometry& g)
{
    const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(index));
    frame.derive_rf_display_with([&](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>& image,
                                     std::int32_t& image_size, std::int32_t& stamp, bool) {
        // A buffer that is large enough is reused. Its recorded size changes only together with a
        // new allocation.
        if (!image || image_size < g.image_width * g.image_height) {
            image_size = g.image_width * g.image_height;
            image = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max(image_size, 1)));
        }
        scan_convert_strain(picture, vectors, rows, image.get(), g);
        // Stamped after the conversion, with the count as it stands at that moment.
        stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    });
}
