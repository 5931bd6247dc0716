#pragma once
// PackBits (RLE) pixel data of 8-bit samples: a 64-byte header of segment count and offsets,
// then one segment per sample of the pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes `fragment` into `pixels` x `samples` interleaved bytes. Empty when the header does
// not match (count other than `samples`, first offset not 64, offsets not ascending inside
// the fragment) or when a segment does not fill the frame exactly.
std::vector<std::uint8_t> rle_decode(const std::uint8_t* fragment, std::size_t length, std::size_t pixels,
                                     int samples);
