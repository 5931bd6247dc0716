/*
 * Generates a synthetic CT scan of a bone tube and a matching mesh of its outer surface. The
 * density at a point comes from an analytic blurred profile; each slice samples it on the pixel
 * grid, adds noise and is serialised by a small DICOM writer that gathers the whole file in memory
 * before saving. The mesh is built from the same axis, radius and slice spacing, so the two
 * outputs share one millimetre coordinate system and must change together.
 */
#include "tools/ct_bone_phantom.h"

#include "tools/icosphere_ply.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// Data elements in explicit VR little endian, appended in tag order.
class element_writer {
public:
    // A DICOM file opens with a 128-byte preamble followed by the letters DICM.
    element_writer()
    {
        bytes_.assign(128, 0);
        for (char c : std::string("DICM"))
            bytes_.push_back(std::uint8_t(c));
    }

    // DICOM values must have even length: identifiers (UI) are padded with a NUL, other text with
    // a space. "CT" goes out as it is, while a three-character value grows to four bytes.
    void text(std::uint16_t group, std::uint16_t element, const char* vr, std::string value)
    {
        if (value.size() % 2)
            value.push_back(std::strcmp(vr, "UI") == 0 ? '\0' : ' ');
        put(group, element, vr, std::vector<std::uint8_t>(value.begin(), value.end()));
    }
    void us(std::uint16_t group, std::uint16_t element, std::uint16_t value)
    {
        put(group, element, "US", {std::uint8_t(value), std::uint8_t(value >> 8)});
    }
    // Writes tag, type, length and value without padding, so the caller must pass an even number
    // of bytes.
    void put(std::uint16_t group, std::uint16_t element, const char* vr, const std::vector<std::uint8_t>& value)
    {
        put16(group);
        put16(element);
        bytes_.push_back(std::uint8_t(vr[0]));
        bytes_.push_back(std::uint8_t(vr[1]));
        // OW and OB carry two reserved bytes and a 32-bit length. The other types used here have a
        // 16-bit length, so their values must stay below 65536 bytes.
        if (std::strcmp(vr, "OW") == 0 || std::strcmp(vr, "OB") == 0) {
            put16(0);
            put32(std::uint32_t(value.size()));
        } else {
            put16(std::uint16_t(value.size()));
        }
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    bool save(const std::string& path) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        // The file is closed even after a short write, and a failed close counts as failure
        // because buffered bytes may only reach the disk then.
        return std::fclose(f) == 0 && ok;
    }

private:
    void put16(std::uint16_t v)
    {
        bytes_.push_back(std::uint8_t(v));
        bytes_.push_back(std::uint8_t(v >> 8));
    }
    void put32(std::uint32_t v)
    {
        put16(std::uint16_t(v));
        put16(std::uint16_t(v >> 16));
    }
    std::vector<std::uint8_t> bytes_;
};

// Takes the generator by reference so that its state moves on and each slice gets different noise.
std::vector<std::uint8_t> slice_pixels(std::mt19937& random)
{
    using p = ct_bone_phantom;
    std::normal_distribution<double> noise(0, 20);
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(p::size) * p::size * 2);
    for (int y = 0; y < p::size; ++y)
        for (int x = 0; x < p::size; ++x) {
            const double hu = p::hounsfield(x * p::pixel_mm, y * p::pixel_mm) + noise(random);
            // The offset of 1024 is undone by the rescale intercept of -1024 in the header. For
            // example 1600 HU is stored as 2624, written as the bytes 0x40, 0x0A. Clamping keeps
            // the noise from wrapping round the 16-bit range.
            const auto stored = std::uint16_t(std::clamp(std::lround(hu + 1024), 0L, 65535L));
            out.push_back(std::uint8_t(stored));
            out.push_back(std::uint8_t(stored >> 8));
        }
    return out;
}

} // namespace

// Expects an angle from -pi to pi, as atan2 gives, and is symmetric about 0: a quarter turn either
// way gives 2.5 mm. Larger angles are not wrapped and would go on thickening.
double ct_bone_phantom::cortex_mm(double angle)
{
    return 1 + 3 * std::fabs(angle) / pi;
}

double ct_bone_phantom::hounsfield(double x_mm, double y_mm)
{
    // A Gaussian's FWHM is 2.3548 times its sigma, so 1 mm becomes about 0.425 mm.
    const double sigma = 1.0 / 2.3548;
    // A blurred edge: near 1 well inside radius `at`, one half on it and near 0 well outside.
    const auto step = [&](double r, double at) { return 0.5 * (1 + std::erf((at - r) / (std::sqrt(2.0) * sigma))); };
    const double r = std::hypot(x_mm - axis_mm, y_mm - axis_mm), angle = std::atan2(y_mm - axis_mm, x_mm - axis_mm);
    // The outer edge brings in 1600 HU and the inner edge takes 1500 away again, leaving 100 in
    // the cavity. Where the cortex is 1 mm thick the edges overlap: midway, at r = 9.5, the steps
    // are about 0.88 and 0.12, giving about 1230 HU rather than 1600.
    return 1600 * step(r, outer_radius_mm) + (100 - 1600) * step(r, outer_radius_mm - cortex_mm(angle));
}

bool write_ct_bone_phantom_series(const std::string& folder)
{
    using p = ct_bone_phantom;
    // The fixed seed makes repeated runs of one build write the same noise.
    std::mt19937 random(41);
    const std::string study = "1.2.826.0.1.3680043.2.1125.41.1", series = study + ".1";
    char number[64];
    for (int k = 0; k < p::slices; ++k) {
        element_writer w;
        w.text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
        w.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2");
        w.text(0x0008, 0x0018, "UI", series + "." + std::to_string(k + 1));
        w.text(0x0008, 0x0060, "CS", "CT");
        w.text(0x0010, 0x0010, "PN", "Bone^Phantom");
        std::snprintf(number, sizeof number, "%g", p::slice_mm);
        w.text(0x0018, 0x0050, "DS", number);
        w.text(0x0020, 0x000D, "UI", study);
        w.text(0x0020, 0x000E, "UI", series);
        // Instance numbers count from 1 but file names and positions from 0: slice_007.dcm is
        // instance 8 at z = 7 mm.
        w.text(0x0020, 0x0013, "IS", std::to_string(k + 1));
        // Backslashes separate the parts of a DICOM value. With the first pixel centre at x = y =
        // 0, pixel (x, y) lies where slice_pixels samples it.
        std::snprintf(number, sizeof number, "0\\0\\%g", k * p::slice_mm);
        w.text(0x0020, 0x0032, "DS", number);
        w.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
        w.us(0x0028, 0x0002, 1);
        w.text(0x0028, 0x0004, "CS", "MONOCHROME2");
        w.us(0x0028, 0x0010, p::size);
        w.us(0x0028, 0x0011, p::size);
        std::snprintf(number, sizeof number, "%g\\%g", p::pixel_mm, p::pixel_mm);
        w.text(0x0028, 0x0030, "DS", number);
        w.us(0x0028, 0x0100, 16);
        w.us(0x0028, 0x0101, 16);
        w.us(0x0028, 0x0102, 15);
        w.us(0x0028, 0x0103, 0);
        w.text(0x0028, 0x1050, "DS", "400");
        w.text(0x0028, 0x1051, "DS", "2000");
        w.text(0x0028, 0x1052, "DS", "-1024");
        w.text(0x0028, 0x1053, "DS", "1");
        w.put(0x7FE0, 0x0010, "OW", slice_pixels(random));
        std::snprintf(number, sizeof number, "/slice_%03d.dcm", k);
        // The folder must already exist. Slices written before a failure are left there.
        if (!w.save(folder + number))
            return false;
    }
    return true;
}

bool write_ct_bone_phantom_surface(const std::string& path)
{
    using p = ct_bone_phantom;
    constexpr int around = 72;
    // Rings 1 to 38 leave out the end slices; the tube is left open, with no end caps.
    const int first = 1, last = p::slices - 2;
    std::vector<std::array<double, 6>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    for (int ring = first; ring <= last; ++ring)
        for (int k = 0; k < around; ++k) {
            const double angle = 2 * pi * k / around, c = std::cos(angle), s = std::sin(angle);
            vertices.push_back({p::axis_mm + p::outer_radius_mm * c, p::axis_mm + p::outer_radius_mm * s,
                                ring * p::slice_mm, c, s, 0});
        }
    for (int ring = 0; ring < last - first; ++ring)
        for (int k = 0; k < around; ++k) {
            // The remainder joins the last column to the first, so the seam shares vertices
            // instead of doubling them.
            const auto a = std::uint32_t(ring * around + k), b = std::uint32_t(ring * around + (k + 1) % around);
            // Going round the ring first and then up makes both triangles anticlockwise from
            // outside.
            faces.push_back({a, b, b + around});
            faces.push_back({a, b + around, a + around});
        }
    return write_mesh_ply(path, "ct bone phantom, outer surface", vertices, faces);
}
