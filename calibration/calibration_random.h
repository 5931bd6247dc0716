#pragma once
// The calibration solvers' own pseudo-random generator: values 0 to 32767 whatever the C
// library's RAND_MAX, reproducible from a seed (tests seed it through the program clock).
#include <cstdint>

class calibration_random {
public:
    static constexpr int max_value = 32767;

    void seed(std::uint32_t value) { state_ = value; }
    int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    // A value in [0, 1].
    double unit() { return next() / static_cast<double>(max_value); }

private:
    std::uint32_t state_ = 1;
};
