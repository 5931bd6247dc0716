/*
 * Tracks how blocks of one image or volume moved in a second one, on a regular grid of nodes. A
 * few seed nodes are searched over a wide range, and their displacements then spread to neighbours
 * through a queue ordered by score, each node refining what it inherited with a small search.
 * Every node carries the label of the seed its result came from; seeds that won too few nodes are
 * voted weak, and a second growth from the strong seeds replaces their nodes' results. The 2D
 * entry point runs the same code on volumes one sample deep.
 */
#include "strain/block_matching.h"

#include "strain/block_search.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace {

// A queued node holds an inherited or seeded result that a better neighbour may still replace; a
// done node is settled for the current growth.
enum visit : std::uint8_t { unvisited, queued, done };

// Highest score first; equal scores in the order they were queued.
struct queue_entry {
    // The score at the time of queuing: a better result handed over later changes the node but not
    // its place in the queue.
    double score;
    long order;
    int node;
    // The priority queue serves its largest entry first, so on equal scores the later order number
    // has to compare as smaller.
    bool operator<(const queue_entry& o) const { return score != o.score ? score < o.score : order > o.order; }
};

class grid_matcher {
public:
    grid_matcher(const float_volume& first, const int_box& r1, const float_volume& second, const int_box& r2,
                 const grid_match_settings& s, int axes)
        : first_(first), second_(second), r1_(r1), r2_(r2), s_(clamped(s, r1)), axes_(axes)
    {
        nodes_ = s_.nodes[0] * s_.nodes[1] * s_.nodes[2];
        for (int a = 0; a < 3; ++a)
            place_nodes(a);
        centre_.assign(3 * static_cast<std::size_t>(nodes_), 0);
        displacement_.assign(3 * static_cast<std::size_t>(nodes_), 0);
        score_.assign(nodes_, 0.0);
        state_.assign(nodes_, unvisited);
        label_.assign(nodes_, 0);
        weak_.assign(nodes_, false);
    }

    // The order matters: the vote counts labels left by the first growth, and it resets the states
    // and refills the queue for the second.
    void run(grid_match_result& result)
    {
        match_seeds();
        grow(false);
        vote();
        grow(true);
        write(result);
    }

private:
    // Brings the settings into usable ranges. The first region must not be empty, since an extent
    // of 0 would put the upper limit of the clamp below its lower one.
    static grid_match_settings clamped(grid_match_settings s, const int_box& r)
    {
        for (int a = 0; a < 3; ++a) {
            const int extent = r.extent(a);
            for (int* v : {&s.seed_block[a], &s.growth_block[a], &s.nodes[a]})
                *v = std::clamp(*v, 1, extent);
            for (int* v : {&s.seed_range[a], &s.growth_range[a]})
                *v = std::max(*v, 0);
            for (int* v : {&s.seed_step[a], &s.growth_step[a]})
                *v = std::max(*v, 1);
        }
        return s;
    }

    // Margins of (W - N) / 2N at both ends, nodes spread evenly between them.
    void place_nodes(int a)
    {
        const int n = s_.nodes[a], extent = r1_.extent(a);
        // For 100 samples and 10 nodes the margin is 90 / 20 = 4 and the spacing 82 / 9 + 1, about
        // 10.1, so the nodes run from 4 to 95, leaving 4 samples free at either end.
        const int margin = (extent - n) / (2 * n);
        const float spacing = static_cast<float>(extent - 2 * margin - n) / static_cast<float>(std::max(n - 1, 1)) + 1;
        position_[a].resize(n);
        for (int i = 0; i < n; ++i)
            position_[a][i] = r1_.lo[a] + margin + static_cast<int>(std::floor(static_cast<float>(i) * spacing + 0.5f));
        // Places about three seeds along an axis: 10 nodes give a first seed at 1 and a spacing of
        // 4, hence seeds at 1, 5 and 9. The first seed is always inside the grid, so there is at
        // least one.
        seed_first_[a] = static_cast<int>((n - 3) / 6.0 + 0.5);
        seed_spacing_[a] = std::max(1, n / 2 - seed_first_[a]);
    }

    // Node numbers run fastest along x, then y, then z; the function below is the inverse and has
    // to change with it.
    int index(const int ijk[3]) const { return (ijk[2] * s_.nodes[1] + ijk[1]) * s_.nodes[0] + ijk[0]; }
    void coordinates(int node, int ijk[3]) const
    {
        ijk[0] = node % s_.nodes[0];
        ijk[1] = node / s_.nodes[0] % s_.nodes[1];
        ijk[2] = node / (s_.nodes[0] * s_.nodes[1]);
    }

    // A block of the given size whose corner lies half a size before the node.
    int_box block_at(const int ijk[3], const int size[3]) const
    {
        int_box b;
        for (int a = 0; a < 3; ++a) {
            // A size of 5 around position 20 gives 18 to 23; nothing is clipped here, so callers
            // must do that.
            b.lo[a] = position_[a][ijk[a]] - size[a] / 2;
            b.hi[a] = b.lo[a] + size[a];
        }
        return b;
    }

    // Stores the best match as the shift between the two block corners. When the search fails, the
    // node keeps the displacement and score it had.
    bool search(const int_box& search_box, const int_box& block, const int step[3], int node)
    {
        int best[3];
        double score = 0;
        if (!search_block(second_, search_box, first_, block, step, best, score))
            return false;
        for (int a = 0; a < 3; ++a)
            displacement_[3 * node + a] = best[a] - block.lo[a];
        score_[node] = score;
        return true;
    }

    void push(int node) { queue_.push({score_[node], order_++, node}); }

    void match_seeds()
    {
        int ijk[3];
        int k = 0;
        for (ijk[2] = seed_first_[2]; ijk[2] < s_.nodes[2]; ijk[2] += seed_spacing_[2])
            for (ijk[1] = seed_first_[1]; ijk[1] < s_.nodes[1]; ijk[1] += seed_spacing_[1])
                for (ijk[0] = seed_first_[0]; ijk[0] < s_.nodes[0]; ijk[0] += seed_spacing_[0])
                    match_seed(ijk, k++);
    }

    // Seeds further along x search further: a third of the range per seed column.
    void match_seed(const int ijk[3], int k)
    {
        const int node = index(ijk);
        // Recorded before the search, so that failed seeds count too and label k + 1 always refers
        // to entry k.
        seeds_.push_back(node);
        // A seed range of 12 becomes 4, 8 and 12 for the first three seed columns.
        const int factor = (ijk[0] - seed_first_[0]) / seed_spacing_[0] + 1;
        int range[3], offset[3];
        for (int a = 0; a < 3; ++a) {
            range[a] = static_cast<int>(std::floor(factor * s_.seed_range[a] / 3.0 + 0.5));
            // Aligns the corners of the two regions, so displacements are searched around the same
            // relative place.
            offset[a] = r2_.lo[a] - r1_.lo[a];
        }
        const int_box block = block_at(ijk, s_.seed_block);
        const int_box search_box = block.moved(offset).widened(range).clipped_to(r2_);
        const int_box clipped = block.clipped_to(r1_);
        // A seed that does not fit or finds no match stays unvisited, and growth from another seed
        // can still reach it.
        if (!clipped.fits_in(search_box) || !search(search_box, clipped, s_.seed_step, node))
            return;
        label_[node] = k + 1;
        state_[node] = queued;
        push(node);
    }

    // The node's growth block, predicted in the second image by its displacement and searched
    // around that.
    void match_node(int node, bool set_centre)
    {
        int ijk[3];
        coordinates(node, ijk);
        const int_box block = block_at(ijk, s_.growth_block);
        // Set in the first growth only, and from the unclipped block, so centres stay on the
        // regular grid whatever the clipping does.
        if (set_centre)
            for (int a = 0; a < 3; ++a)
                centre_[3 * node + a] = (block.lo[a] + block.hi[a]) / 2;
        const int* d = &displacement_[3 * node];
        const int_box prediction = block.moved(d).clipped_to(r2_);
        const int_box search_box = prediction.widened(s_.growth_range).clipped_to(r2_);
        // Moves the clipped prediction back, so the block loses the same part in both images:
        // block 10 to 20 with displacement 5 and a region ending at 22 predicts 15 to 22 and
        // matches 10 to 17.
        const int_box to_match = prediction.moved(d, -1).clipped_to(r1_);
        // Otherwise the node keeps the displacement and score handed to it.
        if (!to_match.empty() && to_match.fits_in(search_box))
            search(search_box, to_match, s_.growth_step, node);
    }

    // The label travels with the result, so the vote credits the seed that the displacement really
    // came from.
    void hand_over(int from, int to)
    {
        std::copy_n(&displacement_[3 * from], 3, &displacement_[3 * to]);
        score_[to] = score_[from];
        label_[to] = label_[from];
    }

    // First growth: every node rematched from its best neighbour. Second growth (after the
    // vote): only weak nodes are rematched or take a neighbour's result.
    void grow(bool weak_only)
    {
        while (!queue_.empty()) {
            const int node = queue_.top().node;
            queue_.pop();
            if (!weak_only || weak_[node])
                match_node(node, !weak_only);
            // Settled before its neighbours are visited, so none of them can change it again in
            // this growth.
            state_[node] = done;
            int ijk[3];
            coordinates(node, ijk);
            for (int a = 0; a < 3; ++a)
                for (int side : {-1, 1}) {
                    int n[3] = {ijk[0], ijk[1], ijk[2]};
                    n[a] += side;
                    if (n[a] >= 0 && n[a] < s_.nodes[a])
                        visit_neighbour(node, index(n), weak_only);
                }
        }
    }

    void visit_neighbour(int node, int neighbour, bool weak_only)
    {
        // In the second growth strong nodes keep their own results but are still queued, so the
        // growth passes through them to weak ones.
        const bool may_take = !weak_only || weak_[neighbour];
        if (state_[neighbour] == unvisited) {
            if (may_take)
                hand_over(node, neighbour);
            state_[neighbour] = queued;
            push(neighbour);
        } else if (state_[neighbour] == queued && may_take && score_[neighbour] < score_[node]) {
            hand_over(node, neighbour);
        }
    }

    // Nodes whose seed won no more than its share less one are weak; the strong seeds start
    // the second growth.
    void vote()
    {
        std::vector<long> count(seeds_.size(), 0);
        for (int label : label_)
            if (label > 0)
                ++count[label - 1];
        // With 100 nodes and 9 seeds the threshold is 11 - 1 = 10, so a seed needs at least 11
        // nodes to count as strong. There are never more seeds than nodes, so it cannot drop below
        // 0.
        const long threshold = static_cast<long>(nodes_) / static_cast<long>(seeds_.size()) - 1;
        for (int n = 0; n < nodes_; ++n)
            weak_[n] = label_[n] > 0 && count[label_[n] - 1] <= threshold;
        // The first growth left its nodes done; without this reset the second one would not get
        // past its seeds.
        std::fill(state_.begin(), state_.end(), unvisited);
        for (std::size_t k = 0; k < seeds_.size(); ++k)
            if (count[k] > threshold) {
                state_[seeds_[k]] = queued;
                push(seeds_[k]);
            }
    }

    void write(grid_match_result& result) const
    {
        // The matcher works with three values per node throughout; a 2D result leaves out the
        // third. If no seed matched, all values stay zero.
        result.centres.assign(static_cast<std::size_t>(axes_) * nodes_, 0);
        result.displacements.assign(static_cast<std::size_t>(axes_) * nodes_, 0);
        result.scores = score_;
        for (int n = 0; n < nodes_; ++n)
            for (int a = 0; a < axes_; ++a) {
                // Results are narrowed to 16 bits, so coordinates and displacements have to fit
                // that range.
                result.centres[axes_ * n + a] = static_cast<std::int16_t>(centre_[3 * n + a]);
                result.displacements[axes_ * n + a] = static_cast<std::int16_t>(displacement_[3 * n + a]);
            }
    }

    const float_volume first_, second_;
    const int_box r1_, r2_;
    const grid_match_settings s_;
    const int axes_;
    int nodes_ = 0;
    // Per axis, the image coordinate of each grid index.
    std::vector<int> position_[3];
    int seed_first_[3] = {0, 0, 0}, seed_spacing_[3] = {1, 1, 1};
    std::vector<int> centre_, displacement_, seeds_;
    std::vector<double> score_;
    std::vector<std::uint8_t> state_;
    std::vector<int> label_;
    std::vector<bool> weak_;
    std::priority_queue<queue_entry> queue_;
    long order_ = 0;
};

}  // namespace

bool block_match_2d(const float* first, int width, int height, srect first_region, const float* second,
                    int second_width, int second_height, srect second_region, const grid_match_settings& settings,
                    grid_match_result& result)
{
    const float_volume a{first, {width, height, 1}}, b{second, {second_width, second_height, 1}};
    const int_box r1 = int_box::of(first_region).clipped_to(a.bounds());
    const int_box r2 = int_box::of(second_region).clipped_to(b.bounds());
    // The 2D form needs both regions to be equally large after clipping; on failure the result is
    // left as it was.
    if (r1.empty() || r2.extent(0) != r1.extent(0) || r2.extent(1) != r1.extent(1))
        return false;
    grid_match_settings flat = settings;
    // There is only one slice, so no search along the third axis.
    flat.seed_range[2] = flat.growth_range[2] = 0;
    grid_matcher(a, r1, b, r2, flat, 2).run(result);
    return true;
}

bool block_match_3d(const float* first, int width, int height, int depth, sbox first_region, const float* second,
                    int second_width, int second_height, int second_depth, sbox second_region,
                    const grid_match_settings& settings, grid_match_result& result)
{
    const float_volume a{first, {width, height, depth}}, b{second, {second_width, second_height, second_depth}};
    const int_box r1 = int_box::of(first_region).clipped_to(a.bounds());
    const int_box r2 = int_box::of(second_region).clipped_to(b.bounds());
    // Here the regions may differ in size; they only have to contain something after clipping.
    if (r1.empty() || r2.empty())
        return false;
    grid_matcher(a, r1, b, r2, settings, 3).run(result);
    return true;
}
