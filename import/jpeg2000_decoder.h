#pragma once
// JPEG 2000 code streams through OpenJPEG's stream interface, from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

struct jpeg2000_expectation {
    int columns = 0;
    int rows = 0;
    bool is_signed = false;
};

// The first component's samples (low 16 bits of each), or empty when the stream does not
// decode or is not one component of exactly the expected size and signedness.
std::vector<std::int32_t> jpeg2000_decode(const std::uint8_t* data, std::size_t length,
                                          const jpeg2000_expectation& expected);
