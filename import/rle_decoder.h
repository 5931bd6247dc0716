#pragma once
// PackBits (RLE) pixel data: a 64-byte header of segment count and offsets, then one segment
// per byte of the pixel (per sample for 8 bits; high byte then low byte of each sample for 16).
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `fragment` into `pixels` x `samples` interleaved bytes, `samples` being the segment
// count. Empty when the header does not match (count other than `samples`, first offset not 64, offsets not ascending inside
// the fragment) or when a segment does not fill the frame exactly.
std::vector<std::uint8_t> rle_decode(const std::uint8_t* fragment, std::size_t length, std::size_t pixels,
                                     int samples);
