#pragma once
// Grassfire segmentation of every N-th frame as one volume: the object is grown in three
// dimensions from one click, gaps are bridged within and between frames, outside,
// concavities and enclosed holes are told apart in three dimensions, one-voxel walls are
// removed, and each frame's slice is traced into contours.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "segmentation/grassfire.h"
#include "segmentation/huge_page_allocator.h"
#include "segmentation/segmentation_progress.h"

// A quarter of the physical memory: a larger voxel grid would only be promised by the
// system, not delivered, and the machine would swap or kill the program.
std::size_t default_voxel_grid_limit();

class grassfire3 {
public:
    // Receives the contours traced in one slice.
    using deliver_fn = std::function<void(int slice, frame_contours& found)>;

    grassfire3(const grassfire_settings& settings, segmentation_progress& progress, std::size_t grid_limit);

    // Segments the slices (frame images of the settings' size) from pixel (x, y) of slice
    // `seed_slice`; nothing happens when that pixel is not in range. Falls back to
    // segmenting slice by slice when the voxel grid is too large.
    void run(const std::vector<const std::uint8_t*>& slices, int seed_slice, int x, int y, int gap,
             const deliver_fn& deliver);

private:
    struct voxel {
        int x, y, z;
    };
    struct box {
        int x0, x1, y0, y1, z0, z1;
        bool contains(int x, int y, int z) const
        {
            return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
        }
        bool empty() const { return x0 > x1; }
    };

    std::size_t index(int x, int y, int z) const
    {
        return (static_cast<std::size_t>(z) * h + y) * w + x;
    }
    std::uint8_t& at(int x, int y, int z) { return grid[index(x, y, z)]; }
    bool in_grid(int x, int y, int z) const { return x >= 0 && y >= 0 && z >= 0 && x < w && y < h && z < m; }
    bool in_range(int x, int y, int z) const;
    bool excluded(int x, int y, int z) const;
    bool has_object_neighbour_in_box(int x, int y, int z) const;
    bool has_in_plane_neighbour_labelled(int x, int y, int z, std::uint8_t label) const;
    template <class Visit>
    void flood_neighbours(voxel v, Visit&& visit) const;

    bool due();
    bool pulse(const wxString& message);
    bool pulse_when_due(const char* format, std::size_t count);

    void grow(voxel seed, bool scanning, int gap);
    void visit(voxel v, int gap, std::vector<voxel>& queue);
    void find_extent();
    void analyse_topology(int gap);
    bool initial_outside(int gap);
    bool outside_flood(int gap);
    bool concavities();
    void relabel();
    void remove_ridges(std::optional<voxel> seed, int gap);
    void extract_slices(const deliver_fn& deliver);
    void segment_slices_in_2d(int y, int gap, const deliver_fn& deliver);

    grassfire gf;
    segmentation_progress& progress;
    std::size_t limit;
    int w;
    int h;
    int m = 0;
    std::vector<const std::uint8_t*> images;
    std::vector<std::uint8_t, huge_page_allocator<std::uint8_t>> grid;
    box extent{0, -1, 0, -1, 0, -1};
    std::uint64_t last_refresh = 0;
    bool cancelled = false;
};

// The review view's 3-D click: frame `frame` and every RES_SEGMENT_FRAME-th frame from it
// in both directions are segmented as one volume, and the contours go to the current object.
void segment3(std::int32_t frame, int x, int y, int gap, double simplify, const pixel_class_table& classes,
              segmentation_progress& progress, std::size_t grid_limit = default_voxel_grid_limit());
