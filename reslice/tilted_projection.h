#pragma once
// The slice stack of a thick reslice: the slab seen tilted about the image's vertical axis
// (slots 0-9) and horizontal axis (slots 10-19) by -45 ... +45 degrees in steps of 9, no 0.
// Each slice is squeezed by cos a and shifted by k sin a pixels before it is combined into a
// slot, so deeper slices move against shallower ones as the slab turns.
#include "reslice/slice_combining.h"

#include <array>
#include <cstdint>

inline constexpr int slice_stack_slots = 20;
inline constexpr std::array<float, 10> tilt_degrees = {-45, -36, -27, -18, -9, 9, 18, 27, 36, 45};

// The destination range [first, end) of one tilted slot along an axis of `size` pixels, and
// where its source walk starts (8-bit fixed point) and how fast it goes.
struct tilt_walk {
    int first = 0;
    int end = 0;
    int position = 128;
    int step = 0;
};

// The walk for slice k tilted by `degrees` along an axis of `size` pixels; empty (first >= end)
// when the squeezed slab covers no pixel.
tilt_walk tilted_walk(int size, float degrees, int k);

// Combines the work image of slice k into all twenty slots (each width x height, contiguous).
void project_slice(const std::uint8_t* work, int width, int height, int k, const slice_combiner& combine,
                   std::uint8_t* stack);
