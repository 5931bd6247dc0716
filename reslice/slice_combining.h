#pragma once
// Combining the slices of a thick reslice into one image: maximum, minimum or running
// average, with Doppler colour rules that compare flow values by band magnitude and average
// signed velocities, never mixing bands.
#include <cstdint>
#include <functional>

// How many slices lie on each side of the plane, and how far apart.
struct thick_slices {
    int K = 0;             // slices k = -K .. K
    double spacing = 0.0;  // world units between neighbouring slices
};

// Beyond this many slices a side the slab would take longer than anyone waits for.
inline constexpr int max_slices_a_side = 2000;

// K = int(thickness / (slice_subsampling * x_scale)) + 1 and spacing = thickness / K; a thin
// reslice (thickness 0, or not a positive number) has K = 0 and spacing 0.
thick_slices thick_slice_count(double thickness, int slice_subsampling, double x_scale);

enum class combine_mode { grey_maximum, grey_minimum, grey_average, doppler_maximum, doppler_minimum,
                          doppler_average };

// The mode of `compounding` (0 maximum, 1 minimum, 2 average) for grey or Doppler data.
combine_mode combine_mode_of(int compounding, bool doppler);

// Signed velocity of a Doppler value: v - 192 in the upper band, 127 - v in the lower, 0 for grey.
int doppler_velocity(int v);

// Combines one slice value `cur` into a combined value `out`; slice_number counts from 1.
class slice_combiner {
public:
    using scale_blend = std::function<int(int first, int second, int first_weight, int second_weight)>;

    // strain_blend, when given, averages RF shown as strain through the colour map's scale.
    slice_combiner(combine_mode mode, int slice_number, scale_blend strain_blend = {});

    std::uint8_t operator()(std::uint8_t out, std::uint8_t cur) const;
    // Combines count values of cur into out, both contiguous.
    void combine_row(std::uint8_t* out, const std::uint8_t* cur, std::size_t count) const;

    int new_weight() const { return w_new_; }
    int old_weight() const { return w_old_; }

private:
    std::uint8_t grey_average(int out, int cur) const;
    std::uint8_t doppler_average(int out, int cur) const;

    combine_mode mode_;
    int slice_number_;
    int w_new_;
    int w_old_;
    scale_blend strain_blend_;
};
