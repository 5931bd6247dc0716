/*
 * Computes a Voronoi diagram by Fortune's sweep and stores its edges cut to a box. generate sorts
 * the sites and calls run_sweep, which takes whichever comes first, the next site or the lowest
 * queued meeting of two half-edges, and updates the beach line, a linked list of half-edges found
 * quickly through a hash by x. A bisector is clipped and stored when both its ends are known, or
 * after the sweep if it stays open. Half-edges, bisectors and vertices come from pools released
 * together, so the pointers between them own nothing.
 */
#include "reslice/voronoi_generator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Slot of a value within [low, low + span) among `count` slots; a degenerate span or a value
// that is not a number falls into the first slot.
int slot_of(float value, float low, float span, int count)
{
    // With low 0, span 10 and 8 slots, the value 5 falls into slot 4, and 10 or more into slot 7.
    const float scaled = (value - low) / span * count;
    // The negated test also catches not-a-number, which 0 / 0 gives when all sites share one
    // coordinate.
    if (!(scaled >= 0))
        return 0;
    // Compared before the cast, because converting a float too large for int is undefined.
    if (scaled >= float(count - 1))
        return count - 1;
    return static_cast<int>(scaled);
}

float distance(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2, dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

voronoi_generator::~voronoi_generator() = default;

bool voronoi_generator::generate(const float* x, const float* y, int n, float min_x, float max_x, float min_y,
                                 float max_y, float minimum_distance)
{
    release_work();
    release_edges();
    site_count_ = std::max(0, n);
    minimum_distance_ = minimum_distance;
    try {
        sites_.resize(site_count_);
        for (int i = 0; i < site_count_; ++i) {
            sites_[i] = {x[i], y[i]};
            if (i == 0) {
                x_min_ = x_max_ = x[i];
                y_min_ = y_max_ = y[i];
            }
            x_min_ = std::min(x_min_, x[i]);
            x_max_ = std::max(x_max_, x[i]);
            y_min_ = std::min(y_min_, y[i]);
            y_max_ = std::max(y_max_, y[i]);
        }
        // next_site hands the sites out in this order, and the sweep depends on it. Pointers into
        // sites_ are taken from here on, so the vector must not change until release_work.
        std::sort(sites_.begin(), sites_.end(), compare_sites);
        // Sets the size of the pool blocks, the queue and the hash: 12 sites give 4, hence 16
        // queue buckets and 8 hash slots. Adding 4 keeps it at 2 or more, even for no sites.
        root_size_ = static_cast<int>(std::sqrt(float(site_count_ + 4)));
        delta_x_ = x_max_ - x_min_;
        delta_y_ = y_max_ - y_min_;
        border_min_x_ = std::min(min_x, max_x);
        border_max_x_ = std::max(min_x, max_x);
        border_min_y_ = std::min(min_y, max_y);
        border_max_y_ = std::max(min_y, max_y);
        if (site_count_ > 0)
            run_sweep();
    } catch (const std::bad_alloc&) {
        // Edges found before memory ran out are dropped too, so a false return leaves an empty
        // list.
        release_work();
        release_edges();
        return false;
    }
    release_work();
    return true;
}

void voronoi_generator::release_work()
{
    sites_.clear();
    sites_.shrink_to_fit();
    vertex_nodes_ = {};
    bisector_nodes_ = {};
    half_edge_nodes_ = {};
    queue_.clear();
    beach_hash_.clear();
    queue_count_ = 0;
    queue_lowest_ = 0;
    next_site_ = 0;
    bottom_site_ = nullptr;
    left_end_ = right_end_ = nullptr;
}

void voronoi_generator::release_edges()
{
    edges_.clear();
}

template <typename T>
T* voronoi_generator::take_node(node_blocks<T>& pool)
{
    // Nodes are made in blocks that are not resized afterwards, so pointers to earlier nodes stay
    // valid while the pool grows.
    if (pool.blocks.empty() || pool.used_in_last == std::size_t(root_size_)) {
        pool.blocks.emplace_back(new T[root_size_]());
        pool.used_in_last = 0;
    }
    return &pool.blocks.back()[pool.used_in_last++];
}

voronoi_generator::site* voronoi_generator::next_site()
{
    return next_site_ < site_count_ ? &sites_[next_site_++] : nullptr;
}

bool voronoi_generator::compare_sites(const site& s1, const site& s2)
{
    return s1.y < s2.y || (s1.y == s2.y && s1.x < s2.x);
}

voronoi_generator::half_edge* voronoi_generator::new_half_edge(bisector* e, int side)
{
    half_edge* h = take_node(half_edge_nodes_);
    *h = half_edge{};
    h->edge = e;
    h->side = side;
    return h;
}

// Needs a right neighbour of `left`; the two end markers provide one for whatever lies between
// them.
void voronoi_generator::insert_right_of(half_edge* left, half_edge* h)
{
    h->left = left;
    h->right = left->right;
    left->right->left = h;
    left->right = h;
}

void voronoi_generator::delete_from_beach(half_edge* h)
{
    h->left->right = h->right;
    h->right->left = h->left;
    // The node is marked rather than freed because the hash may still point to it; hash_slot drops
    // such entries when it meets them.
    h->deleted = true;
}

voronoi_generator::site* voronoi_generator::site_left_of(const half_edge* h) const
{
    // The end markers have no bisector; beyond them lies the first, lowest site.
    if (h->edge == nullptr)
        return bottom_site_;
    return h->edge->region[h->side == 0 ? 0 : 1];
}

voronoi_generator::site* voronoi_generator::site_right_of(const half_edge* h) const
{
    if (h->edge == nullptr)
        return bottom_site_;
    return h->edge->region[h->side == 0 ? 1 : 0];
}

void voronoi_generator::run_sweep()
{
    queue_.assign(std::size_t(4) * root_size_, nullptr);
    bottom_site_ = next_site();
    beach_hash_.assign(std::size_t(2) * root_size_, nullptr);
    left_end_ = new_half_edge(nullptr, 0);
    right_end_ = new_half_edge(nullptr, 0);
    left_end_->right = right_end_;
    right_end_->left = left_end_;
    beach_hash_.front() = left_end_;
    beach_hash_.back() = right_end_;

    site* new_site = next_site();
    for (;;) {
        float min_x = 0, min_y = 0;
        if (queue_count_ > 0) {
            // Ends because a non-empty queue has a filled bucket at or above queue_lowest_, which
            // queue_insert lowers when needed.
            while (queue_[queue_lowest_] == nullptr)
                ++queue_lowest_;
            min_x = queue_[queue_lowest_]->vertex->x;
            min_y = queue_[queue_lowest_]->ystar;
        }
        if (new_site != nullptr &&
            (queue_count_ == 0 || new_site->y < min_y || (new_site->y == min_y && new_site->x < min_x))) {
            // A new site splits the arc it falls on. One bisector goes in twice, as side 0 and
            // side 1, because both new break points run along the same line.
            half_edge* left = find_left_boundary(*new_site);
            half_edge* right = left->right;
            site* bottom = site_right_of(left);
            bisector* e = make_bisector(bottom, new_site);
            half_edge* h = new_half_edge(e, 0);
            insert_right_of(left, h);
            if (site* p = intersect_bisectors(left, h)) {
                // The left neighbour now borders on the new half-edge, so its earlier meeting no
                // longer holds and has to leave the queue before the new one goes in.
                queue_remove(left);
                queue_insert(left, p, distance(p->x, p->y, new_site->x, new_site->y));
            }
            half_edge* h2 = new_half_edge(e, 1);
            insert_right_of(h, h2);
            if (site* p = intersect_bisectors(h2, right))
                queue_insert(h2, p, distance(p->x, p->y, new_site->x, new_site->y));
            new_site = next_site();
        } else if (queue_count_ > 0) {
            // Two neighbouring half-edges meet: the arc between them vanishes, their bisectors
            // both end at v, and a bisector of the two outer sites goes on from there.
            half_edge* L = queue_take_minimum();
            half_edge* LL = L->left;
            half_edge* R = L->right;
            half_edge* RR = R->right;
            site* bottom = site_left_of(L);
            site* top = site_right_of(R);
            site* v = L->vertex;
            set_end_point(L->edge, L->side, v);
            set_end_point(R->edge, R->side, v);
            delete_from_beach(L);
            // R may have a meeting of its own waiting in the queue; it must go before R leaves the
            // beach line. L was already taken out of the queue.
            queue_remove(R);
            delete_from_beach(R);
            int side = 0;
            // region[1] has to be the upper site, as right_of and intersect_bisectors assume, so
            // the pair is swapped and side records it.
            if (bottom->y > top->y) {
                std::swap(bottom, top);
                side = 1;
            }
            bisector* e = make_bisector(bottom, top);
            half_edge* h = new_half_edge(e, side);
            insert_right_of(LL, h);
            set_end_point(e, 1 - side, v);
            if (site* p = intersect_bisectors(LL, h)) {
                queue_remove(LL);
                queue_insert(LL, p, distance(p->x, p->y, bottom->x, bottom->y));
            }
            if (site* p = intersect_bisectors(h, RR))
                queue_insert(h, p, distance(p->x, p->y, bottom->x, bottom->y));
        } else {
            break;
        }
    }
    // What is left on the beach line has an open end and is run out to the box. With just two
    // sites both halves of their bisector are still here, so that edge is stored twice.
    for (half_edge* h = left_end_->right; h != right_end_; h = h->right)
        clip_edge(*h->edge);
}

int voronoi_generator::queue_bucket(const half_edge* h) const
{
    return slot_of(h->ystar, y_min_, delta_y_, static_cast<int>(queue_.size()));
}

void voronoi_generator::queue_insert(half_edge* h, site* v, float offset)
{
    h->vertex = v;
    // The sweep height at which the meeting takes effect: the vertex's y plus its distance to a
    // site around it.
    h->ystar = v->y + offset;
    const int bucket = queue_bucket(h);
    half_edge** link = &queue_[bucket];
    // Within a bucket the list is kept in order of ystar, then of the vertex's x, so the head of
    // the lowest filled bucket is the next meeting.
    while (*link != nullptr &&
           (h->ystar > (*link)->ystar || (h->ystar == (*link)->ystar && v->x > (*link)->vertex->x)))
        link = &(*link)->next_in_queue;
    h->next_in_queue = *link;
    *link = h;
    queue_lowest_ = std::min(queue_lowest_, bucket);
    ++queue_count_;
}

void voronoi_generator::queue_remove(half_edge* h)
{
    // A null vertex means that h is not queued. The search below has no end test, so vertex and
    // queue membership must agree and ystar must be unchanged since the insertion.
    if (h->vertex == nullptr)
        return;
    half_edge** link = &queue_[queue_bucket(h)];
    while (*link != h)
        link = &(*link)->next_in_queue;
    *link = h->next_in_queue;
    --queue_count_;
    h->vertex = nullptr;
}

voronoi_generator::half_edge* voronoi_generator::queue_take_minimum()
{
    // vertex stays set because run_sweep still reads it before taking h off the beach line.
    half_edge* h = queue_[queue_lowest_];
    queue_[queue_lowest_] = h->next_in_queue;
    --queue_count_;
    return h;
}

voronoi_generator::half_edge* voronoi_generator::hash_slot(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(beach_hash_.size()))
        return nullptr;
    half_edge* h = beach_hash_[slot];
    if (h == nullptr || !h->deleted)
        return h;
    // A half-edge deleted from the beach line since it was hashed is no guide any more.
    beach_hash_[slot] = nullptr;
    return nullptr;
}

voronoi_generator::half_edge* voronoi_generator::find_left_boundary(const site& p)
{
    const int slots = static_cast<int>(beach_hash_.size());
    const int slot = slot_of(p.x, x_min_, delta_x_, slots);
    half_edge* h = hash_slot(slot);
    // Looks outwards on both sides of the slot. It ends because the first and last slots hold the
    // end markers, which are never deleted or replaced.
    for (int i = 1; h == nullptr; ++i) {
        if ((h = hash_slot(slot - i)) != nullptr)
            break;
        h = hash_slot(slot + i);
    }
    // Walks right while p is still right of the next half-edge and then steps back one, or else
    // walks left. Either way the result is the last half-edge with p to its right, or the left
    // marker.
    if (h == left_end_ || (h != right_end_ && right_of(h, p))) {
        do
            h = h->right;
        while (h != right_end_ && right_of(h, p));
        h = h->left;
    } else {
        do
            h = h->left;
        while (h != left_end_ && !right_of(h, p));
    }
    if (slot > 0 && slot < slots - 1)
        beach_hash_[slot] = h;
    return h;
}

bool voronoi_generator::right_of(const half_edge* h, const site& p) const
{
    const bisector& e = *h->edge;
    const site& top = *e.region[1];
    // Settles the easy cases: p beyond the upper site is right of a left half, and p not beyond it
    // is not right of a right half.
    const bool right_of_site = p.x > top.x;
    if (right_of_site && h->side == 0)
        return true;
    if (!right_of_site && h->side == 1)
        return false;
    bool above;
    // An exact comparison works because make_bisector assigns the value 1 itself and does not
    // compute it.
    if (e.a == 1.0f) {
        const float dyp = p.y - top.y;
        const float dxp = p.x - top.x;
        bool settled = false;
        if ((!right_of_site && e.b < 0) || (right_of_site && e.b >= 0)) {
            above = dyp >= e.b * dxp;
            settled = above;
        } else {
            above = p.x + p.y * e.b > e.c;
            if (e.b < 0)
                above = !above;
            // A cheap linear test decides many cases; the quadratic one follows when it leaves the
            // answer open.
            settled = !above;
        }
        if (!settled) {
            const float dxs = top.x - e.region[0]->x;
            above = e.b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1 + 2 * dxp / dxs + e.b * e.b);
            if (e.b < 0)
                above = !above;
        }
    } else {
        const float yl = e.c - e.a * p.x;
        const float t1 = p.y - yl;
        const float t2 = p.x - top.x;
        const float t3 = yl - top.y;
        // Takes the bisector's point at p's x and compares squared distances: p is above when it
        // is farther from that point than the upper site is.
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return h->side == 0 ? above : !above;
}

voronoi_generator::bisector* voronoi_generator::make_bisector(site* s1, site* s2)
{
    bisector* e = take_node(bisector_nodes_);
    e->region[0] = s1;
    e->region[1] = s2;
    e->end[0] = e->end[1] = nullptr;
    const float dx = s2->x - s1->x;
    const float dy = s2->y - s1->y;
    // The bisector is the line a x + b y = c. For (0, 0) and (4, 2), c is 10 before scaling;
    // dividing by dx = 4 gives x + 0.5 y = 2.5, which holds at the midpoint (2, 1).
    e->c = s1->x * dx + s1->y * dy + (dx * dx + dy * dy) * 0.5f;
    // Dividing by the larger difference keeps both coefficients between -1 and 1, and the divisor
    // is not zero for distinct sites.
    if (std::abs(dx) > std::abs(dy)) {
        e->a = 1;
        e->b = dy / dx;
        e->c /= dx;
    } else {
        e->b = 1;
        e->a = dx / dy;
        e->c /= dy;
    }
    return e;
}

voronoi_generator::site* voronoi_generator::intersect_bisectors(const half_edge* h1, const half_edge* h2)
{
    const bisector* e1 = h1->edge;
    const bisector* e2 = h2->edge;
    if (e1 == nullptr || e2 == nullptr || e1->region[1] == e2->region[1])
        return nullptr;
    const float d = e1->a * e2->b - e1->b * e2->a;
    if (-1.0e-10f < d && d < 1.0e-10f)
        return nullptr;
    const float x = (e1->c * e2->b - e2->c * e1->b) / d;
    const float y = (e2->c * e1->a - e1->c * e2->a) / d;
    // The crossing counts only if it lies on the traced half of the bisector whose upper site
    // comes first in sweep order; otherwise the two half-edges never meet there.
    const bool first_lower = compare_sites(*e1->region[1], *e2->region[1]);
    const half_edge* h = first_lower ? h1 : h2;
    const bisector* e = first_lower ? e1 : e2;
    const bool right_of_site = x >= e->region[1]->x;
    if ((right_of_site && h->side == 0) || (!right_of_site && h->side == 1))
        return nullptr;
    site* v = take_node(vertex_nodes_);
    *v = {x, y};
    return v;
}

void voronoi_generator::set_end_point(bisector* e, int side, site* v)
{
    e->end[side] = v;
    // The second end completes the edge, so it is clipped at this moment.
    if (e->end[1 - side] != nullptr)
        clip_edge(*e);
}

namespace {

// A line across = c - slope * along, its piece between two optional ends (positions along
// it) cut to the box: `along` and `across` are the box's ranges in those directions. False
// when no piece lies inside; a piece wholly beyond one side would shrink to a point on that
// side, which is no edge of the diagram.
struct box_range {
    float low, high;
};

bool clip_line(float c, float slope, const float* first_end, const float* second_end, box_range along,
               box_range across, float out[4])
{
    // The first end must not lie beyond the second along the line; clip_edge orders them so. A
    // null end stands for a line that runs on to the box.
    if ((first_end != nullptr && *first_end > along.high) || (second_end != nullptr && *second_end < along.low))
        return false;
    float along1 = first_end != nullptr && *first_end > along.low ? *first_end : along.low;
    float along2 = second_end != nullptr && *second_end < along.high ? *second_end : along.high;
    along1 = std::min(along1, along.high);
    along2 = std::max(along2, along.low);
    float across1 = c - slope * along1;
    float across2 = c - slope * along2;
    if ((across1 > across.high && across2 > across.high) || (across1 < across.low && across2 < across.low))
        return false;
    // Slope is not zero when the division is reached, since a level line outside the box was
    // rejected above. With c = 10, slope 0.5 and an upper limit of 8, an end at along 0 has across
    // 10; it is cut to 8 and along becomes 4.
    for (auto [on, off] : {std::pair<float*, float*>{&along1, &across1}, {&along2, &across2}})
        if (*off > across.high || *off < across.low) {
            *off = std::clamp(*off, across.low, across.high);
            *on = (c - *off) / slope;
        }
    out[0] = along1;
    out[1] = across1;
    out[2] = along2;
    out[3] = across2;
    return true;
}

} // namespace

void voronoi_generator::clip_edge(const bisector& e)
{
    if (distance(e.region[0]->x, e.region[0]->y, e.region[1]->x, e.region[1]->y) < minimum_distance_)
        return;
    // Puts the ends in rising order along the direction clip_line walks: y when a is 1, otherwise
    // x. For a = 1 the sign of b decides which end is lower.
    const site* s1 = e.a == 1 && e.b >= 0 ? e.end[1] : e.end[0];
    const site* s2 = e.a == 1 && e.b >= 0 ? e.end[0] : e.end[1];
    const box_range xs{border_min_x_, border_max_x_};
    const box_range ys{border_min_y_, border_max_y_};
    float p[4];
    if (e.a == 1) {
        // The line x = c - b y, cut to the box's rows first.
        if (clip_line(e.c, e.b, s1 ? &s1->y : nullptr, s2 ? &s2->y : nullptr, ys, xs, p))
            edges_.push_back({p[1], p[0], p[3], p[2]});
    } else {
        // The line y = c - a x, cut to the box's columns first.
        if (clip_line(e.c, e.a, s1 ? &s1->x : nullptr, s2 ? &s2->x : nullptr, xs, ys, p))
            edges_.push_back({p[0], p[1], p[2], p[3]});
    }
}
