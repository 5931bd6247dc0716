/*
 * Writes the voxels covered by object surfaces as a NIfTI-1 volume of one byte per voxel.
 * save_surface_mask first derives the grid from the image-to-world transforms of the frames and
 * gives up before touching the disk when the frames do not fit it. It then streams the header and
 * one painted slice per frame through zlib into a temporary file, which replaces the target only
 * after a successful close. The header and the closing warning take their numbers from the same
 * grid conversion, so they describe the same placement. Lengths are centimetres until that
 * conversion and millimetres after it.
 */
#include "segmentation/label_mask.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/frame_geometry.h"
#include "segmentation/label_mask_qform.h"
#include "segmentation/surface_measure_services.h"

namespace {

class header_bytes {
public:
    std::array<std::uint8_t, nifti_header_size> bytes{};

    void put_i16(std::size_t offset, long value) { put_le(offset, static_cast<std::uint16_t>(value), 2); }
    void put_i32(std::size_t offset, long value) { put_le(offset, static_cast<std::uint32_t>(value), 4); }
    void put_f32(std::size_t offset, double value)
    {
        const float f = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        put_le(offset, bits, 4);
    }
    // Copies no terminator; the zeroed bytes after the text end it, which after the three
    // characters at 344 supplies the fourth byte of the magic.
    void put_text(std::size_t offset, const char* text) { std::memcpy(&bytes[offset], text, std::strlen(text)); }

private:
    void put_le(std::size_t offset, std::uint32_t value, int size)
    {
        // Low byte first whatever the host's order: 348 is 0x15C and is stored as 5C 01 00 00.
        for (int i = 0; i < size; ++i)
            bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

// The first frame whose image corners lie more than a quarter voxel from where frame 0 moved
// by k steps puts them: the mask's voxels hold each frame's own section, which the file's
// regular grid must place.
std::optional<long> first_frame_off_grid(const label_mask_geometry& g, const mtx& first, const point3& step)
{
    const double w = g.width * g.xscale, h = g.height * g.yscale;
    const point3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
    // The tolerance follows the shortest voxel edge: pixels of 0.05 by 0.05 cm at 0.1 cm spacing
    // allow 0.25 * 0.05 = 0.0125 cm.
    const double allowed = 0.25 * std::min({g.xscale, g.yscale, g.spacing});
    for (long k = 2; k < g.frames; ++k) {
        const std::optional<mtx> frame = frame_image_to_world(static_cast<std::int32_t>(k));
        if (!frame)
            return k;
        for (const point3& corner : corners) {
            const point3 expected = point3_add(mtx_transform_point(first, corner), point3_scale(static_cast<double>(k), step));
            const point3 miss = point3_sub(mtx_transform_point(*frame, corner), expected);
            // Written as a negated <= so that a NaN distance also counts as off the grid.
            if (!(std::sqrt(point3_dot(miss, miss)) <= allowed))
                return k;
        }
    }
    return std::nullopt;
}

// The dim fields of the header are signed 16-bit, hence 32767; put_i16 would silently wrap
// anything larger.
constexpr long nifti_dimension_limit = std::numeric_limits<std::int16_t>::max();

// The geometry of a regular volume, or none with the reason logged.
std::optional<label_mask_geometry> mask_geometry(int object)
{
    label_mask_geometry g;
    g.width = res->buf_width->current_value();
    g.height = res->buf_height->current_value();
    g.frames = res->buf_frames->current_value();
    g.xscale = res->xscale->current_value();
    g.yscale = res->yscale->current_value();
    const std::optional<mtx> first = frame_image_to_world(0);
    const std::optional<mtx> second = frame_image_to_world(1);
    if (frame_buffer == nullptr || !first || !second) {
        wxLogWarning("A label mask needs volume data with positions for its first two frames; no mask was written.");
        return std::nullopt;
    }
    if (g.width < 1 || g.height < 1 || g.frames < 2 || g.width > nifti_dimension_limit ||
        g.height > nifti_dimension_limit || g.frames > nifti_dimension_limit) {
        wxLogWarning("A label mask of %ld x %ld x %ld voxels does not fit the NIfTI-1 format (at most %ld in each "
                     "direction); no mask was written.",
                     g.width, g.height, g.frames, nifti_dimension_limit);
        return std::nullopt;
    }
    // A pixel's value belongs to its centre, half a pixel in from its corner.
    const point3 centre{g.xscale / 2, g.yscale / 2, 0};
    const point3 o = mtx_transform_point(*first, centre);
    const point3 step = point3_sub(mtx_transform_point(*second, centre), o);
    g.origin[0] = o.x;
    g.origin[1] = o.y;
    g.origin[2] = o.z;
    g.spacing = std::sqrt(point3_dot(step, step));
    // Tested before the division by the spacing below; the negated form also stops a NaN.
    if (!(g.spacing > 0)) {
        wxLogWarning("The first two frames lie in one place; no label mask was written.");
        return std::nullopt;
    }
    // The first two rows of the transform's matrix are the world directions of image x and y; only
    // their direction is kept, as xscale and yscale carry the lengths.
    const point3 axes[3] = {point3_unit({first->m[0][0], first->m[0][1], first->m[0][2]}),
                            point3_unit({first->m[1][0], first->m[1][1], first->m[1][2]}),
                            point3_scale(1 / g.spacing, step)};
    for (int a = 0; a < 3; ++a) {
        g.axes[a][0] = axes[a].x;
        g.axes[a][1] = axes[a].y;
        g.axes[a][2] = axes[a].z;
    }
    if (const std::optional<long> off = first_frame_off_grid(g, *first, step)) {
        wxLogWarning("Frame %ld does not lie where frame 0 and the step to frame 1 put it: a label mask needs "
                     "parallel frames at one spacing (an imported volume, or a sweep at a steady pace along a "
                     "straight line); no mask was written.",
                     *off);
        return std::nullopt;
    }
    g.highest_label = object == -1 ? static_cast<int>(res->current_max_objects->current_value()) : object + 1;
    return g;
}

// Marks one object's covered pixels of one frame with its index + 1, over whatever the slice
// already holds. An object without a surface, or a missing coverage service, leaves the slice
// unchanged.
void paint_object(std::vector<std::uint8_t>& slice, const label_mask_geometry& g, int object, int frame)
{
    surface_interp* surface = res->surface(object)->current_value();
    const surface_measure_services& services = installed_surface_measure_services();
    if (surface == nullptr || !services.covered)
        return;
    const covered_rows rows = services.covered(surface, frame);
    const std::size_t row_count = std::min(rows.size(), static_cast<std::size_t>(g.height));
    for (std::size_t y = 0; y < row_count; ++y)
        for (const covered_run& run : rows[y]) {
            // Runs are inclusive at both ends and are clipped to the row: at width 100, -3 to 120
            // becomes 0 to 99, 100 bytes, while 105 to 110 becomes 105 to 99 and is skipped.
            const long first = std::max<long>(run.first, 0);
            const long last = std::min<long>(run.last, g.width - 1);
            if (first <= last)
                std::memset(&slice[y * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(first)],
                            object + 1, static_cast<std::size_t>(last - first + 1));
        }
}

bool write_all(gzFile file, const void* data, std::size_t size)
{
    // gzwrite returns the uncompressed bytes taken, 0 on error. The largest slice, 32767 * 32767 =
    // 1073676289 bytes, still fits an int, so the casts lose nothing.
    return gzwrite(file, data, static_cast<unsigned>(size)) == static_cast<int>(size);
}

bool write_mask(gzFile file, const label_mask_geometry& g, int object)
{
    if (!write_all(file, label_mask_header(g).data(), nifti_header_size))
        return false;
    std::vector<std::uint8_t> slice;
    try {
        slice.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    } catch (const std::bad_alloc&) {
        wxLogError("Not enough memory for one slice of the label mask.");
        return false;
    }
    const long count = std::min<long>(res->current_max_objects->current_value(), object_record_count - 1);
    for (long k = 0; k < g.frames; ++k) {
        std::fill(slice.begin(), slice.end(), 0);
        // Objects are painted in rising order, so where two overlap the higher number wins.
        for (int j = 0; j < count; ++j)
            if (object == -1 || object == j)
                paint_object(slice, g, j, static_cast<int>(k));
        if (!write_all(file, slice.data(), slice.size()))
            return false;
    }
    return true;
}

// The exact grid in RAS millimetres (the world's x and y turned round).
label_mask_grid grid_of(const label_mask_geometry& g)
{
    label_mask_grid grid;
    const double sizes[3] = {g.xscale, g.yscale, g.spacing};
    // Factors of 10 turn centimetres into millimetres and the minus signs reverse x and y: a 0.05
    // cm pixel along world +x becomes a step of -0.5 mm.
    const double ras[3] = {-10, -10, 10};
    const long counts[3] = {g.width, g.height, g.frames};
    for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t row = 0; row < 3; ++row)
            grid.steps[a][row] = ras[row] * sizes[a] * g.axes[a][row];
        grid.first_voxel[a] = ras[a] * g.origin[a];
        grid.counts[a] = counts[a];
    }
    return grid;
}

// Readers that place the mask by its qform put a slanted grid off: said when past half a voxel.
void warn_of_qform_miss(const label_mask_geometry& g)
{
    const label_mask_qform q = fit_label_mask_qform(grid_of(g));
    const double half_voxel = 0.5 * std::min({q.voxel_mm[0], q.voxel_mm[1], q.voxel_mm[2]});
    if (q.worst_miss_mm > half_voxel)
        wxLogWarning("The label mask's frames step at a slant that only its sform holds: readers that place it by "
                     "its qform (ITK's among them) will put voxels up to %.2f mm from their place.",
                     q.worst_miss_mm);
}

} // namespace

std::array<std::uint8_t, nifti_header_size> label_mask_header(const label_mask_geometry& g)
{
    header_bytes h;
    h.put_i32(0, 348);
    h.put_i32(32, 16384);
    h.bytes[38] = 'r';
    const long dims[8] = {3, g.width, g.height, g.frames, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i)
        h.put_i16(40 + 2 * i, dims[i]);
    // Intent 1002 marks the values as labels; datatype 2 with 8 bits per voxel is the unsigned
    // byte that write_mask emits.
    h.put_i16(68, 1002);
    h.put_i16(70, 2);
    h.put_i16(72, 8);
    const label_mask_grid grid = grid_of(g);
    const label_mask_qform q = fit_label_mask_qform(grid);
    const double pixdim[4] = {q.qfac, q.voxel_mm[0], q.voxel_mm[1], q.voxel_mm[2]};
    for (std::size_t i = 0; i < 4; ++i)
        h.put_f32(76 + 4 * i, pixdim[i]);
    // Voxel data begin at byte 352, right behind the header and its empty extension flag, so this
    // must equal nifti_header_size.
    h.put_f32(108, 352.0);
    h.put_f32(112, 1.0);
    h.bytes[123] = 2;
    h.put_f32(124, g.highest_label);
    h.put_text(148, "Label mask created with Quorvane");
    h.put_i16(252, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        h.put_f32(256 + 4 * i, q.quatern[i]);
        h.put_f32(268 + 4 * i, q.offset_mm[i]);
    }
    // The exact affine, row after row: voxel steps along frame 0's rows and columns and from
    // frame to frame, then the first voxel's centre.
    h.put_i16(254, 1);
    for (std::size_t row = 0; row < 3; ++row) {
        // The file stores the affine by rows while grid.steps is indexed by axis first, hence the
        // swapped indices; the fourth column starts 12 bytes into each 16-byte row.
        for (std::size_t a = 0; a < 3; ++a)
            h.put_f32(280 + 16 * row + 4 * a, grid.steps[a][row]);
        h.put_f32(280 + 16 * row + 12, grid.first_voxel[row]);
    }
    h.put_text(344, "n+1");
    return h.bytes;
}

bool save_surface_mask(const wxString& path, int object, bool compress)
{
    const std::optional<label_mask_geometry> geometry = mask_geometry(object);
    if (!geometry)
        return false;
    const wxString temporary = path + ".tmp";
    // The T mode makes zlib write the bytes straight through uncompressed, so both kinds of file
    // share the same write path.
    gzFile file = gzopen(temporary.fn_str(), compress ? "wb" : "wbT");
    if (file == nullptr) {
        wxLogError("Error opening surface mask file for writing.\n");
        return false;
    }
    const bool written = write_mask(file, *geometry, object);
    // Closed even when writing failed, so the handle is released; the close also flushes buffered
    // data, so its result can be the first sign of a full disk.
    const bool closed = gzclose(file) == Z_OK;
    // Only a complete, closed file is renamed over the target; after a failed write or close an
    // existing mask stays as it was and the temporary is removed.
    if (written && closed && wxRenameFile(temporary, path, true)) {
        warn_of_qform_miss(*geometry);
        return true;
    }
    wxLogError("Unable to write the label mask \"%s\"; the disk may be full.", path);
    wxRemoveFile(temporary);
    return false;
}
