#pragma once
// The one global colour map: turns the 8-bit values of frame images (B-scans, colour-Doppler
// frames, strain images, thresholded images) into display colours. It rebuilds its tables
// whenever the display settings change and then raises RES_CMAP_CHANGED; the views reload
// its OpenGL pixel maps at their next paint.
//
// Besides the tables it holds the pixel services of the two-dimensional displays (plain,
// cropped, subsampled and blended conversions, and the zoomed resampler of the views), the
// arithmetic of the strain scale and the reslice subsampling factors.
#include "resources/base_functor.h"
#include "views/colour_tables.h"
#include "views/zoom_work.h"

#include <array>
#include <cstdint>

class globcmap_t {
public:
    globcmap_t();
    ~globcmap_t();
    globcmap_t(const globcmap_t&) = delete;
    globcmap_t& operator=(const globcmap_t&) = delete;

    // Change procedure on the twelve display settings.
    void settings_changed();

    // Loads the tables as the GL index-to-RGBA pixel maps (needs a current context).
    void set_gl_pixel_maps() const;
    // 1 red, 2 green, 3 cyan; any other kind leaves the GL colour alone.
    static void set_gl_marker_colour(int kind);

    float red(int index) const { return map_red[index & 255]; }
    float green(int index) const { return map_green[index & 255]; }
    float blue(int index) const { return map_blue[index & 255]; }
    std::uint8_t red_byte(int index) const { return red8[index & 255]; }
    std::uint8_t green_byte(int index) const { return green8[index & 255]; }
    std::uint8_t blue_byte(int index) const { return blue8[index & 255]; }

    // A window at (x0, y0) of the source, mapped (or as grey) into packed RGB.
    void map_image_rgb(const std::uint8_t* source, int source_width, int source_height, std::uint8_t* destination,
                       int destination_width, int destination_height, int x0, int y0, bool grey) const;
    // The whole source into packed RGBA, the rest of the destination in the background.
    void map_image_rgba(const std::uint8_t* source, int source_width, int source_height, std::uint8_t* destination,
                        int destination_width, int destination_height, float background_red, float background_green,
                        float background_blue, float alpha, bool flip, bool zero_transparent) const;
    // Every step-th pixel of every step-th row.
    void map_image_rgb_sampled(const std::uint8_t* source, int source_width, int source_height,
                               std::uint8_t* destination, int output_width, int output_height, int step) const;
    // Like map_image_rgb, blended over an 8-bit underlay of the source's size.
    void blend_with_underlay(const std::uint8_t* source, int source_width, int source_height,
                             std::uint8_t* destination, int destination_width, int destination_height, int x0,
                             int y0, double opacity, const std::uint8_t* underlay) const;

    // The display resampler of the views: the output's top left samples source coordinate
    // (origin_x, origin_y); a negative zoom_y flips the output vertically. `holes`: zero
    // pixels carry no data. `grey`: bypass the map. The optional underlay has the source's
    // size. `work` keeps the work arrays between calls (one per view); null uses its own.
    void zoom_image_rgba(const std::uint8_t* source, int source_width, int source_height,
                         std::uint8_t* destination, int output_width, int output_height, float origin_x,
                         float origin_y, float zoom_x, float zoom_y, bool holes, bool grey, double underlay_opacity,
                         const std::uint8_t* underlay, zoom_work* work = nullptr) const;

    // Strain scale: value and quality (0..1 each) to an index, and back to the value.
    static std::uint8_t scale_index(float value, float quality);
    static double scale_value(int index);
    // Blends with 16-bit fixed-point weights that sum to 65536.
    static std::uint8_t blend_scale_indices(int a, int b, int weight_a, int weight_b);
    // Colour-Doppler indices of different classes do not mix: the heavier weight wins.
    static std::uint8_t blend_indices(int a, int b, int weight_a, int weight_b)
    {
        const int mixed = (a * weight_a + b * weight_b + 32768) >> 16;
        const int heavier = weight_b >= weight_a ? b : a;
        return static_cast<std::uint8_t>(same_doppler_class(a, b) ? mixed : heavier);
    }
    // The same with 8-bit weights that sum to 256, in 16-bit arithmetic (a x weight_a +
    // b x weight_b + 128 stays below 65536), so that a vectorised loop of it works on twice the
    // lanes of a 32-bit one. Equals blend_indices(a, b, 256 weight_a, 256 weight_b).
    static std::uint8_t blend_indices_256(std::uint8_t a, std::uint8_t b, std::uint16_t weight_a,
                                          std::uint16_t weight_b)
    {
        const auto mixed = static_cast<std::uint16_t>(a * weight_a + b * weight_b + 128) >> 8;
        const std::uint8_t heavier = weight_b >= weight_a ? b : a;
        return same_doppler_class(a, b) ? static_cast<std::uint8_t>(mixed) : heavier;
    }
    // Same class: the top bits agree, and below 128 the second bit does not matter.
    static bool same_doppler_class(int a, int b) { return ((a ^ b) & (0x80 | ((a & 0x80) >> 1))) == 0; }

    // From the attached reslice engines' sizes; always true.
    bool choose_reslice_subsampling();
    // False when both factors are 1.
    bool set_reslice_subsampling(int x, int y);
    void get_reslice_subsampling(int& x, int& y) const;

    static std::int32_t default_graphics_power();

private:
    void read_settings();
    void build();
    void build_grey_map();
    void build_threshold_map(int lo, int hi, int anti);
    void build_doppler_map();
    void build_doppler_threshold_map();
    void build_strain_map();
    void update_byte_tables();
    void set_entry(int index, float r, float g, float b);

    bool doppler = false;
    bool strain_mode = false;
    bool threshold = false;
    std::int32_t grey_lo = 0, grey_hi = 0, grey_anti = 0, red_lo = 0, red_hi = 0, blue_lo = 0, blue_hi = 0;
    long strain_palette_choice = 4;
    bool strain_inverted = false;
    std::array<float, 256> map_red{}, map_green{}, map_blue{};
    float map_alpha = 1.0f;
    std::array<std::uint8_t, 256> red8{}, green8{}, blue8{};
    std::int32_t subsample_x = 1, subsample_y = 1;
    pmf_functor<globcmap_t>* listener = nullptr;
};

// The program's one colour map: null until start-up creates it.
extern globcmap_t* global_cmap;
