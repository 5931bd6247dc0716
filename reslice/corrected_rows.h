#pragma once
// Resampling a frame along its rows by per-row shifts (pressure correction).
#include <cstdint>

// Output row j is the input row at x = j + shifts[j] - shifts[10] (row 0 when the frame has
// no row 10), blended linearly between rows floor(x) and floor(x) + 1 with 8-bit weights.
// Rows that would read above the frame or past its last row are zeros, except that x = H - 1
// exactly keeps the last row. Doppler values of different flow bands are not blended: the
// nearer row wins.
void shift_rows(const std::uint8_t* in, int width, int height, const float* shifts, bool doppler,
                std::uint8_t* out);
