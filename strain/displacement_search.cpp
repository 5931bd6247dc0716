/*
 * Answers displacement searches by handing them to the block matcher and the region resampler,
 * converting regions from a start and a size to 16-bit start and end corners on the way. A single
 * search object sits in a function-local slot, from which callers get a reference and in which
 * another search can be put.
 */
#include "strain/displacement_search.h"

#include "strain/block_matching.h"
#include "strain/grid_resampling.h"

#include <algorithm>
#include <limits>

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536 and
// could put a region's end before its start.
std::int16_t coordinate(long v)
{
    return static_cast<std::int16_t>(
        std::clamp<long>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// The end corner is start plus size, one past the last sample: start 10 with 20 samples ends at
// 30.
srect rect_of(const image_rect& r)
{
    return {coordinate(r.first_sample), coordinate(r.first_vector), coordinate(long(r.first_sample) + r.samples),
            coordinate(long(r.first_vector) + r.vectors)};
}

sbox box_of(const volume_box& b)
{
    return {coordinate(b.first_sample),           coordinate(b.first_vector),
            coordinate(b.first_frame),            coordinate(long(b.first_sample) + b.samples),
            coordinate(long(b.first_vector) + b.vectors), coordinate(long(b.first_frame) + b.frames)};
}

// `axes` must be given by the caller, and may not exceed the length of the request's arrays; with
// two axes the third entries stay as grid_match_settings constructs them.
template <int axes, typename request>
grid_match_settings settings_of(const request& r)
{
    grid_match_settings s;
    for (int a = 0; a < axes; ++a) {
        s.seed_block[a] = r.initial_block[a];
        s.seed_range[a] = r.initial_range[a];
        s.seed_step[a] = r.initial_step[a];
        s.growth_block[a] = r.growing_block[a];
        s.growth_range[a] = r.growing_range[a];
        s.growth_step[a] = r.growing_step[a];
        s.nodes[a] = r.grid[a];
    }
    return s;
}

// Moves the vectors out, so `matches` is spent afterwards. It is called only after a successful
// match; on failure the caller's result is left untouched.
template <typename result>
void take(grid_match_result& matches, result& out)
{
    out.positions = std::move(matches.centres);
    out.offsets = std::move(matches.displacements);
    out.scores = std::move(matches.scores);
}

class block_matching_search : public displacement_search {
public:
    bool block_match_2d(const block_match_2d_request& r, block_match_2d_result& out) override
    {
        grid_match_result matches;
        // The leading `::` picks the free function; without it the name would find this member,
        // which takes other arguments.
        if (!::block_match_2d(r.image_a, r.samples_a, r.vectors_a, rect_of(r.rect_a), r.image_b, r.samples_b,
                              r.vectors_b, rect_of(r.rect_b), settings_of<2>(r), matches))
            return false;
        take(matches, out);
        return true;
    }
    bool block_match_3d(const block_match_3d_request& r, block_match_3d_result& out) override
    {
        grid_match_result matches;
        if (!::block_match_3d(r.volume_a, r.samples_a, r.vectors_a, r.frames_a, box_of(r.box_a), r.volume_b,
                              r.samples_b, r.vectors_b, r.frames_b, box_of(r.box_b), settings_of<3>(r), matches))
            return false;
        take(matches, out);
        return true;
    }
    bool estimate_displacement_2d(const float* coarse, int coarse_samples, int coarse_vectors, image_rect coarse_rect,
                                  float* output, int output_samples, int output_vectors,
                                  image_rect output_rect) override
    {
        resample_region_2d(coarse, coarse_samples, coarse_vectors, rect_of(coarse_rect), output, output_samples,
                           output_vectors, rect_of(output_rect));
        return true;
    }
    bool estimate_displacement_3d(const float* coarse, const int coarse_size[3], volume_box coarse_box, float* output,
                                  const int output_size[3], volume_box output_box) override
    {
        resample_region_3d(coarse, coarse_size[0], coarse_size[1], coarse_size[2], box_of(coarse_box), output,
                           output_size[0], output_size[1], output_size[2], box_of(output_box));
        return true;
    }
};

std::unique_ptr<displacement_search>& slot()
{
    // Built on first use, so it is ready even for a caller running during static initialisation.
    static std::unique_ptr<displacement_search> search = std::make_unique<block_matching_search>();
    return search;
}

}  // namespace

// The reference is good only until the next installation, which destroys the search it refers to.
displacement_search& installed_displacement_search()
{
    return *slot();
}

void install_displacement_search(std::unique_ptr<displacement_search> search)
{
    // Null is replaced here, so the slot is never empty and can be dereferenced without a test.
    slot() = search ? std::move(search) : std::make_unique<block_matching_search>();
}
