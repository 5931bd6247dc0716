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

// Inflates what follows in `file` as inflate_into() does, keeping nothing: `produced` counts the
// bytes up to one past `wanted`, so that data that do not fill the claim, or overflow it, are
// told before a buffer of the claimed size is taken.
inflation_result measure_inflated(std::FILE* file, std::uint64_t wanted);

// True when the last four bytes of `file`, a gzip member's size field, give `wanted` (modulo
// 2^32): a file of one member then holds the bytes wanted. The file's position is kept.
bool gzip_trailer_gives(std::FILE* file, std::uint64_t wanted);
