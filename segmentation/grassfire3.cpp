/*
 * Keeps one label byte per voxel and rewrites those labels phase by phase until each slice can be
 * traced. segment3 turns a frame number into a stack of evenly spaced slices and calls run, which
 * grows the object, boxes it in, sorts its surroundings into outside and enclosed, drops thin
 * walls and hands each slice's contours to a callback. The phases share grid, extent and
 * cancelled, and their order matters: the floods read the object labels and the box, and ridge
 * removal expects only unlabelled and object voxels. Without a grid, run segments slice by slice
 * instead.
 */
#include "segmentation/grassfire3.h"

#include <wx/log.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/segmented_contours.h"

namespace {

// Apart from 0, the labels are single bits, so several can be tested with one mask.
constexpr std::uint8_t unlabelled = 0;
constexpr std::uint8_t queued = 1;
constexpr std::uint8_t object = 2;
// Added to a label rather than replacing it: 0 becomes 4 and 16 becomes 20, so the just_outside
// bit can still be read from a pocket member.
constexpr std::uint8_t pocket = 4;
// Shares the value 4 with pocket. That works because concavities() rewrites its pocket members
// before remove_ridges() starts to use kept.
constexpr std::uint8_t kept = 4;
constexpr std::uint8_t outside = 8;
constexpr std::uint8_t just_outside = 16;

// Progress texts are refreshed at most every 0.1 s.
constexpr std::uint64_t refresh_ticks = 1'000'000;

// Time in units of 100 ns. The two sources may count from different starting points, so only
// differences between readings of the same source mean anything.
std::uint64_t now_ticks()
{
    if (program_clock) {
        std::uint64_t t = 0;
        program_clock->hundred_ns_time(t);
        return t;
    }
    // Dividing by 100 gives 100 ns ticks where steady_clock counts nanoseconds.
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() / 100);
}

constexpr int in_plane[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

} // namespace

std::size_t default_voxel_grid_limit()
{
    // The page count is divided before it is multiplied, which keeps the product well below the
    // full memory size. If the system reports neither value, the limit is 1 GiB.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return std::size_t{1} << 30;
    return static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
}

grassfire3::grassfire3(const grassfire_settings& settings, segmentation_progress& reporter, std::size_t grid_limit)
    : gf(settings), progress(reporter), limit(grid_limit), w(settings.width), h(settings.height)
{
}

// z indexes images unchecked, so callers test the coordinates against the grid or the box first.
// The same holds for excluded().
bool grassfire3::in_range(int x, int y, int z) const
{
    return gf.is_in_range(images[z], static_cast<std::size_t>(y) * w + x);
}

bool grassfire3::excluded(int x, int y, int z) const
{
    return gf.is_excluded(images[z], static_cast<std::size_t>(y) * w + x);
}

// Looks at the six face neighbours. The box encloses the object voxels, so skipping positions
// beyond it loses none and also keeps the lookup inside the grid.
bool grassfire3::has_object_neighbour_in_box(int x, int y, int z) const
{
    static constexpr int around[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto& d : around) {
        const int nx = x + d[0], ny = y + d[1], nz = z + d[2];
        if (extent.contains(nx, ny, nz) && grid[index(nx, ny, nz)] == object)
            return true;
    }
    return false;
}

bool grassfire3::has_in_plane_neighbour_labelled(int x, int y, int z, std::uint8_t label) const
{
    for (const auto& d : in_plane) {
        const int nx = x + d[0], ny = y + d[1];
        if (extent.contains(nx, ny, z) && grid[index(nx, ny, z)] == label)
            return true;
    }
    return false;
}

bool grassfire3::due()
{
    const std::uint64_t t = now_ticks();
    // The subtraction is unsigned, so a clock that steps back gives a huge difference and counts
    // as due instead of silencing the progress display.
    if (t - last_refresh <= refresh_ticks)
        return false;
    last_refresh = t;
    return true;
}

// A cancel is latched: once progress has refused, every later call returns false, whatever
// progress answers then. This is how a cancel in one phase also skips the following ones.
bool grassfire3::pulse(const wxString& message)
{
    if (!progress.pulse(message))
        cancelled = true;
    return !cancelled;
}

// Returns false only after a cancel, not when a refresh is merely not due yet. The percentage
// relates to the whole grid, not to the box around the object.
bool grassfire3::pulse_when_due(const char* format, std::size_t count)
{
    if (!due())
        return !cancelled;
    const double total = static_cast<double>(m) * w * h;
    return pulse(wxString::Format(format, static_cast<double>(count) * 100.0 / total));
}

// Unusable input returns before progress.begin, so begin and end stay paired. Slices are delivered
// in ascending order, and a cancel during extraction or 2D segmentation ends the deliveries early.
void grassfire3::run(const std::vector<const std::uint8_t*>& slices, int seed_slice, int x, int y, int gap,
                     const deliver_fn& deliver)
{
    images = slices;
    m = static_cast<int>(slices.size());
    cancelled = false;
    if (m == 0 || w < 3 || h < 3 || seed_slice < 0 || seed_slice >= m || x < 0 || y < 0 || x >= w || y >= h ||
        std::find(images.begin(), images.end(), nullptr) != images.end())
        return;
    if (!in_range(x, y, seed_slice))
        return;
    const grassfire_settings& s = gf.settings();
    // With no connectivity, no gap and segment_all, no pixel depends on another slice, so the grid
    // can be spared.
    bool volume = s.connected || gap > 0 || s.type != segment_all;
    if (volume) {
        // One byte per voxel: 500 slices of 1000 x 800 pixels take 400,000,000 bytes. The cast
        // comes first so that the product is not computed in int.
        const std::size_t bytes = static_cast<std::size_t>(m) * w * h;
        bool allocated = bytes <= limit;
        if (allocated) {
            // The limit does not guarantee that the memory can be had, so a failed allocation
            // leads to the same 2D fallback as a grid over the limit.
            try {
                grid.assign(bytes, unlabelled);
            } catch (const std::bad_alloc&) {
                allocated = false;
            }
        }
        if (!allocated) {
            wxLogWarning("Unable to allocate enough memory for 3D segmentation.\n - switching to 2D segmentation "
                         "instead.\n\nYou could try increasing the frame gap.");
            volume = false;
        }
    }
    progress.begin(m);
    last_refresh = now_ticks();
    if (!volume) {
        segment_slices_in_2d(y, gap, deliver);
    } else {
        progress.pulse("Initialising object state");
        progress.pulse("Connected component analysis");
        voxel seed{x, y, seed_slice};
        bool found = true;
        // Without connectivity the click only has to be in range; growth starts at the first
        // in-range voxel in grid order. The clicked voxel passed that test above, so the search
        // ends there at the latest.
        if (!s.connected) {
            found = false;
            for (std::size_t k = 0; k < grid.size() && !found; ++k) {
                const int z = static_cast<int>(k / (static_cast<std::size_t>(w) * h));
                const std::size_t in_slice = k % (static_cast<std::size_t>(w) * h);
                if (gf.is_in_range(images[z], in_slice)) {
                    seed = {static_cast<int>(in_slice % w), static_cast<int>(in_slice / w), z};
                    found = true;
                }
            }
        }
        if (found)
            grow(seed, !s.connected, gap);
        // The failure mark only spares grow() from repeating a walk. The later phases test for
        // unlabelled, so a mark left behind would be neither free space nor object to them.
        if (s.ridges)
            std::replace(grid.begin(), grid.end(), grassfire::walk_failed, unlabelled);
        // Each phase begins with pulse(), so a cancel latched earlier passes over all three.
        // Extraction is entered either way and asks progress itself.
        if (pulse("Find extent of object"))
            find_extent();
        if (pulse("Topological analysis"))
            analyse_topology(gap);
        if (pulse("Removing redundant ridges"))
            remove_ridges(s.connected ? std::optional<voxel>(voxel{x, y, seed_slice}) : std::nullopt, gap);
        extract_slices(deliver);
    }
    progress.end();
    // clear() alone would keep the capacity; shrink_to_fit asks for the memory to be given back
    // while the segmenter lives on.
    grid.clear();
    grid.shrink_to_fit();
}

// Grows breadth first, one front at a time. A voxel is marked queued the moment it enters a front,
// so it cannot be entered twice, and becomes object once its neighbours have been looked at. On a
// cancel it returns with queued voxels still in the grid.
void grassfire3::grow(voxel seed, bool scanning, int gap)
{
    const bool ridges = gf.settings().ridges;
    // Everything before the seed can be skipped when scanning, because run() then chose the first
    // in-range voxel as the seed.
    std::size_t scan = index(seed.x, seed.y, seed.z) + 1;
    std::vector<voxel> current{seed}, next;
    at(seed.x, seed.y, seed.z) = queued;
    std::size_t count = 0;
    static constexpr int steps[10][3] = {{-1, 0, 0},  {1, 0, 0},  {0, -1, 0}, {0, 1, 0},  {0, 0, -1},
                                         {0, 0, 1},   {-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    // The first six steps are the face neighbours; the last four, used with ridges only, are the
    // diagonals within the slice.
    const int step_count = ridges ? 10 : 6;
    // Neighbours are found by their offsets in the grid and in the slice: the grow touches
    // every voxel of the object, and this loop is most of the segmentation's time.
    const std::ptrdiff_t slice_size = static_cast<std::ptrdiff_t>(w) * h;
    std::ptrdiff_t in_slice_offset[10], grid_offset[10];
    for (int k = 0; k < 10; ++k) {
        // With w = 100 and h = 50, step {1, -1, 0} gives -99 in both tables, while {0, 0, 1} gives
        // 0 in the slice and 5000 in the grid.
        in_slice_offset[k] = static_cast<std::ptrdiff_t>(steps[k][1]) * w + steps[k][0];
        grid_offset[k] = in_slice_offset[k] + steps[k][2] * slice_size;
    }
    while (!current.empty()) {
        for (const voxel v : current) {
            const std::ptrdiff_t here = static_cast<std::ptrdiff_t>(index(v.x, v.y, v.z));
            const std::ptrdiff_t here_in_slice = static_cast<std::ptrdiff_t>(v.y) * w + v.x;
            for (int k = 0; k < step_count; ++k) {
                const int nx = v.x + steps[k][0], ny = v.y + steps[k][1], nz = v.z + steps[k][2];
                // Must come before the offsets are used: from x = 0 a step to the left would
                // otherwise land on the last pixel of the row above.
                if (!in_grid(nx, ny, nz))
                    continue;
                std::uint8_t& label = grid[static_cast<std::size_t>(here + grid_offset[k])];
                if (label != unlabelled)
                    continue;
                const std::size_t pixel = static_cast<std::size_t>(here_in_slice + in_slice_offset[k]);
                if (gf.is_in_range(images[nz], pixel)) {
                    label = queued;
                    next.push_back({nx, ny, nz});
                } else if (!gf.is_excluded(images[nz], pixel)) {
                    visit({nx, ny, nz}, gap, next);
                }
            }
            grid[static_cast<std::size_t>(here)] = object;
        }
        count += current.size();
        if (!pulse_when_due("Connected component analysis: %.02f %% voxels in object", count))
            return;
        current.swap(next);
        next.clear();
        // Once a part is complete, the scan moves on to the next in-range voxel not yet reached
        // and grows from there. It never goes back, so all restarts together cost one pass over
        // the grid.
        if (current.empty() && scanning) {
            for (; scan < grid.size(); ++scan) {
                const int z = static_cast<int>(scan / (static_cast<std::size_t>(w) * h));
                const std::size_t in_slice = scan % (static_cast<std::size_t>(w) * h);
                if (grid[scan] == unlabelled && gf.is_in_range(images[z], in_slice)) {
                    grid[scan] = queued;
                    current.push_back({static_cast<int>(in_slice % w), static_cast<int>(in_slice / w), z});
                    ++scan;
                    break;
                }
            }
        }
    }
}

// Decides whether a voxel that is neither in range nor excluded joins the object. Expects v to be
// inside the grid and unlabelled; with no gap allowed it stays so.
void grassfire3::visit(voxel v, int gap, std::vector<voxel>& queue)
{
    if (gap <= 0)
        return;
    std::uint8_t* slice = grid.data() + index(0, 0, v.z);
    const std::uint8_t* image = images[v.z];
    if (!gf.settings().ridges) {
        // Holds when the voxel is enclosed from both adjacent slices: neither neighbour is
        // excluded, and each is in range or already labelled. If the one above is in range but the
        // one below is out of range and unlabelled, the answer is false, as it is in the first and
        // last slice.
        const auto across_slices = [&] {
            if (v.z == 0 || v.z == m - 1)
                return false;
            for (int z : {v.z + 1, v.z - 1})
                if (excluded(v.x, v.y, z) || (!in_range(v.x, v.y, z) && at(v.x, v.y, z) == unlabelled))
                    return false;
            return true;
        };
        if (gf.bridges_gap(image, slice, {v.x, v.y}, gap, across_slices)) {
            at(v.x, v.y, v.z) = queued;
            queue.push_back(v);
        }
        return;
    }
    const std::optional<ridge_path> walk = gf.ridge_walk(image, {v.x, v.y}, gap);
    if (!walk) {
        // grow() passes over labelled voxels, so the walk is not repeated from here when another
        // neighbour reaches this voxel. A later successful path may still overwrite the mark.
        at(v.x, v.y, v.z) = grassfire::walk_failed;
        return;
    }
    // Keeps labels already given by the growth, so a path crossing the object does not queue its
    // voxels again.
    const auto label = [&](pixel p, std::uint8_t value) {
        std::uint8_t& here = at(p.x, p.y, v.z);
        if (here != unlabelled && here != grassfire::walk_failed)
            return;
        here = value;
        if (value == queued)
            queue.push_back({p.x, p.y, v.z});
    };
    // Each path point also draws in its in-range neighbours of the adjacent slices.
    const auto reach_across = [&](pixel p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                for (int z : {v.z - 1, v.z + 1})
                    if (in_grid(p.x + dx, p.y + dy, z) && at(p.x + dx, p.y + dy, z) == unlabelled &&
                        in_range(p.x + dx, p.y + dy, z)) {
                        at(p.x + dx, p.y + dy, z) = queued;
                        queue.push_back({p.x + dx, p.y + dy, z});
                    }
    };
    label(walk->from, queued);
    for (std::size_t k = 0; k < walk->path.size(); ++k) {
        // Only the ends of a path grow on. Of four path points the first three become object
        // directly and the fourth is queued, so the bridge does not widen along its length.
        label(walk->path[k], k + 1 < walk->path.size() ? object : queued);
        reach_across(walk->path[k]);
    }
}

void grassfire3::find_extent()
{
    // Starts inverted, so the first object voxel sets all six sides; if x1 is still -1 afterwards,
    // there was none.
    box b{w, -1, h, -1, m, -1};
    for (int z = 0; z < m; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y, z) == object) {
                    b.x0 = std::min(b.x0, x);
                    b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y);
                    b.y1 = std::max(b.y1, y);
                    b.z0 = std::min(b.z0, z);
                    b.z1 = std::max(b.z1, z);
                }
    if (b.x1 < 0) {
        extent = {0, -1, 0, -1, 0, -1};
        return;
    }
    // Two voxels of margin let initial_outside() mark a ring even with a gap, when it stops one
    // voxel short of the object. An object at x = 5..9 gives 3..11; at the grid border the margin
    // is cut off.
    extent = {std::max(0, b.x0 - 2), std::min(w - 1, b.x1 + 2), std::max(0, b.y0 - 2),
              std::min(h - 1, b.y1 + 2), std::max(0, b.z0 - 2), std::min(m - 1, b.z1 + 2)};
}

// Each step needs the labels of the one before, and a cancel leaves them as they are, without
// relabelling. With gap 0 no just_outside voxels remain after the flood, so there are no pocket
// mouths to examine.
void grassfire3::analyse_topology(int gap)
{
    if (gf.settings().type == segment_all || extent.empty())
        return;
    if (!initial_outside(gap) || !outside_flood(gap))
        return;
    if (gap > 0 && !concavities())
        return;
    if (pulse("3D topological analysis: re-labelling voxels"))
        relabel();
}

// The floods spread within a slice, and across slices only through excluded voxels.
template <class Visit>
void grassfire3::flood_neighbours(voxel v, Visit&& visit) const
{
    for (const auto& d : in_plane)
        visit(v.x + d[0], v.y + d[1], v.z);
    if (excluded(v.x, v.y, v.z)) {
        visit(v.x, v.y, v.z - 1);
        visit(v.x, v.y, v.z + 1);
    }
}

bool grassfire3::initial_outside(int gap)
{
    const box& b = extent;
    // Runs a ray inwards from a side of the box until it meets the object. With an object at x =
    // 10..12 and a gap, the ray from x = 8 marks 8 and stops at 9, which touches the object; with
    // gap 0 it marks 9 as well.
    const auto mark = [&](int x, int y, int z, int dx, int dy) {
        for (; b.contains(x, y, z); x += dx, y += dy) {
            std::uint8_t& v = at(x, y, z);
            if (v == object || (gap > 0 && has_object_neighbour_in_box(x, y, z)))
                return;
            v = outside;
        }
    };
    for (int z = b.z0; z <= b.z1; ++z) {
        if (due() && !pulse("3D topological analysis: initial outside region"))
            return false;
        for (int y = b.y0; y <= b.y1; ++y) {
            mark(b.x0, y, z, 1, 0);
            mark(b.x1, y, z, -1, 0);
        }
        for (int x = b.x0; x <= b.x1; ++x) {
            mark(x, b.y0, z, 0, 1);
            mark(x, b.y1, z, 0, -1);
        }
    }
    return true;
}

// Spreads the outside from the rays into places they could not see. With a gap, voxels touching
// the object end the flood: in a channel two voxels wide both touch a wall, so it stops at the
// mouth, whereas the middle of a three-wide one lets it through if no object lies in the adjacent
// slices.
bool grassfire3::outside_flood(int gap)
{
    const box& b = extent;
    const auto labelled = [&](int x, int y, int z, std::uint8_t label) {
        return b.contains(x, y, z) && at(x, y, z) == label;
    };
    std::size_t count = 0;
    std::vector<voxel> current, next;
    for (int z = b.z0; z <= b.z1; ++z)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                if (at(x, y, z) != unlabelled)
                    continue;
                bool starts = has_in_plane_neighbour_labelled(x, y, z, outside);
                // An excluded voxel may also take the outside label from the slice before or
                // after, in keeping with flood_neighbours().
                if (!starts && excluded(x, y, z))
                    starts = labelled(x, y, z - 1, outside) || labelled(x, y, z + 1, outside);
                if (!starts)
                    continue;
                at(x, y, z) = just_outside;
                current.assign(1, voxel{x, y, z});
                while (!current.empty()) {
                    for (const voxel v : current) {
                        if (gap > 0 && has_object_neighbour_in_box(v.x, v.y, v.z))
                            continue;  // just outside: stays 16, not expanded
                        const auto enqueue = [&](int nx, int ny, int nz) {
                            if (labelled(nx, ny, nz, unlabelled)) {
                                // Labelled on entry, so a voxel cannot be queued twice. Those that
                                // turn out not to touch the object, or all of them with gap 0,
                                // become outside when their turn comes.
                                at(nx, ny, nz) = just_outside;
                                next.push_back({nx, ny, nz});
                            }
                        };
                        flood_neighbours(v, enqueue);
                        at(v.x, v.y, v.z) = outside;
                    }
                    count += next.size();
                    if (!pulse_when_due("3D topological analysis: %.02f %% voxels just outside", count))
                        return false;
                    current.swap(next);
                    next.clear();
                }
            }
    return true;
}

// Examines the regions the outside flood could not enter. Each is flooded from its mouth and then
// counted either as part of the outside or as enclosed.
bool grassfire3::concavities()
{
    const box& b = extent;
    std::size_t count = 0;
    std::vector<voxel> members, current, next;
    for (int z = b.z0; z <= b.z1; ++z)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                if (at(x, y, z) != unlabelled)
                    continue;
                if (!has_in_plane_neighbour_labelled(x, y, z, just_outside))
                    continue;
                std::size_t inner = 0, mouth = 0;
                members.assign(1, voxel{x, y, z});
                at(x, y, z) += pocket;
                current.assign(1, voxel{x, y, z});
                while (!current.empty()) {
                    for (const voxel v : current) {
                        // Mouth voxels are counted but not expanded, which keeps the pocket from
                        // leaking along the skin of just_outside voxels around the object.
                        if (at(v.x, v.y, v.z) & just_outside) {
                            ++mouth;
                            continue;
                        }
                        ++inner;
                        const auto enqueue = [&](int nx, int ny, int nz) {
                            // The mask lets through unlabelled and plain just_outside voxels.
                            // Members already carry the pocket bit and are refused, so it is added
                            // once only.
                            if (b.contains(nx, ny, nz) && (at(nx, ny, nz) & (object | pocket | outside)) == 0) {
                                at(nx, ny, nz) += pocket;
                                members.push_back({nx, ny, nz});
                                next.push_back({nx, ny, nz});
                            }
                        };
                        flood_neighbours(v, enqueue);
                    }
                    count += next.size();
                    if (!pulse_when_due("3D topological analysis: %.02f %% voxels in concavities", count))
                        return false;
                    current.swap(next);
                    next.clear();
                }
                // A pocket with a wide mouth for its size is a concavity of the outside.
                const bool concavity = inner <= 10 * mouth * mouth;
                for (const voxel v : members) {
                    std::uint8_t& label = at(v.x, v.y, v.z);
                    // Mouth voxels become outside in either case. An enclosed pocket thus has no
                    // just_outside neighbour left and is not flooded again when the scan meets its
                    // other voxels.
                    label = (concavity || (label & just_outside)) ? outside : unlabelled;
                }
            }
    return true;
}

// Reduces the labels to unlabelled and object. For segment_body, 0 and 2 become object while 8 and
// 16 are cleared, which fills enclosed holes. Otherwise 2, 8 and 16 become object and only the
// enclosed 0 remains.
void grassfire3::relabel()
{
    const box& b = extent;
    const bool body = gf.settings().type == segment_body;
    // Whole slices are covered, not just the box, but only those within its z range; slices beyond
    // it keep their labels.
    for (int z = b.z0; z <= b.z1; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t& v = at(x, y, z);
                if (!b.contains(x, y, z)) {
                    if (!body)
                        v = object;  // only the holes stay outside the object label
                    continue;
                }
                if (body)
                    v = (v == unlabelled || v == object) ? object : unlabelled;
                else if (v & (outside | just_outside))
                    v = object;
            }
}

// Removes walls one voxel thick left by bridging, then drops what this cut off from the click. A
// seed is passed only when the object has to be connected.
void grassfire3::remove_ridges(std::optional<voxel> seed, int gap)
{
    const grassfire_settings& s = gf.settings();
    if (!s.ridges || gap == 0 || s.type == segment_all || extent.empty())
        return;
    const box& b = extent;
    bool cleared = false;
    // Stays one voxel inside the box so that all six neighbours can be read without a bounds
    // check.
    for (int z = b.z0 + 1; z < b.z1; ++z)
        for (int y = b.y0 + 1; y < b.y1; ++y)
            for (int x = b.x0 + 1; x < b.x1; ++x) {
                if (at(x, y, z) != object)
                    continue;
                if (at(x, y, z - 1) != unlabelled || at(x, y, z + 1) != unlabelled)
                    continue;
                // Both adjacent slices are free at this point, so being thin in one further
                // direction is enough.
                const bool thin_in_x = at(x - 1, y, z) == unlabelled && at(x + 1, y, z) == unlabelled;
                const bool thin_in_y = at(x, y - 1, z) == unlabelled && at(x, y + 1, z) == unlabelled;
                if (!thin_in_x && !thin_in_y)
                    continue;
                // Only voxels of the doubtful kind go: for segment_hole those not excluded,
                // otherwise those not in range.
                const bool wall = s.type == segment_hole ? !excluded(x, y, z) : !in_range(x, y, z);
                if (wall)
                    at(x, y, z) = just_outside;
            }
    // Clearing waits for a second pass. Until then a marked voxel still counts as labelled for its
    // neighbours, so the result does not depend on the scan order.
    for (int z = b.z0; z <= b.z1; ++z)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                if (at(x, y, z) == just_outside) {
                    at(x, y, z) = unlabelled;
                    cleared = true;
                }
    // If nothing was cleared, no connection was broken and the flood can be spared.
    if (!cleared || !seed)
        return;
    // Only the part holding the clicked voxel stays.
    std::vector<voxel> current, next;
    // If the clicked voxel is no longer object, the queue stays empty and the last pass clears
    // every object voxel in the box.
    if (b.contains(seed->x, seed->y, seed->z) && at(seed->x, seed->y, seed->z) == object) {
        at(seed->x, seed->y, seed->z) = just_outside;
        current.push_back(*seed);
    }
    static constexpr int around[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    while (!current.empty()) {
        for (const voxel v : current) {
            for (const auto& d : around) {
                const int nx = v.x + d[0], ny = v.y + d[1], nz = v.z + d[2];
                if (b.contains(nx, ny, nz) && at(nx, ny, nz) == object) {
                    // just_outside is free again after the clearing pass and serves here as the
                    // queued mark; kept marks the finished voxels.
                    at(nx, ny, nz) = just_outside;
                    next.push_back({nx, ny, nz});
                }
            }
            at(v.x, v.y, v.z) = kept;
        }
        current.swap(next);
        next.clear();
    }
    for (int z = b.z0; z <= b.z1; ++z)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                std::uint8_t& v = at(x, y, z);
                if (v == kept)
                    v = object;
                else if (v == object)
                    v = unlabelled;
            }
}

void grassfire3::extract_slices(const deliver_fn& deliver)
{
    frame_contours found;
    for (int j = 0; j < m; ++j) {
        // Progress is asked only when a refresh is due, so a cancel may take effect a few slices
        // late.
        if (due() && !progress.update(j, wxString::Format("Extracting contours: frame %lli of %lli",
                                                           static_cast<long long>(j), static_cast<long long>(m)))) {
            cancelled = true;
            return;
        }
        // One result object serves all slices, so the previous slice's contours must go before the
        // next are traced.
        found.contours.clear();
        gf.extract_contours(images[j], grid.data() + index(0, 0, j), found);
        deliver(j, found);
    }
}

void grassfire3::segment_slices_in_2d(int y, int gap, const deliver_fn& deliver)
{
    for (int j = 0; j < m; ++j) {
        if (due() && !progress.update(j, wxString::Format("2D segmentation: frame %lli of %lli",
                                                           static_cast<long long>(j), static_cast<long long>(m))))
            return;
        // The column is passed as -1 and only the clicked row is handed on, the same for every
        // slice.
        frame_contours found = gf.segment(images[j], -1, y, gap);
        deliver(j, found);
    }
}

void segment3(std::int32_t frame, int x, int y, int gap, double simplify, const pixel_class_table& classes,
              segmentation_progress& progress, std::size_t grid_limit)
{
    const std::int32_t n = static_cast<std::int32_t>(res->segment_frame->current_value());
    const std::int32_t frames = static_cast<std::int32_t>(res->buf_frames->current_value());
    if (n < 1 || frame < 0 || frame >= frames || frame_buffer == nullptr)
        return;
    // Slice j stands for frame phase + j * n. With 100 frames, n = 10 and frame 37, the phase is
    // 7, the clicked slice 3 and the count 92 / 10 + 1 = 10, covering frames 7 to 97.
    const std::int32_t phase = frame % n;
    const int seed_slice = static_cast<int>(frame / n);
    const std::int32_t count = (frames - phase - 1) / n + 1;
    // The frame buffer keeps the images alive for the call.
    std::vector<const std::uint8_t*> slices;
    slices.reserve(static_cast<std::size_t>(count));
    for (std::int32_t j = 0; j < count; ++j) {
        const image_handle handle = frame_buffer->imagecp(phase + j * n);
        // A missing image is stored as null to keep the numbering intact; a single one then stops
        // the whole segmentation with a warning.
        slices.push_back(handle ? handle.image() : nullptr);
    }
    if (std::find(slices.begin(), slices.end(), nullptr) != slices.end()) {
        wxLogWarning("Frame images are missing: the frames cannot be segmented.");
        return;
    }
    const int object_index = static_cast<int>(res->current_object->current_value());
    grassfire3 segmenter(grassfire_settings::from_resources(classes), progress, grid_limit);
    // Slice numbers are turned back into frame numbers here. The object index was read before the
    // run, so all contours go to the same object.
    segmenter.run(slices, seed_slice, x, y, gap, [&](int slice, frame_contours& found) {
        add_segmented_contours(object_index, phase + slice * n, found, simplify);
    });
}
