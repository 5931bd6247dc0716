// The display resampler: two separable passes over only the source rows that reach the
// output, in 8-bit fixed-point weights, accumulating in 16.16 (Doppler indices in 16 bits).
#include "views/globcmap.h"

#include "resources/resource_record.h"
#include "views/background_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

enum zoom_mode { mode_plain, mode_holes, mode_doppler, mode_strain };

struct kernel_choice {
    bool cubic = false;
    bool nearest = false;  // linear weights snap to the nearer pixel
    double b = 0.0, c = 0.0;
};

// The Mitchell-Netravali family.
double mitchell(double x, double b, double c)
{
    x = std::abs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0.0;
}

std::array<std::int32_t, 4> cubic_weights(double f, const kernel_choice& kernel)
{
    auto weight = [&](double x) { return static_cast<std::int32_t>(std::floor(256.0 * mitchell(x, kernel.b, kernel.c) + 0.5)); };
    std::array<std::int32_t, 4> w = {weight(1 + f), weight(f), weight(1 - f), weight(2 - f)};
    const std::int32_t difference = 256 - (w[0] + w[1] + w[2] + w[3]);
    (w[1] > w[2] ? w[1] : w[2]) += difference;
    return w;
}

std::array<std::int32_t, 4> linear_weights(double f, const kernel_choice& kernel)
{
    std::int32_t first = static_cast<std::int32_t>(std::floor((1.0 - f) * 256.0 + 0.5));
    if (kernel.nearest)
        first = first >= 128 ? 256 : 0;
    return {first, 256 - first, 0, 0};
}

// Neighbours of coordinate `at` (k is the centre of pixel k), clamped to 0..size-1.
zoom_tap make_tap(double at, int size, const kernel_choice& kernel)
{
    zoom_tap tap;
    const double base = std::floor(at);
    const double f = at - base;
    const int first = static_cast<int>(base) - (kernel.cubic ? 1 : 0);
    for (int k = 0; k < 4; ++k)
        tap.index[k] = std::clamp(first + k, 0, size - 1);
    tap.weight = kernel.cubic ? cubic_weights(f, kernel) : linear_weights(f, kernel);
    return tap;
}

kernel_choice choose_kernel(float zoom_x, bool cubic_allowed, bool holes, bool display_pixels)
{
    kernel_choice kernel;
    kernel.cubic = cubic_allowed && zoom_x >= 2.0f && !display_pixels;
    kernel.nearest = display_pixels;
    if (holes) {
        kernel.b = 1.0;
        kernel.c = 0.0;
    } else if (zoom_x >= 4.0f) {
        kernel.b = kernel.c = 1.0 / 3.0;
    } else {
        const double o = (zoom_x - 2.0) / 3.0;
        kernel.b = o / 2.0;
        kernel.c = ((4.0 - zoom_x) / 2.0 + o) / 2.0;
    }
    return kernel;
}

// Zero pixels carry no data: inner neighbours stand in for missing outer ones, and a sample
// nearer a hole than a value is a hole.
std::int32_t holes_cubic(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                         const std::array<std::int32_t, 4>& w)
{
    if (d == 0)
        d = c;
    if (b != 0) {
        if (a == 0)
            a = b;
        if (c != 0)
            return w[0] * a + w[1] * b + w[2] * c + w[3] * d;
        if (w[1] < w[2])
            return 0;
        return w[0] * a + (w[1] + w[2]) * b + w[3] * (d != 0 ? d : b);
    }
    if (c != 0 && w[2] >= w[1])
        return w[0] * (a != 0 ? a : c) + (w[1] + w[2]) * c + w[3] * d;
    return 0;
}

template <int Mode, bool Cubic, typename Get>
inline std::int32_t combine(const zoom_tap& tap, Get get)
{
    const auto& w = tap.weight;
    if constexpr (Mode == mode_doppler) {
        return globcmap_t::blend_indices_256(static_cast<std::uint8_t>(get(0)), static_cast<std::uint8_t>(get(1)),
                                             static_cast<std::uint16_t>(w[0]), static_cast<std::uint16_t>(w[1]));
    } else if constexpr (Mode == mode_strain) {
        return globcmap_t::blend_scale_indices(get(0), get(1), w[0] * 256, w[1] * 256);
    } else if constexpr (Cubic) {
        if constexpr (Mode == mode_holes)
            return holes_cubic(get(0), get(1), get(2), get(3), w);
        else
            return w[0] * get(0) + w[1] * get(1) + w[2] * get(2) + w[3] * get(3);
    } else {
        const std::int32_t a = get(0);
        const std::int32_t b = get(1);
        if constexpr (Mode == mode_holes)
            if (a == 0 || b == 0)
                return 256 * (w[0] >= w[1] ? a : b);
        return w[0] * a + w[1] * b;
    }
}

constexpr bool index_mode(int mode)
{
    return mode == mode_doppler || mode == mode_strain;
}

// What the passes keep of each pixel: Doppler indices stay bytes through both (a byte lane
// vectorises four to a 32-bit one's one), the others are sums in 16.16.
template <int Mode>
using pass_value = std::conditional_t<Mode == mode_doppler, std::uint8_t, std::int32_t>;

// The buffer of the kind the mode's passes keep: Doppler's bytes, or the others' sums.
template <int Mode>
std::vector<pass_value<Mode>>& pass_buffer(std::vector<std::uint8_t>& indices, std::vector<std::int32_t>& sums)
{
    if constexpr (Mode == mode_doppler)
        return indices;
    else
        return sums;
}

// Output columns i in [first, end) whose taps all read source columns i + shift + k with one
// set of weights (at zoom 1 that is every column away from the edges): they read the row
// directly, in a loop the compiler can vectorise.
struct uniform_columns {
    int first = 0, end = 0, shift = 0;
};

struct zoom_job {
    const std::uint8_t* source;
    int source_width;
    std::uint8_t* destination;
    int output_width, output_height;
    int first_row, row_count;
    bool flip, holes, grey;
    int opacity256;
    const std::uint8_t* underlay;
    rgb8 background;
    const std::uint8_t *red8, *green8, *blue8;
    uniform_columns uniform;
    std::array<std::uint32_t, 256> shown{};  // without an underlay: each value's colour, packed RGB0
};

template <int Mode, bool Cubic>
void first_pass_row(const zoom_job& job, const std::uint8_t* image, const std::vector<zoom_tap>& columns, int r,
                    pass_value<Mode>* out)
{
    // Copies: the stores through `out` could alias the job as far as the compiler knows.
    const uniform_columns uniform = job.uniform;
    const int width = job.output_width;
    const std::uint8_t* row = image + static_cast<std::size_t>(job.first_row + r) * job.source_width;
    auto by_tap = [&](int i) {
        const zoom_tap& tap = columns[i];
        out[i] = tap.inside ? combine<Mode, Cubic>(tap, [&](int k) { return std::int32_t{row[tap.index[k]]}; }) : 0;
    };
    for (int i = 0; i < uniform.first; ++i)
        by_tap(i);
    if (uniform.first < uniform.end) {
        const zoom_tap tap = columns[uniform.first];
        const std::uint8_t* shifted = row + uniform.shift;
        for (int i = uniform.first; i < uniform.end; ++i)
            out[i] = combine<Mode, Cubic>(tap, [&](int k) { return std::int32_t{shifted[i + k]}; });
    }
    for (int i = std::max(uniform.first, uniform.end); i < width; ++i)
        by_tap(i);
}

// The first pass's rows, made when the vertical pass first needs them. Output rows read
// source rows in rising order, and one output row reads at most four neighbours, so four
// slots (row modulo 4) keep every row that is still to be read, in the cache.
template <int Mode, bool Cubic>
class first_pass_rows {
public:
    first_pass_rows(const zoom_job& job, const std::uint8_t* image, const std::vector<zoom_tap>& columns,
                    std::vector<pass_value<Mode>>& slots)
        : job_(job), image_(image), columns_(columns)
    {
        if (!image)
            return;  // no underlay: no rows are asked for
        slots.resize(4 * static_cast<std::size_t>(job.output_width));
        slots_ = slots.data();
    }

    // Pointers to the rows the tap reads; a linear tap's last two point at its second row.
    std::array<const pass_value<Mode>*, 4> rows_of(const zoom_tap& tap)
    {
        const pass_value<Mode>* r0 = row(tap.index[0]);
        const pass_value<Mode>* r1 = row(tap.index[1]);
        if constexpr (Cubic)
            return {r0, r1, row(tap.index[2]), row(tap.index[3])};
        else
            return {r0, r1, r1, r1};
    }

private:
    const pass_value<Mode>* row(int r)
    {
        const int slot = r & 3;
        pass_value<Mode>* out = slots_ + static_cast<std::size_t>(slot) * job_.output_width;
        if (held_[slot] != r) {
            first_pass_row<Mode, Cubic>(job_, image_, columns_, r, out);
            held_[slot] = r;
        }
        return out;
    }

    const zoom_job& job_;
    const std::uint8_t* image_;
    const std::vector<zoom_tap>& columns_;
    pass_value<Mode>* slots_ = nullptr;
    std::array<int, 4> held_ = {-1, -1, -1, -1};
};

template <int Mode>
inline int finished(std::int32_t value)
{
    if constexpr (Mode == mode_doppler)
        return value;  // a byte already
    else if constexpr (index_mode(Mode))
        return std::clamp(value, 0, 255);
    else
        return std::clamp(value >> 16, 0, 255);
}

void put(std::uint8_t* out, int red, int green, int blue)
{
    out[0] = static_cast<std::uint8_t>(red);
    out[1] = static_cast<std::uint8_t>(green);
    out[2] = static_cast<std::uint8_t>(blue);
}

template <int Mode>
void write_pixel(const zoom_job& job, std::uint8_t* out, int g, int u)
{
    const bool mapped = Mode == mode_doppler || !job.grey;
    const int red = mapped ? job.red8[g] : g;
    const int green = mapped ? job.green8[g] : g;
    const int blue = mapped ? job.blue8[g] : g;
    if (job.underlay) {
        const int o = job.opacity256;
        if (g != 0)
            put(out, ((256 - o) * u + o * red) / 256, ((256 - o) * u + o * green) / 256, ((256 - o) * u + o * blue) / 256);
        else if (job.holes && u == 0)
            put(out, job.background.red, job.background.green, job.background.blue);
        else
            put(out, u, u, u);
        return;
    }
    if (job.holes && g == 0)
        put(out, job.background.red, job.background.green, job.background.blue);
    else
        put(out, red, green, blue);
}

// Four bytes a pixel, each store's fourth overwritten by the next pixel; the last one
// stores three.
template <typename Value>
void put_shown(const zoom_job& job, std::uint8_t* out, int width, Value value)
{
    for (int i = 0; i + 1 < width; ++i, out += 3)
        std::memcpy(out, &job.shown[static_cast<std::size_t>(value(i))], 4);
    std::memcpy(out, &job.shown[static_cast<std::size_t>(value(width - 1))], 3);
}

template <typename Value>
void put_row(const zoom_job& job, std::uint8_t* out, const Value* values)
{
    put_shown(job, out, job.output_width, [&](int i) { return values[i]; });
}

void put_background_row(const zoom_job& job, std::uint8_t* out)
{
    for (int i = 0; i < job.output_width; ++i, out += 3)
        put(out, job.background.red, job.background.green, job.background.blue);
}

std::uint8_t* output_row(const zoom_job& job, int j)
{
    return job.destination + static_cast<std::size_t>(job.flip ? job.output_height - 1 - j : j) * job.output_width * 3;
}

// One output row of the vertical pass, finished to 0..255, in a loop of its own so that it
// vectorises; the colours follow in a second loop.
template <int Mode, bool Cubic>
void vertical_row(const zoom_tap& tap, const std::array<const pass_value<Mode>*, 4>& rows, int width,
                  pass_value<Mode>* values)
{
    const zoom_tap row_tap = tap;
    const pass_value<Mode>* r0 = rows[0];
    const pass_value<Mode>* r1 = rows[1];
    const pass_value<Mode>* r2 = rows[2];
    const pass_value<Mode>* r3 = rows[3];
    for (int i = 0; i < width; ++i)
        values[i] = finished<Mode>(combine<Mode, Cubic>(row_tap, [&](int k) {
            return k == 0 ? r0[i] : k == 1 ? r1[i] : k == 2 ? r2[i] : r3[i];
        }));
}

template <int Mode, bool Cubic>
void resample(const zoom_job& job, zoom_work& work)
{
    const int width = job.output_width;
    first_pass_rows<Mode, Cubic> image_rows(job, job.source, work.columns,
                                            pass_buffer<Mode>(work.index_image, work.image));
    first_pass_rows<mode_plain, Cubic> underlay_rows(job, job.underlay, work.columns, work.underlay);
    std::vector<pass_value<Mode>>& values = pass_buffer<Mode>(work.row_indices, work.row_values);
    values.resize(width);
    if (job.underlay)
        work.row_underlay.resize(width);
    for (int j = 0; j < job.output_height; ++j) {
        const zoom_tap& tap = work.rows[j];
        std::uint8_t* out = output_row(job, j);
        if (!tap.inside) {
            put_background_row(job, out);
            continue;
        }
        vertical_row<Mode, Cubic>(tap, image_rows.rows_of(tap), width, values.data());
        if (!job.underlay) {
            put_row(job, out, values.data());
            continue;
        }
        vertical_row<mode_plain, Cubic>(tap, underlay_rows.rows_of(tap), width, work.row_underlay.data());
        for (int i = 0; i < width; ++i, out += 3)
            write_pixel<Mode>(job, out, values[i], work.row_underlay[i]);
    }
}

// Every tap gives one neighbour all the weight (zoom 1 on pixel centres, or display pixels):
// outside the strain scale each output pixel is then the look-up of one source pixel.
bool single_tap(const zoom_tap& tap)
{
    return !tap.inside || tap.weight[0] == 256 || tap.weight[1] == 256;
}

int single_index(const zoom_tap& tap)
{
    return tap.weight[0] == 256 ? tap.index[0] : tap.index[1];
}

template <int Mode>
void look_up(const zoom_job& job, const zoom_work& work)
{
    for (int j = 0; j < job.output_height; ++j) {
        const zoom_tap& tap = work.rows[j];
        std::uint8_t* out = output_row(job, j);
        if (!tap.inside) {
            put_background_row(job, out);
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(job.first_row + single_index(tap)) * job.source_width;
        const std::uint8_t* row = job.source + offset;
        auto pixel = [&](const std::uint8_t* image, int i) {
            const zoom_tap& column = work.columns[i];
            return column.inside ? image[single_index(column)] : 0;
        };
        if (!job.underlay) {
            put_shown(job, out, job.output_width, [&](int i) { return pixel(row, i); });
            continue;
        }
        const std::uint8_t* under = job.underlay + offset;
        for (int i = 0; i < job.output_width; ++i, out += 3)
            write_pixel<Mode>(job, out, pixel(row, i), pixel(under, i));
    }
}

template <int Mode>
void resample_with(bool cubic, bool single_taps, const zoom_job& job, zoom_work& work)
{
    if constexpr (Mode != mode_strain)
        if (single_taps) {
            look_up<Mode>(job, work);
            return;
        }
    if constexpr (index_mode(Mode))
        resample<Mode, false>(job, work);
    else if (cubic)
        resample<Mode, true>(job, work);
    else
        resample<Mode, false>(job, work);
}

// The longest run of columns whose taps are the first's, shifted by one source column each.
uniform_columns find_uniform_columns(const std::vector<zoom_tap>& columns, int taps)
{
    auto reads_shifted = [&](const zoom_tap& tap, int i, int shift) {
        for (int k = 0; k < taps; ++k)
            if (tap.index[k] != i + shift + k)
                return false;
        return tap.inside;
    };
    const int width = static_cast<int>(columns.size());
    uniform_columns best;
    for (int i = 0; i < width;) {
        const int shift = columns[i].index[0] - i;
        int end = i;
        while (end < width && columns[end].weight == columns[i].weight && reads_shifted(columns[end], end, shift))
            ++end;
        if (end - i > best.end - best.first)
            best = {i, end, shift};
        i = std::max(end, i + 1);
    }
    return best;
}

// Without an underlay each value has one colour: background for a hole, grey or mapped.
std::array<std::uint32_t, 256> shown_colours(const zoom_job& job, bool mapped)
{
    std::array<std::uint32_t, 256> shown;
    for (int g = 0; g < 256; ++g) {
        const rgb8 colour = job.holes && g == 0 ? job.background
                            : mapped ? rgb8{job.red8[g], job.green8[g], job.blue8[g]}
                                     : rgb8{static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g),
                                            static_cast<std::uint8_t>(g)};
        const std::uint8_t bytes[4] = {colour.red, colour.green, colour.blue, 0};
        std::memcpy(&shown[static_cast<std::size_t>(g)], bytes, 4);
    }
    return shown;
}

bool usable_zoom(float zoom)
{
    return std::isfinite(zoom) && zoom > 0.0f;
}

} // namespace

void globcmap_t::zoom_image_rgba(const std::uint8_t* source, int source_width, int source_height,
                                 std::uint8_t* destination, int output_width, int output_height, float origin_x,
                                 float origin_y, float zoom_x, float zoom_y, bool holes, bool grey,
                                 double underlay_opacity, const std::uint8_t* underlay, zoom_work* work) const
{
    const bool flip = zoom_y < 0.0f;
    zoom_y = std::abs(zoom_y);
    if (!source || !destination || source_width < 2 || source_height < 2 || output_width < 1 || output_height < 1 ||
        !usable_zoom(zoom_x) || !usable_zoom(zoom_y) || !std::isfinite(origin_x) || !std::isfinite(origin_y) ||
        origin_y > source_height - 0.5f || origin_x > source_width - 0.5f)
        return;
    zoom_work own_work;
    zoom_work& w = work ? *work : own_work;

    const int mode = doppler ? mode_doppler : strain_mode && !grey ? mode_strain : holes ? mode_holes : mode_plain;
    const kernel_choice kernel = choose_kernel(zoom_x, !index_mode(mode), holes, res->display_pixels->read());

    zoom_job job{source, source_width, destination, output_width, output_height, 0, 0, flip, holes, grey,
                 static_cast<int>(256.0 * underlay_opacity), underlay, background_colour(), red8.data(),
                 green8.data(), blue8.data(), {}, {}};
    job.first_row = std::max(0, static_cast<int>(std::floor(origin_y)) - 3);
    const double rows_needed = std::trunc(output_height / static_cast<double>(zoom_y)) + 6.0;
    job.row_count = static_cast<int>(std::min(rows_needed, static_cast<double>(source_height - job.first_row)));

    w.columns.resize(output_width);
    for (int i = 0; i < output_width; ++i) {
        const double xs = i / static_cast<double>(zoom_x) + origin_x - 0.5;
        w.columns[i] = make_tap(xs, source_width, kernel);
        w.columns[i].inside = xs >= -0.5 && xs <= source_width - 0.5;
    }
    w.rows.resize(output_height);
    for (int j = 0; j < output_height; ++j) {
        const double ys = j / static_cast<double>(zoom_y) + origin_y - 0.5 - job.first_row;
        w.rows[j] = make_tap(ys, job.row_count, kernel);
        w.rows[j].inside = ys >= -0.5 && ys < job.row_count - 0.5;
    }
    const bool single_taps = mode != mode_strain && !kernel.cubic && std::all_of(w.columns.begin(), w.columns.end(), single_tap) &&
                             std::all_of(w.rows.begin(), w.rows.end(), single_tap);
    if (!single_taps)
        job.uniform = find_uniform_columns(w.columns, kernel.cubic ? 4 : 2);
    job.shown = shown_colours(job, mode == mode_doppler || !grey);

    switch (mode) {
    case mode_doppler: resample_with<mode_doppler>(kernel.cubic, single_taps, job, w); break;
    case mode_strain: resample_with<mode_strain>(kernel.cubic, single_taps, job, w); break;
    case mode_holes: resample_with<mode_holes>(kernel.cubic, single_taps, job, w); break;
    default: resample_with<mode_plain>(kernel.cubic, single_taps, job, w); break;
    }
}
