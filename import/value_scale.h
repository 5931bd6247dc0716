#pragma once
// One linear scale for the stored samples of a data set: value = sample x slope + intercept
// (the intercept already shifted for signed samples). Frames whose own rescale differs from
// the data set's are moved onto its scale where every one of their values lands there on a
// whole sample, and refused by name where not: a sample holds no fraction.
#include <cstddef>
#include <cstdint>
#include <string>

struct value_scale {
    double slope = 1.0;
    double intercept = 0.0;
    bool operator==(const value_scale&) const = default;
};

// Rewrites `count` samples stored on `own` to `common`, and `padding` with them; empty on
// success, otherwise why not, the samples left as they were.
std::string move_to_scale(std::uint16_t* samples, std::size_t count, value_scale own, value_scale common,
                          std::uint16_t& padding);
std::string move_to_scale(std::uint8_t* samples, std::size_t count, value_scale own, value_scale common);
