/*
 * Inflates zlib or gzip data from an open file through one inflater, which reads blocks of 64 KB
 * and carries on across joined members. One entry point fills the caller's buffer and the other
 * merely counts, and both try for one byte beyond the claim to tell an exact fit from too much.
 * The trailer check inflates nothing and looks at the file's last bytes instead.
 */
#include "import/inflated_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// The fixed part of a gzip member's header: a stream that fails within it began no member.
constexpr uLong member_header_bytes = 10;

class inflater {
public:
    // 15 asks for the largest window, and the added 32 lets zlib tell a gzip header from a zlib
    // one by itself.
    explicit inflater(std::FILE* file) : file_(file) { ready_ = inflateInit2(&stream_, 15 + 32) == Z_OK; }
    ~inflater() { inflateEnd(&stream_); }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;

    // Inflates into `out` until `size` bytes are made or the input ends; `produced` counts them.
    // False when the data are damaged.
    bool fill(std::uint8_t* out, std::uint64_t size, std::uint64_t& produced)
    {
        produced = 0;
        if (!ready_)
            return false;
        // `ended_` outlasts the call: once the input has ended, another fill() makes nothing and
        // still returns true.
        while (produced < size && !ended_) {
            if (stream_.avail_in == 0 && !refill()) {
                // Running out of input is no failure here; the caller sees fewer bytes than it
                // asked for.
                ended_ = true;
                break;
            }
            // zlib counts output space in 32 bits, so large requests go in steps of at most 1 GiB.
            const auto room = unsigned(std::min<std::uint64_t>(size - produced, 1u << 30));
            stream_.next_out = out + produced;
            stream_.avail_out = room;
            // Z_BUF_ERROR is let through below, as it says only that no progress was possible; the
            // next round refills the input.
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const unsigned made = room - stream_.avail_out;
            produced += made;
            if (result == Z_STREAM_END) {
                // Another member may follow: it starts from a fresh state.
                after_member_ = true;
                // The reset keeps the unread input but sets total_in to 0, so the header test
                // below counts the next member's bytes alone.
                if (inflateReset(&stream_) != Z_OK)
                    return false;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Bytes after a complete member that begin no stream are padding, as gzip takes them.
                if (after_member_ && made == 0 && stream_.total_in <= member_header_bytes)
                    ended_ = true;
                else
                    return false;
            }
        }
        return true;
    }

private:
    bool refill()
    {
        stream_.avail_in = unsigned(std::fread(input_.data(), 1, input_.size(), file_));
        stream_.next_in = input_.data();
        return stream_.avail_in > 0;
    }

    std::FILE* file_;
    z_stream stream_{};
    std::array<std::uint8_t, 1 << 16> input_{};
    bool ready_ = false;
    bool after_member_ = false;
    bool ended_ = false;
};

inflation_status status_of_count(std::uint64_t produced, std::uint64_t wanted)
{
    if (produced < wanted)
        return inflation_status::short_data;
    return produced > wanted ? inflation_status::too_long : inflation_status::complete;
}

} // namespace

inflation_result inflate_into(std::FILE* file, std::uint8_t* out, std::uint64_t wanted)
{
    inflation_result result;
    inflater in(file);
    // A failed fill leaves the status at its default, damaged.
    if (!in.fill(out, wanted, result.produced))
        return result;
    if (result.produced < wanted) {
        result.status = inflation_status::short_data;
        return result;
    }
    // The caller's buffer is full, so the probe has a byte of its own. It may also take zlib
    // through the member's trailer, and an error found there leaves the result damaged although
    // all wanted bytes were made.
    std::uint8_t one_more = 0;
    std::uint64_t extra = 0;
    if (in.fill(&one_more, 1, extra))
        result.status = extra > 0 ? inflation_status::too_long : inflation_status::complete;
    return result;
}

inflation_result measure_inflated(std::FILE* file, std::uint64_t wanted)
{
    inflation_result result;
    inflater in(file);
    std::array<std::uint8_t, 1 << 16> scratch{};
    while (result.produced <= wanted) {
        std::uint64_t made = 0;
        // Stops one past the claim: for 100 wanted bytes at most 101 are made, and 101 already
        // means too long.
        const auto room = std::min<std::uint64_t>(scratch.size(), wanted + 1 - result.produced);
        if (!in.fill(scratch.data(), room, made))
            return result;
        result.produced += made;
        if (made < room)
            break;
    }
    result.status = status_of_count(result.produced, wanted);
    return result;
}

bool gzip_trailer_gives(std::FILE* file, std::uint64_t wanted)
{
    const off_t position = ftello(file);
    std::uint8_t size[4] = {};
    const bool read = fseeko(file, -4, SEEK_END) == 0 && std::fread(size, 1, 4, file) == 4;
    // Put back whether or not the size could be read.
    fseeko(file, position, SEEK_SET);
    const std::uint32_t stored = std::uint32_t(size[0]) | std::uint32_t(size[1]) << 8 | std::uint32_t(size[2]) << 16
                                 | std::uint32_t(size[3]) << 24;
    // The field holds the size modulo 2^32, so a claim of 2^32 + 5 matches a stored 5.
    return read && stored == std::uint32_t(wanted & 0xFFFFFFFFu);
}
