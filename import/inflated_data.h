#pragma once
// zlib and gzip data inflated into a buffer of the size a header claims: every gzip member in
// turn (files joined with cat, bgzip's blocks), never a byte past the claim kept.
#include <cstdint>
#include <cstdio>

enum class inflation_status {
    complete,    // exactly the bytes wanted
    short_data,  // the data end before them
    too_long,    // the data hold more than them
    damaged,     // the stream is corrupt
};

struct inflation_result {
    inflation_status status = inflation_status::damaged;
    std::uint64_t produced = 0;  // bytes written to the buffer
};

// Inflates what follows in `file` into `out`, which holds `wanted` bytes; then inflates on into a
// small scratch buffer just far enough to tell whether more data follow. Input after the last
// complete member that begins no further stream is ignored, as gzip ignores it.
inflation_result inflate_into(std::FILE* file, std::uint8_t* out, std::uint64_t wanted);
