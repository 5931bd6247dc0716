/*
 * Turns the pixel values of one frame into closed contours. segment owns a state image with one
 * label per pixel and passes it through three stages. grow spreads labels in waves from the seeds,
 * asking visit about each unlabelled neighbour, and visit asks ridge_walk or bridges_gap about
 * neutral ones. select_regions then relabels by s.type, and extract_contours follows the edges
 * between labelled and unlabelled pixels. The first two stages must leave nothing but unlabelled
 * and object behind, because some temporary labels use the same bits as the edge flags of the
 * tracing.
 */
#include "segmentation/grassfire.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "resources/resource_record.h"

namespace {

// A range whose high end lies below its low end selects the levels outside it.
bool within(int v, int lo, int hi)
{
    // With lo 200 and hi 50 this selects 0 to 49 and 201 to 255; the two limits themselves are not
    // selected.
    return hi >= lo ? (v >= lo && v <= hi) : (v > lo || v < hi);
}

bool grey_in_range(int v, int lo, int hi)
{
    // Both limits at zero switch the grey range off, where within alone would still select level
    // 0.
    return !(lo == 0 && hi == 0) && within(v, lo, hi);
}

// Excludes the levels beyond anti, on the side where anti lies outside the range: limits 100 and
// 150 with anti 180 exclude 181 to 255 and leave 151 to 180 neutral. An anti strictly between the
// limits excludes nothing.
bool grey_excluded(int v, int lo, int hi, int anti)
{
    if (lo == 0 && hi == 0)
        return false;
    if (hi >= lo)
        return (v > anti && anti >= hi) || (v < anti && anti <= lo);
    // An inverted range can exclude levels only when one limit sits at the end of the scale. With
    // hi 0 the range is just the levels above lo, so those below anti can go; with lo 255 it is
    // the levels below hi.
    return (hi == 0 && anti <= lo && v < anti) || (lo == 255 && anti >= hi && v > anti);
}

constexpr pixel four_neighbours[4] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
constexpr pixel diagonal_neighbours[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// A quarter turn taking (1, 0) to (0, 1), clockwise as rows count downwards. ridge_walk relies on
// two turns negating the vector.
pixel turn(pixel v)
{
    return {-v.y, v.x};
}

pixel add(pixel a, pixel b)
{
    return {a.x + b.x, a.y + b.y};
}

pixel sub(pixel a, pixel b)
{
    return {a.x - b.x, a.y - b.y};
}

// Edges of a pixel in tracing order, each walked with its pixel on the right: left edge up,
// top edge right, right edge down, bottom edge left.
constexpr pixel edge_direction[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// The neighbour across each edge, indexed like edge_direction. Adding 1 to the kind, modulo 4, is
// a right turn and adding 3 a left turn, so both tables must keep the same order.
constexpr pixel edge_background[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
// Kinds 0 to 3 give 16, 32, 64 and 128, above the low four bits that hold the object label, so a
// pixel keeps its label while its edges are marked.
constexpr std::uint8_t edge_flag(int kind)
{
    return static_cast<std::uint8_t>(16 << kind);
}

} // namespace

pixel_class_table threshold_settings::classes() const
{
    pixel_class_table table{};
    for (int v = 0; v < 256; ++v) {
        pixel_class c = pixel_class::neutral;
        // Only plain grey data can yield excluded; with doppler set, a value outside its band's
        // limits stays neutral.
        if (!doppler) {
            if (grey_in_range(v, grey_lo, grey_hi))
                c = pixel_class::in_range;
            else if (grey_excluded(v, grey_lo, grey_hi, grey_anti))
                c = pixel_class::excluded;
        } else if (v < 128) {
            if (grey_in_range(v, grey_lo, grey_hi))
                c = pixel_class::in_range;
        } else if (v < 192) {
            // Colour limits count from the start of their band: blue limits 10 and 20 select the
            // values 138 to 148.
            if (within(v - 128, blue_lo, blue_hi))
                c = pixel_class::in_range;
        } else if (within(v - 192, red_lo, red_hi)) {
            c = pixel_class::in_range;
        }
        table[v] = c;
    }
    return table;
}

grassfire_settings grassfire_settings::from_resources(const pixel_class_table& classes)
{
    grassfire_settings s;
    s.width = static_cast<int>(res->buf_width->current_value());
    s.height = static_cast<int>(res->buf_height->current_value());
    s.connected = res->segment_connected->current_value();
    s.ridges = res->segment_ridges->current_value();
    s.type = static_cast<int>(res->segment_type->current_value());
    // The limits are kept beside the classes because ridge_response and edge_offset calculate with
    // the numbers, so they have to describe the same range as the table.
    s.grey_lo = static_cast<int>(res->cmap_grey_lo->current_value());
    s.grey_hi = static_cast<int>(res->cmap_grey_hi->current_value());
    s.doppler = res->buf_doppler->current_value();
    s.classes = classes;
    return s;
}

grassfire::grassfire(const grassfire_settings& settings) : s(settings) {}

frame_contours grassfire::segment(const std::uint8_t* image, int x, int y, int gap)
{
    frame_contours result;
    const bool seeded = x != -1;
    // extract_contours overwrites the outermost ring, so a frame needs three pixels each way to
    // have an interior.
    if (image == nullptr || s.width < 3 || s.height < 3)
        return result;
    if (seeded) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            return result;
        // A given seed must be in range even when s.connected is false and the growth does not
        // start from it.
        if (!is_in_range(image, static_cast<std::size_t>(y) * s.width + x))
            return result;
    }
    std::vector<std::uint8_t> state;
    try {
        state.assign(static_cast<std::size_t>(s.width) * s.height, unlabelled);
    } catch (const std::bad_alloc&) {
        wxLogWarning("Unable to allocate state image for grassfire algorithm");
        return result;
    }
    // With every region wanted and no gaps to bridge, labelling each in-range pixel gives the same
    // result as growing, without the queues.
    if (!s.connected && gap <= 0) {
        for (std::size_t k = 0; k < state.size(); ++k)
            state[k] = is_in_range(image, k) ? object : unlabelled;
    } else {
        // Without a seed pixel every in-range region of the frame is grown.
        const bool from_click = s.connected && seeded;
        grow(image, state.data(), from_click ? std::optional<pixel>(pixel{x, y}) : std::nullopt, gap);
    }
    select_regions(state.data());
    extract_contours(image, state.data(), result);
    return result;
}

// Grows wave by wave: the neighbours of every pixel in current are offered to visit, which puts
// new ones into next, and the two lists then swap. A pixel is queued until its neighbours have
// been considered and object afterwards. With no seed given, the row-order scan supplies one
// whenever the wave dies out.
void grassfire::grow(const std::uint8_t* image, std::uint8_t* state, std::optional<pixel> seed, int gap) const
{
    const std::size_t count = static_cast<std::size_t>(s.width) * s.height;
    std::size_t scan = 0;  // where the row-order search for the next seed resumes
    const auto next_seed = [&]() -> std::optional<pixel> {
        for (; scan < count; ++scan)
            if (state[scan] == unlabelled && is_in_range(image, scan)) {
                // The scan never has to go back, since no label returns to unlabelled while the
                // growth runs.
                const std::size_t found = scan++;
                return pixel{static_cast<int>(found % s.width), static_cast<int>(found / s.width)};
            }
        return std::nullopt;
    };
    std::vector<pixel> current;
    std::vector<pixel> next;
    const bool scanning = !seed;
    if (!seed)
        seed = next_seed();
    if (seed) {
        state[static_cast<std::size_t>(seed->y) * s.width + seed->x] = queued;
        current.push_back(*seed);
    }
    while (!current.empty()) {
        for (const pixel p : current) {
            const auto consider = [&](pixel d) {
                const pixel n = add(p, d);
                // Labelled pixels are the common case: skipped without a call.
                if (n.x >= 0 && n.y >= 0 && n.x < s.width && n.y < s.height &&
                    state[static_cast<std::size_t>(n.y) * s.width + n.x] == unlabelled)
                    visit(state, image, n, gap, next);
            };
            for (const pixel d : four_neighbours)
                consider(d);
            if (s.ridges)
                for (const pixel d : diagonal_neighbours)
                    consider(d);
            state[static_cast<std::size_t>(p.y) * s.width + p.x] = object;
        }
        current.swap(next);
        next.clear();
        if (current.empty() && scanning) {
            if (const std::optional<pixel> more = next_seed()) {
                state[static_cast<std::size_t>(more->y) * s.width + more->x] = queued;
                current.push_back(*more);
            }
        }
    }
    // The later stages count any nonzero label as part of the region, so failed pixels must become
    // unlabelled again before they run.
    if (s.ridges)
        std::replace(state, state + count, walk_failed, unlabelled);
}

// Decides whether p joins the region. Excluded pixels stop the growth, in-range ones join the next
// wave, and neutral ones need an allowed gap and a way across it. Labelling at the moment of
// queueing keeps a pixel from entering the queue twice.
void grassfire::visit(std::uint8_t* state, const std::uint8_t* image, pixel p, int gap, std::vector<pixel>& queue) const
{
    const std::size_t index = static_cast<std::size_t>(p.y) * s.width + p.x;
    if (state[index] != unlabelled || is_excluded(image, index))
        return;
    if (is_in_range(image, index)) {
        state[index] = queued;
        queue.push_back(p);
        return;
    }
    if (gap <= 0)
        return;
    if (!s.ridges) {
        // The answer depends on the labels around p, so a refused pixel stays unlabelled and may
        // be tried again as the region grows. An accepted one supports later searches.
        if (bridges_gap(image, state, p, gap)) {
            state[index] = queued;
            queue.push_back(p);
        }
        return;
    }
    const std::optional<ridge_path> walk = ridge_walk(image, p, gap);
    if (!walk) {
        state[index] = walk_failed;
        return;
    }
    // Labels set by the growth are kept. A walk_failed mark gives way, because a pixel whose own
    // walk failed can still lie on the path of another.
    const auto label = [&](pixel q, std::uint8_t value) {
        std::uint8_t& at = state[static_cast<std::size_t>(q.y) * s.width + q.x];
        if (at != unlabelled && at != walk_failed)
            return;
        at = value;
        if (value == queued)
            queue.push_back(q);
    };
    // The walk chooses its own starting neighbour, which need not be the pixel the growth came
    // from, so both ends are queued. Points between them become object without spreading further.
    // A path holding just p queues p as its last point.
    label(walk->from, queued);
    for (std::size_t k = 0; k + 1 < walk->path.size(); ++k)
        label(walk->path[k], object);
    label(walk->path.back(), queued);
}

bool grassfire::bridges_gap(const std::uint8_t* image, const std::uint8_t* state, pixel p, int gap,
                            const std::function<bool()>& across) const
{
    // Searches one side of the line: support is an in-range or labelled pixel before any
    // excluded one; samples outside the frame are skipped.
    const auto side_supported = [&](auto sample) {
        for (int i = 1; i <= gap; ++i) {
            const pixel q = sample(i);
            if (q.x < 0 || q.y < 0 || q.x >= s.width || q.y >= s.height)
                continue;
            const std::size_t index = static_cast<std::size_t>(q.y) * s.width + q.x;
            if (is_excluded(image, index))
                return false;
            if (is_in_range(image, index) || state[index] != unlabelled)
                return true;
        }
        return false;
    };
    const auto round = [](double v) { return static_cast<int>(v + 0.5); };
    const auto diagonal = [&](int sx, int sy) {
        return [&, sx, sy](int i) {
            // Steps are measured as distance along the diagonal, so a gap has the same length in
            // each direction: step 3 is 2.12 pixels per axis and samples 2 pixels away, while
            // steps 1 and 2 both sample the pixel 1 away.
            const double d = i * 0.70710678;
            return pixel{round(p.x + sx * d), round(p.y + sy * d)};
        };
    };
    if (side_supported([&](int i) { return pixel{p.x, p.y + i}; }) &&
        side_supported([&](int i) { return pixel{p.x, p.y - i}; }))
        return true;
    if (side_supported([&](int i) { return pixel{p.x + i, p.y}; }) &&
        side_supported([&](int i) { return pixel{p.x - i, p.y}; }))
        return true;
    // An empty function tests false, so the default argument skips this line.
    if (across && across())
        return true;
    if (side_supported(diagonal(1, 1)) && side_supported(diagonal(-1, -1)))
        return true;
    return side_supported(diagonal(1, -1)) && side_supported(diagonal(-1, 1));
}

// Scores how clearly a line runs through the pixel. Four orientations are measured, each comparing
// a weighted centre line with the parallel lines beside it, and the best response is returned.
int grassfire::ridge_response(const std::uint8_t* image, int x, int y, std::optional<pixel> step) const
{
    // The diagonal masks reach two pixels out, so the two outermost rows and columns have no
    // response.
    if (x <= 1 || y <= 1 || x >= s.width - 2 || y >= s.height - 2)
        return no_response;
    const std::size_t centre = static_cast<std::size_t>(y) * s.width + x;
    if (is_excluded(image, centre))
        return no_response;
    const auto v = [&](int dx, int dy) { return static_cast<int>(image[centre + dy * s.width + dx]); };
    const int here = v(0, 0);
    // A sign of -1 looks for dark lines, +1 for bright ones. In an inverted range the nearer limit
    // decides: with lo 200 and hi 50, a value of 80 is 120 from lo and 30 from hi, so dark lines
    // count.
    const int sign =
        (s.grey_lo == 0 || s.grey_lo == 255 || s.grey_lo - here > std::abs(s.grey_hi - here)) ? -1 : 1;
    const auto row = [&](int k) { return v(-1, k) + 2 * v(0, k) + v(1, k); };
    const auto column = [&](int k) { return v(k, -1) + 2 * v(k, 0) + v(k, 1); };
    struct orientation {
        int response;
        int strength;
    };
    // Subtracting the difference of the side lines keeps a plain step from passing as a ridge:
    // sums of 100 between 60 and 60 respond with 80, but 100 between 100 and 60 gives 40 - 40 = 0.
    const auto measure = [sign](int m, int l1, int l2) {
        const int k = sign * (2 * m - l1 - l2);
        const int g = std::abs(l1 - l2);
        return orientation{k - g, std::abs(k) + g};
    };
    orientation horizontal = measure(row(0), row(-1), row(1));
    orientation vertical = measure(column(0), column(-1), column(1));
    orientation diagonal = measure(v(-1, -1) + 2 * here + v(1, 1), v(0, -2) + 2 * v(1, -1) + v(2, 0),
                                   v(-2, 0) + 2 * v(-1, 1) + v(0, 2));
    orientation anti = measure(v(1, -1) + 2 * here + v(-1, 1), v(2, 0) + 2 * v(1, 1) + v(0, 2),
                               v(-2, 0) + 2 * v(-1, -1) + v(0, -2));
    // A positive response is dropped when the perpendicular orientation is more than twice as
    // strong.
    const auto suppress_across = [](orientation& a, const orientation& b) {
        if (a.response > 0 && 2 * a.strength < b.strength)
            a.response = 0;
    };
    const orientation h0 = horizontal, d0 = diagonal;
    suppress_across(horizontal, vertical);
    suppress_across(vertical, h0);
    suppress_across(diagonal, anti);
    suppress_across(anti, d0);
    const bool in_range = is_in_range(image, centre);
    // On an in-range pixel, a ridge lying across the direction of arrival earns nothing, so a walk
    // is not rewarded for running into the side of a line.
    if (step && in_range) {
        const auto clear_positive = [](orientation& o) { o.response = std::min(o.response, 0); };
        if (step->x == 0)
            clear_positive(horizontal);
        else if (step->y == 0)
            clear_positive(vertical);
        else if (step->x == step->y)
            clear_positive(anti);
        else
            clear_positive(diagonal);
    }
    const int best = std::max({horizontal.response, vertical.response, diagonal.response, anti.response});
    // Responses stay within 2040 either way, as a weighted line sums to at most 4 * 255. In-range
    // scores are therefore at least 8192 - 2040 = 6152 and others at most 2040, which lets
    // ridge_walk tell them apart by comparing with 4096.
    return best + (in_range ? in_range_bonus : 0);
}

// Picks the best-scoring neighbour of p as the start, then steps away from it through p, turning
// at most 45 degrees a step, until a step would land on an in-range pixel. Any failure on the way
// gives no path.
std::optional<ridge_path> grassfire::ridge_walk(const std::uint8_t* image, pixel p, int gap) const
{
    if (p.x <= 0 || p.y <= 0 || p.x >= s.width - 1 || p.y >= s.height - 1)
        return std::nullopt;
    // P's own response must be positive: checked first, as it is the cheaper test.
    if (ridge_response(image, p.x, p.y, std::nullopt) <= 0)
        return std::nullopt;
    static constexpr pixel around[8] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
    pixel from{};
    int from_score = no_response - 1;
    for (const pixel d : around) {
        const int score = ridge_response(image, p.x + d.x, p.y + d.y, d);
        if (score > from_score) {
            from_score = score;
            from = add(p, d);
        }
    }
    // The start must be in range and also have a positive response; a score of exactly
    // in_range_bonus has none.
    if (from_score <= in_range_bonus)
        return std::nullopt;

    // A diagonal heading is stored as the axis vector a for which a + turn(a) gives the heading:
    // (1, 1) gives a = (1, 0), and (1, -1) gives a = (0, -1).
    const pixel heading = sub(p, from);
    bool straight = heading.x == 0 || heading.y == 0;
    pixel a = heading;
    if (!straight)
        a = add(pixel{heading.x, 0}, turn(pixel{heading.x, 0})) == heading ? pixel{heading.x, 0} : pixel{0, heading.y};

    ridge_path walk{from, {p}};
    // The number of steps that may be taken without a positive response: a gap of 25 allows 3.
    int weak_steps = gap / 10 + 1;
    const auto on_path = [&](pixel q) {
        return q == from || std::find(walk.path.begin(), walk.path.end(), q) != walk.path.end();
    };
    bool arrived = false;
    while (static_cast<int>(walk.path.size()) < 2 * gap) {
        const pixel c = walk.path.back();
        const pixel b = turn(a);
        struct candidate {
            pixel at;
            bool straight;
            pixel a;
        };
        // The candidates are straight on and 45 degrees to either side. Each carries the axis
        // vector for its own heading, so the next step can build its candidates in the same way.
        const candidate candidates[3] = {
            {add(c, a), true, a},
            {add(add(c, a), b), false, a},
            straight ? candidate{sub(add(c, a), b), false, pixel{-b.x, -b.y}} : candidate{add(c, b), true, b},
        };
        int best_score = no_response;
        const candidate* best = nullptr;
        for (const candidate& k : candidates) {
            const int score = ridge_response(image, k.at.x, k.at.y, sub(k.at, c));
            if (score > best_score) {
                best_score = score;
                best = &k;
            }
        }
        // A weak step is raised to 1 to pass the test below. no_response is not forgiven, since it
        // means the rim or an excluded pixel.
        if (best_score <= 0 && best_score > no_response && weak_steps > 0) {
            --weak_steps;
            best_score = 1;
        }
        if (best_score > 4096) {
            // The point before the landing must itself lie on a ridge, so a walk cannot finish
            // straight from a weak step.
            if (ridge_response(image, c.x, c.y, std::nullopt) <= 0)
                return std::nullopt;
            // The in-range pixel joins the path only if it has a ridge response of its own;
            // otherwise the path ends at c.
            if (best_score - in_range_bonus > 0) {
                if (on_path(best->at))
                    return std::nullopt;
                walk.path.push_back(best->at);
            }
            arrived = true;
            break;
        }
        // The score is tested first because best is null when every candidate gave no_response.
        if (best_score <= 0 || on_path(best->at))
            return std::nullopt;
        walk.path.push_back(best->at);
        straight = best->straight;
        a = best->a;
    }
    if (!arrived)
        return std::nullopt;
    // Accepted when the points lie on average within a sixth of the chord from the chord.
    const pixel last = walk.path.back();
    const pixel d = sub(last, from);
    const long long chord = static_cast<long long>(d.x) * d.x + static_cast<long long>(d.y) * d.y;
    if (chord == 0)
        return std::nullopt;
    long long sum = 0;
    for (std::size_t k = 0; k + 1 < walk.path.size(); ++k) {
        const pixel q = sub(walk.path[k], from);
        sum += std::llabs(static_cast<long long>(q.x) * d.y - static_cast<long long>(q.y) * d.x);
    }
    // Each term is a point's distance from the chord times the chord length, so the test needs no
    // square root. From (0, 0) through (1, 0), (2, 1), (3, 1) to (4, 0), the sum is 8 and the
    // squared chord 16: 48 does not exceed 4 * 16, and the path is accepted.
    if (6 * sum > static_cast<long long>(walk.path.size()) * chord)
        return std::nullopt;
    return walk;
}

// Separates the background that reaches the frame's edge from the background enclosed by the
// object. Rays from the four sides mark most of the outside cheaply, and a flood fill then reaches
// the pockets that the rays miss.
void grassfire::select_regions(std::uint8_t* state) const
{
    if (s.type == segment_all)
        return;
    const int w = s.width, h = s.height;
    const auto at = [&](int x, int y) -> std::uint8_t& { return state[static_cast<std::size_t>(y) * w + x]; };
    const auto mark_until_object = [&](int x, int y, int dx, int dy) {
        for (; x >= 0 && y >= 0 && x < w && y < h && at(x, y) != object; x += dx, y += dy)
            at(x, y) = outside;
    };
    for (int y = 0; y < h; ++y) {
        mark_until_object(0, y, 1, 0);
        mark_until_object(w - 1, y, -1, 0);
    }
    for (int x = 0; x < w; ++x) {
        mark_until_object(x, 0, 0, 1);
        mark_until_object(x, h - 1, 0, -1);
    }
    std::vector<pixel> current, next;
    const auto outside_neighbour = [&](pixel p) {
        for (const pixel d : four_neighbours) {
            const pixel n = add(p, d);
            if (n.x >= 0 && n.y >= 0 && n.x < w && n.y < h && at(n.x, n.y) == outside)
                return true;
        }
        return false;
    };
    // One pass is enough: wherever a pocket first touches the outside, the flood fills all of it.
    // It spreads through four neighbours only, so it cannot slip diagonally between two object
    // pixels.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (at(x, y) != unlabelled || !outside_neighbour({x, y}))
                continue;
            at(x, y) = outside_queued;
            current.assign(1, pixel{x, y});
            while (!current.empty()) {
                for (const pixel p : current) {
                    for (const pixel d : four_neighbours) {
                        const pixel n = add(p, d);
                        if (n.x >= 0 && n.y >= 0 && n.x < w && n.y < h && at(n.x, n.y) == unlabelled) {
                            at(n.x, n.y) = outside_queued;
                            next.push_back(n);
                        }
                    }
                    at(p.x, p.y) = outside;
                }
                current.swap(next);
                next.clear();
            }
        }
    }
    // For segment_body everything not outside becomes object, which fills the holes. For
    // segment_hole the outside joins the object, which leaves the enclosed holes as the only
    // unlabelled pixels.
    for (std::size_t k = 0; k < static_cast<std::size_t>(w) * h; ++k) {
        if (s.type == segment_body)
            state[k] = state[k] == outside ? unlabelled : object;
        else if (state[k] == outside)
            state[k] = object;
    }
}

// Returns how far the contour moves from the pixel edge, positive into the object pixel, by linear
// interpolation between the two pixel centres. With limits 100 and 150, an object value of 120 and
// a background of 80, the level 99.5 is met 20.5 / 40 of the way, so the offset is -0.0125.
float grassfire::edge_offset(int o, int b) const
{
    if (s.doppler)
        return 0.0f;
    const int lo = s.grey_lo, hi = s.grey_hi;
    // The threshold lies half a grey level beyond the last in-range level.
    const auto crossing = [](float above_threshold, int difference) {
        return static_cast<float>(0.5 - static_cast<double>(above_threshold) / static_cast<double>(static_cast<float>(difference)));
    };
    if (hi >= lo) {
        // Bridged gaps and filled holes make object pixels whose value is out of range. There is
        // no crossing to interpolate, so the contour moves a fixed quarter pixel inwards.
        if (o < lo || o > hi)
            return 0.25f;
        if (b < lo)
            return crossing(static_cast<float>(o - lo) + 0.5f, o - b);
        // Both values can be in range, for instance beside the overwritten frame border; the
        // contour then moves a quarter pixel outwards.
        if (b <= hi)
            return -0.25f;
        return crossing(static_cast<float>(hi - o) + 0.5f, b - o);
    }
    if (b > lo || b < hi)
        return -0.25f;
    // In an inverted range the limits are themselves out of range, so the half level is
    // subtracted: hi 50, object 40 and background 60 give 0.5 - 9.5 / 20 = 0.025.
    if (o < hi)
        return crossing(static_cast<float>(hi - o) - 0.5f, b - o);
    if (o <= lo)
        return 0.25f;
    return crossing(static_cast<float>(o - lo) - 0.5f, o - b);
}

void grassfire::extract_contours(const std::uint8_t* image, std::uint8_t* state, frame_contours& result) const
{
    const int w = s.width, h = s.height;
    if (w < 3 || h < 3)
        return;
    // The ring closes regions that touch the frame's edge and keeps the tracing from stepping
    // outside the image. For holes it counts as object, like the outside it belongs to.
    const std::uint8_t border = s.type == segment_hole ? object : unlabelled;
    for (int x = 0; x < w; ++x) {
        state[x] = border;
        state[static_cast<std::size_t>(h - 1) * w + x] = border;
    }
    for (int y = 0; y < h; ++y) {
        state[static_cast<std::size_t>(y) * w] = border;
        state[static_cast<std::size_t>(y) * w + w - 1] = border;
    }
    const auto index = [w](pixel p) { return static_cast<std::size_t>(p.y) * w + p.x; };
    const auto is_object = [&](pixel p) { return state[index(p)] != unlabelled; };
    // Each edge gives one vertex, at the middle of its length and shifted across it by
    // edge_offset.
    const auto point_of = [&](pixel p, int kind) {
        const pixel bg = add(p, edge_background[kind]);
        const double e = edge_offset(image[index(p)], image[index(bg)]);
        switch (kind) {
        case 0: return point2{p.x + e, p.y + 0.5};
        case 1: return point2{p.x + 0.5, p.y + e};
        case 2: return point2{p.x + 1 - e, p.y + 0.5};
        default: return point2{p.x + 0.5, p.y + 1 - e};
        }
    };
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const std::uint8_t here = state[index({x, y})];
            // Tracing starts only at left edges, because a closed boundary that has any other edge
            // has a left one too. The flag test skips boundaries already traced.
            if ((here & 15) != object || (here & edge_flag(0)) || state[index({x - 1, y})] != unlabelled)
                continue;
            contour traced;
            traced.closed = true;
            pixel p{x, y};
            int kind = 0;
            // Ends on meeting an edge that is already flagged, which is the starting one. A lone
            // pixel makes three right turns between its edges and a fourth back to the start,
            // giving four points.
            while (!(state[index(p)] & edge_flag(kind))) {
                state[index(p)] |= edge_flag(kind);
                traced.points.push_back(point_of(p, kind));
                const pixel d = edge_direction[kind];
                const pixel ahead = add(p, d);
                const pixel diagonal = add(add(p, edge_background[kind]), d);
                const bool turn_left = is_object(diagonal);
                const bool turn_right = !is_object(ahead);
                // Decides what happens where two object pixels touch only at a corner. With ridges
                // the left turn wins and joins them in one contour; otherwise the pixel ahead must
                // be object too, which keeps them apart. This matches the neighbours used by grow.
                if (s.ridges ? turn_left : (!turn_right && turn_left)) {
                    p = diagonal;
                    kind = (kind + 3) % 4;
                } else if (turn_right) {
                    kind = (kind + 1) % 4;
                } else {
                    p = ahead;
                }
            }
            result.contours.push_back(std::move(traced));
        }
    }
}
