#pragma once
// Decoder of lossless, Huffman-coded JPEG streams (predictive coding of sample differences):
// one frame, one scan, sampling factors of 1, up to four components, precisions 2 to 16 bits,
// predictors 1 to 7, point transforms and restart intervals of whole rows.
//
// One decode runs at a time: the tables and row buffers are module-wide fixed storage.
#include <cstdint>

// Output kinds: bytes of the first component, 16-bit first component (machine order),
// or three bytes per pixel from the first three components.
enum lossless_jpeg_output : int { lossless_output_8 = 8, lossless_output_16 = 16, lossless_output_24 = 24 };

inline constexpr std::uint32_t lossless_jpeg_failed = 0xFFFF;

// Decodes `length` bytes of `stream` into `output`, which holds `columns` x `rows` pixels of
// `kind`. A stream whose frame is not exactly columns x rows is refused before anything is
// written. Returns 0 on success, lossless_jpeg_failed on failure (rows written so far stay).
std::uint32_t lossless_jpeg_decode(const std::uint8_t* stream, void* output, int kind, std::uint32_t length,
                                   int columns, int rows);
