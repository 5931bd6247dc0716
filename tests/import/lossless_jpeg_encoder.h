#pragma once
// A small lossless JPEG encoder for tests: any predictor, point transform, restart interval,
// one to four components, and a Huffman table with codes up to 16 bits long.
#include <cstdint>
#include <vector>

struct lossless_encoding {
    int width = 0;
    int height = 0;
    int precision = 8;
    int predictor = 1;
    int point_transform = 0;
    int components = 1;
    std::uint32_t restart_interval = 0;  // in pixels; 0 = none
    bool long_codes = false;             // a table whose codes reach 16 bits
    bool app_segment = false;            // an APP1 and a COM segment before the frame header
};

// `samples` holds width x height pixels of `components` interleaved values, already shifted
// right by the point transform.
std::vector<std::uint8_t> lossless_jpeg_encode(const lossless_encoding& e, const std::vector<std::uint16_t>& samples);
