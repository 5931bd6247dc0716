/*
 * Keeps the active index-to-colour map in step with the display settings and converts 8-bit images
 * through it. A setting change runs settings_changed, which rereads the settings, rebuilds the
 * float map, derives the byte tables from it and then signals the views. The image converters use
 * only the byte tables, so these must be refreshed after each change of the float map. The strain
 * arithmetic is static and rests on the segment table alone. The subsampling factors are separate
 * state that plays no part in the mapping.
 */
#include "views/globcmap.h"

#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "views/colour_tables.h"
#include "views/graphics_power.h"

#include <algorithm>
#include <cmath>

globcmap_t* global_cmap = nullptr;

namespace {

// The twelve settings, in registration order.
std::array<base_res_t*, 12> watched_settings()
{
    // The constructor and destructor both walk this list, so a setting added here is registered
    // and released alike. It also has to be read in read_settings and tested in settings_changed
    // to have an effect.
    return {res->buf_doppler, res->cmap_binary,  res->cmap_grey_lo,   res->cmap_grey_hi,
            res->cmap_grey_anti, res->cmap_red_lo, res->cmap_red_hi, res->cmap_blue_lo,
            res->cmap_blue_hi, res->rf_display,   res->rf_strain_cmap, res->rf_strain_cmap_invert};
}

// With lo <= hi the band includes both limits. With lo > hi it wraps around the ends and excludes
// them: lo = 200, hi = 50 selects 0-49 and 201-255.
bool in_band(int i, int lo, int hi)
{
    return lo <= hi ? lo <= i && i <= hi : i < hi || i > lo;
}

} // namespace

// Building here gives the tables valid contents before any setting has changed.
globcmap_t::globcmap_t()
{
    listener = new pmf_functor<globcmap_t>(this, &globcmap_t::settings_changed);
    for (base_res_t* setting : watched_settings())
        setting->add_proc(listener);
    read_settings();
    build();
}

globcmap_t::~globcmap_t()
{
    // The resource record may already be gone at shutdown, in which case there is nothing to
    // unregister from. Otherwise the listener is removed everywhere before it is deleted, so that
    // no setting keeps a dangling pointer.
    if (res)
        for (base_res_t* setting : watched_settings())
            setting->remove_proc(listener);
    delete listener;
}

void globcmap_t::read_settings()
{
    doppler = res->buf_doppler->read();
    threshold = res->cmap_binary->read();
    grey_lo = res->cmap_grey_lo->read();
    grey_hi = res->cmap_grey_hi->read();
    grey_anti = res->cmap_grey_anti->read();
    red_lo = res->cmap_red_lo->read();
    red_hi = res->cmap_red_hi->read();
    blue_lo = res->cmap_blue_lo->read();
    blue_hi = res->cmap_blue_hi->read();
    strain_mode = res->rf_display->read() == 3;
    strain_palette_choice = res->rf_strain_cmap->read();
    strain_inverted = res->rf_strain_cmap_invert->read();
}

void globcmap_t::settings_changed()
{
    const bool grey_changed =
        res->cmap_grey_lo->has_changed() || res->cmap_grey_hi->has_changed() || res->cmap_grey_anti->has_changed();
    const bool colour_changed = res->cmap_red_lo->has_changed() || res->cmap_red_hi->has_changed() ||
                                res->cmap_blue_lo->has_changed() || res->cmap_blue_hi->has_changed();
    const bool mode_changed = res->buf_doppler->has_changed() || res->cmap_binary->has_changed();
    const bool strain_changed = res->rf_display->has_changed() || res->rf_strain_cmap->has_changed() ||
                                res->rf_strain_cmap_invert->has_changed();
    read_settings();
    // Uses the values just read. Band limits show only while thresholding, and the red and blue
    // ones only with Doppler as well, so moving them at other times neither rebuilds the map nor
    // signals the views.
    const bool rebuild = mode_changed || strain_changed || (grey_changed && threshold) ||
                         (colour_changed && doppler && threshold);
    if (!rebuild)
        return;
    // The tables must be complete before the change is announced, since views react to it by
    // reloading them.
    build();
    res->cmap_changed->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

// The order of the tests sets the priority: strain display overrides Doppler and threshold, and
// Doppler with threshold has to be tested before either alone.
void globcmap_t::build()
{
    if (strain_mode)
        build_strain_map();
    else if (doppler && threshold)
        build_doppler_threshold_map();
    else if (doppler)
        build_doppler_map();
    else if (threshold)
        build_threshold_map(grey_lo, grey_hi, grey_anti);
    else
        build_grey_map();
    update_byte_tables();
}

void globcmap_t::set_entry(int index, float r, float g, float b)
{
    map_red[index] = r;
    map_green[index] = g;
    map_blue[index] = b;
}

// Dividing by 256 keeps the top just under full: index 255 gives 0.996, which update_byte_tables
// truncates to 254.
void globcmap_t::build_grey_map()
{
    for (int i = 0; i < 256; ++i)
        set_entry(i, i / 256.0f, i / 256.0f, i / 256.0f);
}

void globcmap_t::build_threshold_map(int lo, int hi, int anti)
{
    // Both limits at zero mean that no band is set.
    if (lo == 0 && hi == 0) {
        build_grey_map();
        return;
    }
    for (int i = 0; i < 256; ++i) {
        bool dark = false;
        if (in_band(i, lo, hi)) {
            set_entry(i, 1, 0, 1);
            continue;
        }
        // The far side of anti, seen from the band, is drawn in dark magenta. With lo = 100, hi =
        // 150 and anti = 200, 100-150 is bright, 201-255 dark and the rest grey. An anti strictly
        // inside the band darkens nothing.
        if (lo <= hi)
            dark = (anti >= hi && i > anti) || (anti <= lo && i < anti);
        else
            dark = (hi == 0 && anti <= lo && i < anti) || (lo == 255 && anti >= hi && i > anti);
        if (dark)
            set_entry(i, 0.5f, 0, 0.5f);
        else
            set_entry(i, i / 256.0f, i / 256.0f, i / 256.0f);
    }
}

void globcmap_t::build_doppler_map()
{
    const colour_table16& table = doppler_colour_table();
    for (int i = 0; i < 256; ++i)
        set_entry(i, table[i].red / 65535.0f, table[i].green / 65535.0f, table[i].blue / 65535.0f);
}

void globcmap_t::build_doppler_threshold_map()
{
    // The Doppler colours go in first, and the bands then overwrite the selected entries.
    build_doppler_map();
    struct band {
        int first, last, lo, hi;
    };
    // The blue and red limits count from the start of their own class: blue_lo = 10 and blue_hi =
    // 20 mark indices 138-148. Each loop stays between first and last, so a wrapped band cannot
    // spill into another class.
    const band bands[] = {{0, 127, grey_lo, grey_hi},
                          {128, 191, blue_lo + 128, blue_hi + 128},
                          {192, 255, red_lo + 192, red_hi + 192}};
    for (const band& b : bands)
        for (int i = b.first; i <= b.last; ++i)
            if (in_band(i, b.lo, b.hi))
                set_entry(i, 1, 0, 1);
}

void globcmap_t::build_strain_map()
{
    const colour_table16& palette = strain_palette(strain_palette_choice);
    const bool stretched = strain_palette_choice == 0 || strain_palette_choice == 1;
    set_entry(0, 0, 0, 0);
    // Starts at 1 because index 0 has segment -1, which must not be used as a subscript.
    for (int i = 1; i < 256; ++i) {
        const strain_segment& seg = strain_scale_segments()[strain_segment_of(i)];
        // Unless inverted, the palette is mirrored within the segment: index 1 takes entry 1 + 80
        // - 1 = 80. Quality is unaffected, because the entry stays in the same segment.
        const int entry = strain_inverted ? i : seg.first + seg.last() - i;
        const rgb16 ends[2] = {palette[seg.first], palette[seg.last()]};
        auto channel = [&](std::uint16_t rgb16::*c) {
            const float value = palette[entry].*c / 65535.0f;
            const float a = ends[0].*c / 65535.0f;
            const float b = ends[1].*c / 65535.0f;
            // Equal ends would make the division below divide by zero, so such a channel keeps its
            // palette value.
            if (!stretched || a == b)
                return value;
            // x is the position between the segment's end colours. The cubic keeps 0, 0.5 and 1 in
            // place but is steep at the ends and flat in the middle: x = 0.25 becomes about 0.34.
            const float x = (value - a) / (b - a);
            return a + (b - a) * (2 * (x - 0.5f) * (x - 0.5f) * (x - 0.5f) + 0.5f * x + 0.25f);
        };
        set_entry(i, channel(&rgb16::red), channel(&rgb16::green), channel(&rgb16::blue));
    }
}

void globcmap_t::update_byte_tables()
{
    auto to_byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(255.0f * v, 0.0f, 255.0f)); };
    for (int i = 0; i < 256; ++i) {
        red8[i] = to_byte(map_red[i]);
        green8[i] = to_byte(map_green[i]);
        blue8[i] = to_byte(map_blue[i]);
    }
}

void globcmap_t::map_image_rgb(const std::uint8_t* source, int source_width, int source_height,
                               std::uint8_t* destination, int destination_width, int destination_height, int x0,
                               int y0, bool grey) const
{
    if (!source || !destination || destination_height > source_height || destination_height <= 0 ||
        destination_width <= 0)
        return;
    const int width = std::min(source_width, destination_width);
    // The window is shifted to lie inside the source instead of being cut: 200 columns from a
    // 640-wide source with x0 = 500 start at 440. width never exceeds source_width, so the upper
    // limit is not negative.
    x0 = std::clamp(x0, 0, source_width - width);
    y0 = std::clamp(y0, 0, source_height - destination_height);
    for (int r = 0; r < destination_height; ++r) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y0 + r) * source_width + x0;
        std::uint8_t* out = destination + static_cast<std::size_t>(r) * destination_width * 3;
        // If the destination is wider than the source, the pixels to the right of width are left
        // untouched.
        for (int c = 0; c < width; ++c, out += 3) {
            const std::uint8_t v = in[c];
            out[0] = grey ? v : red8[v];
            out[1] = grey ? v : green8[v];
            out[2] = grey ? v : blue8[v];
        }
    }
}

void globcmap_t::map_image_rgba(const std::uint8_t* source, int source_width, int source_height,
                                std::uint8_t* destination, int destination_width, int destination_height,
                                float background_red, float background_green, float background_blue, float alpha,
                                bool flip, bool zero_transparent) const
{
    // The source is neither cropped nor scaled, so the destination must be at least as large in
    // both directions.
    if (!source || !destination || destination_width < source_width || destination_height < source_height)
        return;
    const auto full_alpha = static_cast<std::uint8_t>(255.0f * alpha);
    const std::uint8_t zero_alpha = zero_transparent ? 0 : full_alpha;
    // Padding takes the alpha of a zero pixel, so with zero_transparent it disappears together
    // with the empty image areas.
    const std::uint8_t fill[4] = {static_cast<std::uint8_t>(255.0f * background_red),
                                  static_cast<std::uint8_t>(255.0f * background_green),
                                  static_cast<std::uint8_t>(255.0f * background_blue), zero_alpha};
    for (int r = 0; r < destination_height; ++r) {
        std::uint8_t* out = destination + static_cast<std::size_t>(r) * destination_width * 4;
        int c = 0;
        if (r < source_height) {
            // Flipping reverses only the source rows; the padding rows still come last in the
            // destination.
            const int row = flip ? source_height - 1 - r : r;
            const std::uint8_t* in = source + static_cast<std::size_t>(row) * source_width;
            for (; c < source_width; ++c, out += 4) {
                const std::uint8_t v = in[c];
                out[0] = red8[v];
                out[1] = green8[v];
                out[2] = blue8[v];
                out[3] = v == 0 ? zero_alpha : full_alpha;
            }
        }
        // Fills the right margin of an image row, or a whole row below the image, where c is still
        // 0.
        for (; c < destination_width; ++c, out += 4)
            std::copy(fill, fill + 4, out);
    }
}

void globcmap_t::map_image_rgb_sampled(const std::uint8_t* source, int source_width, int source_height,
                                       std::uint8_t* destination, int output_width, int output_height,
                                       int step) const
{
    // The last sample has to lie inside the source: with width 100 and step 3 at most 34 columns
    // fit, as 3 * 33 = 99. The product is taken in 64 bits so that a large step cannot overflow
    // it.
    if (!source || !destination || output_width < 1 || output_height < 1 || step < 1 ||
        static_cast<long long>(step) * (output_width - 1) >= source_width ||
        static_cast<long long>(step) * (output_height - 1) >= source_height)
        return;
    std::uint8_t* out = destination;
    for (int r = 0; r < output_height; ++r)
        for (int c = 0; c < output_width; ++c, out += 3) {
            const std::uint8_t v = source[static_cast<std::size_t>(r) * step * source_width + c * step];
            out[0] = red8[v];
            out[1] = green8[v];
            out[2] = blue8[v];
        }
}

void globcmap_t::blend_with_underlay(const std::uint8_t* source, int source_width, int source_height,
                                     std::uint8_t* destination, int destination_width, int destination_height,
                                     int x0, int y0, double opacity, const std::uint8_t* underlay) const
{
    if (!source || !destination || !underlay || destination_height > source_height || destination_height <= 0 ||
        destination_width <= 0)
        return;
    const int width = std::min(source_width, destination_width);
    x0 = std::clamp(x0, 0, source_width - width);
    y0 = std::clamp(y0, 0, source_height - destination_height);
    // The weights h and 255 - h add up to 255, so results stay within a byte for an opacity of
    // 0..1. At 0.5, h is 127, and an underlay of 100 under a red of 200 gives (128 * 100 + 127 *
    // 200) / 255 = 149.
    const int h = static_cast<int>(255.0 * opacity);
    // In strain display index 0 means no value, so the underlay shows there at full strength
    // whatever the opacity.
    const bool zero_shows_underlay = res->rf_display->read() == 3;
    for (int r = 0; r < destination_height; ++r) {
        const std::size_t row = static_cast<std::size_t>(y0 + r) * source_width + x0;
        std::uint8_t* out = destination + static_cast<std::size_t>(r) * destination_width * 3;
        for (int c = 0; c < width; ++c, out += 3) {
            const int v = source[row + c];
            const int u = underlay[row + c];
            if (v == 0 && zero_shows_underlay) {
                out[0] = out[1] = out[2] = static_cast<std::uint8_t>(u);
                continue;
            }
            out[0] = static_cast<std::uint8_t>(((255 - h) * u + h * red8[v]) / 255);
            out[1] = static_cast<std::uint8_t>(((255 - h) * u + h * green8[v]) / 255);
            out[2] = static_cast<std::uint8_t>(((255 - h) * u + h * blue8[v]) / 255);
        }
    }
}

std::uint8_t globcmap_t::scale_index(float value, float quality)
{
    // Quality 1 selects segment 0 and quality 0 segment 9. The inner clamp keeps the conversion to
    // int in range, the outer one the segment number.
    const int s = std::clamp(9 - static_cast<int>(std::clamp(quality, -1.0f, 2.0f) * 9), 0, 9);
    const strain_segment& seg = strain_scale_segments()[s];
    // Value 0.5 at quality 0.5 falls in segment 5 (12 entries from 221): p = 5, index 226. The
    // result is never 0, which stays reserved for no value.
    const int p = std::clamp(static_cast<int>((seg.count - 1) * std::clamp(value, -1.0f, 2.0f)), 0, seg.count - 1);
    return static_cast<std::uint8_t>(seg.first + p);
}

double globcmap_t::scale_value(int index)
{
    const int s = strain_segment_of(index);
    // The range test is needed besides the segment test, because the lookup wraps: 257 would pass
    // as index 1.
    if (s < 0 || index < 0 || index > 255)
        return -1.0;
    const strain_segment& seg = strain_scale_segments()[s];
    // Truncation in scale_index loses a little on the way: value 0.5 at full quality is index 40,
    // which reads back as 39 / 79 = 0.494.
    return static_cast<double>(index - seg.first) / (seg.count - 1);
}

std::uint8_t globcmap_t::blend_scale_indices(int a, int b, int weight_a, int weight_b)
{
    int sa = strain_segment_of(a);
    int sb = strain_segment_of(b);
    // Within one segment the indices are linear in value and can be averaged directly. Two zeros
    // also end here and give 0.
    if (sa == sb)
        return static_cast<std::uint8_t>((a * weight_a + b * weight_b + 32768) >> 16);
    const auto& segments = strain_scale_segments();
    // An index without a value counts as the lowest value at the other's quality. Its segment must
    // be replaced too, since -1 would be a bad subscript below. The two cannot both be 0 here.
    if (a == 0) {
        a = segments[sb].first;
        sa = sb;
    }
    if (b == 0) {
        b = segments[sa].first;
        sb = sa;
    }
    // Averages the segment numbers first, then rescales both positions to the chosen segment and
    // averages those. For 80 and 81 at equal weights, s is 1, the positions become 59 and 0, and
    // the result is 81 + 30 = 111.
    const int s = (sa * weight_a + sb * weight_b + 32768) >> 16;
    auto rescaled = [&](int index, int own) {
        const int p = index - segments[own].first;
        // Rounding down keeps the position below the target segment's count, so the blend cannot
        // run into the next segment.
        return ((p * segments[s].count * 256) / segments[own].count) >> 8;
    };
    const long long blended =
        (static_cast<long long>(weight_a) * rescaled(a, sa) + static_cast<long long>(weight_b) * rescaled(b, sb) +
         32768) >> 16;
    return static_cast<std::uint8_t>(segments[s].first + blended);
}

bool globcmap_t::choose_reslice_subsampling()
{
    const reslice_info* entries = res->reslice->read();
    const double xscale = res->xscale->read();
    double sum = 0.0;
    // Each attached engine adds its image area in units of 250000 pixels, multiplied by the slab
    // depth in samples. Three 1000 x 1000 slices of zero thickness add up to 12, whose cube root
    // 2.29 gives a factor of 2.
    for (int i = 0; entries && i < reslice_view_count; ++i)
        if (entries[i].owner)
            sum += (2.0 * entries[i].thickness / xscale + 1.0) * entries[i].width * entries[i].height / 250000.0;
    // A bad pixel scale can make the sum infinite or not a number: clamp before converting.
    double factor = std::cbrt(sum);
    // Written as a negation so that a value that is not a number also becomes 1.
    if (!(factor >= 1.0))
        factor = 1.0;
    factor = std::min(factor, 16.0);
    subsample_x = subsample_y = static_cast<std::int32_t>(factor);
    return true;
}

bool globcmap_t::set_reslice_subsampling(int x, int y)
{
    subsample_x = x;
    subsample_y = y;
    return !(x == 1 && y == 1);
}

void globcmap_t::get_reslice_subsampling(int& x, int& y) const
{
    x = subsample_x;
    y = subsample_y;
}

std::int32_t globcmap_t::default_graphics_power()
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::default_graphics_power();
}
