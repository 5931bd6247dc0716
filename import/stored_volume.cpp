#include "import/stored_volume.h"

#include "files/file_gate.h"
#include "import/inflated_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

struct raw_volume_source {
    file_gate::file_ptr file;
    stored_volume_layout layout;
    // The stored bytes of the slice read last, kept for the next: a buffer freed after each
    // slice would be handed to the frame allocated next and held with it.
    mutable std::vector<std::uint8_t> slice_bytes;
};

namespace {

struct cached_volume {
    std::string layout_key;
    std::string key;
    std::shared_ptr<const decoded_volume> volume;
};

cached_volume cache;

// The layout and the file's identity: a file given new values of the same size and time stamp
// (renamed over the old one by a copy that keeps the time, or rewritten with its time put back)
// is still another file or has another change time.
// Which volume of which file: the same for every read of it, whatever the file holds.
std::string layout_key_of(const stored_volume_layout& layout)
{
    char text[200];
    std::snprintf(text, sizeof text, "|%lld|%lld|%d|%d|%d|%d|%a|%lld", static_cast<long long>(layout.data_offset),
                  static_cast<long long>(layout.inflated_offset), int(layout.type), int(layout.big_endian),
                  int(layout.compressed), layout.channels, layout.non_finite_value,
                  static_cast<long long>(layout.values));
    return layout.data_path + text;
}

// The layout and the file's identity: a file given new values of the same size and time stamp
// (renamed over the old one by a copy that keeps the time, or rewritten with its time put back)
// is still another file or has another change time. Empty when the file is gone.
std::string key_of(const stored_volume_layout& layout)
{
    struct stat info{};
    if (stat(layout.data_path.c_str(), &info) != 0)
        return {};
    char text[200];
    std::snprintf(text, sizeof text, "|%lld|%lld|%llu|%llu|%lld", static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
                  static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                  static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec);
    return layout_key_of(layout) + text;
}

// The stored bytes of a volume, in a buffer of 16-bit words that 16-bit grey samples are
// decoded into in place.
struct stored_bytes {
    std::unique_ptr<std::uint16_t[]> words;
    std::uint64_t size = 0;
    std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(words.get()); }
};

stored_volume_status status_of(inflation_status status)
{
    switch (status) {
    case inflation_status::complete: return stored_volume_status::decoded;
    case inflation_status::short_data: return stored_volume_status::short_data;
    case inflation_status::too_long: return stored_volume_status::too_long;
    case inflation_status::damaged: break;
    }
    return stored_volume_status::damaged;
}

// Compressed data that would not fill the claim exactly, told by inflating them into nothing
// unless a single gzip member's size field says they do: a claim that fits memory is then not
// taken for data that cannot fill it. Keeps the file where it was.
stored_volume_status check_inflated_size(std::FILE* file, std::uint64_t wanted, std::uint64_t skipped,
                                         std::int64_t& bytes_present)
{
    if (gzip_trailer_gives(file, wanted + skipped))
        return stored_volume_status::decoded;
    const off_t start = ftello(file);
    const inflation_result measured = measure_inflated(file, wanted + skipped);
    const std::uint64_t values_bytes = measured.produced > skipped ? measured.produced - skipped : 0;
    bytes_present = std::int64_t(std::min(values_bytes, wanted));
    if (fseeko(file, start, SEEK_SET) != 0)
        return stored_volume_status::missing;
    return status_of(measured.status);
}

// Opens the stored data at their first byte: the status says why not, or that raw data hold
// fewer than the `wanted` bytes (`bytes_present` then says how many they hold).
stored_volume_status open_stored_data(const stored_volume_layout& layout, std::uint64_t wanted, file_gate::file_ptr& file,
                                      std::int64_t& bytes_present)
{
    file = file_gate::open_for_reading(layout.data_path);
    if (!file || layout.data_offset < 0 || fseeko(file.get(), 0, SEEK_END) != 0)
        return stored_volume_status::missing;
    const std::int64_t size = ftello(file.get());
    if (size < layout.data_offset || fseeko(file.get(), layout.data_offset, SEEK_SET) != 0)
        return stored_volume_status::missing;
    const std::uint64_t present = std::uint64_t(size - layout.data_offset);
    if (!layout.compressed && present < wanted) {
        bytes_present = std::int64_t(present);
        return stored_volume_status::short_data;
    }
    return stored_volume_status::decoded;
}

// Inflates the compressed data of an open file: all `wanted` bytes of values, or the status
// that says why not. The buffer is allocated once at the claimed size, left untouched beyond
// what the data fill.
stored_volume_status inflate_stored_bytes(std::FILE* file, const stored_volume_layout& layout, std::uint64_t wanted,
                                          stored_bytes& out, std::int64_t& bytes_present)
{
    // A file compressed as a whole (.nii.gz) holds its header in the stream before the values.
    const auto skipped = std::uint64_t(std::max<std::int64_t>(0, layout.inflated_offset));
    if (const stored_volume_status told = check_inflated_size(file, wanted, skipped, bytes_present);
        told != stored_volume_status::decoded)
        return told;
    out.words.reset(new (std::nothrow) std::uint16_t[(wanted + skipped + 1) / 2]);
    if (!out.words)
        return stored_volume_status::too_large;
    const inflation_result inflated = inflate_into(file, out.data(), wanted + skipped);
    out.size = inflated.produced > skipped ? inflated.produced - skipped : 0;
    std::memmove(out.data(), out.data() + std::min(skipped, inflated.produced), out.size);
    bytes_present = std::int64_t(out.size);
    return status_of(inflated.status);
}

std::size_t value_bytes(const stored_volume_layout& layout)
{
    return std::size_t(stored_element_bytes(layout.type)) * std::size_t(std::max(1, layout.channels));
}

// The stored bytes of values `first` to `first + count` of a raw file into `bytes`; false when
// the file no longer holds them.
bool read_raw_values(const raw_volume_source& raw, std::size_t first, std::size_t count, std::uint8_t* bytes)
{
    const std::size_t size = value_bytes(raw.layout);
    const std::size_t wanted = count * size;
    const off_t at = off_t(raw.layout.data_offset) + off_t(first * size);
    const int fd = fileno(raw.file.get());
    for (std::size_t done = 0; done < wanted;) {
        const ssize_t got = pread(fd, bytes + done, wanted - done, at + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool swapped(const stored_volume_layout& layout)
{
    return layout.big_endian != (std::endian::native == std::endian::big);
}

// One stored element of type T, turned to this machine's byte order when the file's differs.
template <typename T>
double element_value(const std::uint8_t* p, bool swap)
{
    std::array<std::uint8_t, sizeof(T)> b;
    std::memcpy(b.data(), p, sizeof(T));
    if (swap)
        std::reverse(b.begin(), b.end());
    T v;
    std::memcpy(&v, b.data(), sizeof(T));
    return double(v);
}

// Value `i` of a block: non-finite values count as the layout says (`finite` turns false);
// colour is the integer part of the channels' mean, as the DICOM import takes it.
template <typename T>
double stored_value(const std::uint8_t* data, std::size_t i, const stored_volume_layout& layout, bool swap, bool& finite)
{
    const auto channels = std::size_t(layout.channels);
    double sum = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        const double v = element_value<T>(data + (i * channels + c) * sizeof(T), swap);
        finite = finite && std::isfinite(v);
        sum += std::isfinite(v) ? v : layout.non_finite_value;
    }
    if (channels == 1)
        return sum;
    return std::is_floating_point_v<T> ? sum / double(channels) : std::floor(sum / double(channels));
}

// 16-bit grey samples are the stored words themselves: unsigned as stored, signed plus 32768
// (the top bit turned over).
template <typename T>
bool word_samples(const stored_volume_layout& layout)
{
    return sizeof(T) == 2 && std::is_integral_v<T> && layout.channels == 1;
}

// Slope and intercept for values from `low` to `high`: identity where they fit, a shift where
// they are integers of a span of at most 65536, otherwise a linear scale.
void choose_mapping(decoded_volume& v, stored_element type, double low, double high, bool integral)
{
    if (type == stored_element::i8 || type == stored_element::i16 || (integral && low >= -32768 && high <= 32767 && low < 0)) {
        v.intercept = -32768;
    } else if (integral && low >= 0 && high <= 65535) {
        v.intercept = 0;
    } else if (integral && high - low <= 65535) {
        v.intercept = low;
    } else {
        v.intercept = low;
        v.slope = high > low ? (high * 0.5 - low * 0.5) / 32767.5 : 1;
    }
}

struct value_range {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    bool integral = true;
    std::size_t non_finite = 0;
};

template <typename T>
void widen_range(const std::uint8_t* data, std::size_t count, const stored_volume_layout& layout, value_range& range)
{
    const bool swap = swapped(layout);
    for (std::size_t i = 0; i < count; ++i) {
        bool finite = true;
        const double v = stored_value<T>(data, i, layout, swap, finite);
        range.low = std::min(range.low, v);
        range.high = std::max(range.high, v);
        range.integral = range.integral && v == std::floor(v);
        range.non_finite += finite ? 0 : 1;
    }
}

// The samples of `count` stored values under the volume's mapping; `out` may be the block
// itself for 16-bit samples. True when every value comes back exactly from its sample.
template <typename T>
bool samples_of_block(const std::uint8_t* data, std::size_t count, const stored_volume_layout& layout,
                      const decoded_volume& volume, std::uint16_t* out)
{
    const bool swap = swapped(layout);
    if (word_samples<T>(layout)) {
        const std::uint16_t top = std::is_signed_v<T> ? 0x8000 : 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t stored;
            std::memcpy(&stored, data + i * 2, 2);
            out[i] = std::uint16_t((swap ? std::uint16_t((stored >> 8) | (stored << 8)) : stored) ^ top);
        }
        return true;
    }
    bool exact = true;
    for (std::size_t i = 0; i < count; ++i) {
        bool finite = true;
        const double v = stored_value<T>(data, i, layout, swap, finite);
        // Halved, so that values near the ends of a double's range do not overflow the difference.
        const double steps = (v * 0.5 - volume.intercept * 0.5) / (volume.slope * 0.5);
        const double sample = std::clamp(std::round(steps), 0.0, 65535.0);
        out[i] = std::uint16_t(sample);
        exact = exact && sample * volume.slope + volume.intercept == v;
    }
    return exact;
}

// Calls `f` with a value of the layout's element type.
template <typename F>
decltype(auto) with_element_type(stored_element type, F&& f)
{
    switch (type) {
    case stored_element::u8: return f(std::uint8_t{});
    case stored_element::i8: return f(std::int8_t{});
    case stored_element::u16: return f(std::uint16_t{});
    case stored_element::i16: return f(std::int16_t{});
    case stored_element::u32: return f(std::uint32_t{});
    case stored_element::i32: return f(std::int32_t{});
    case stored_element::f32: return f(float{});
    case stored_element::f64: break;
    }
    return f(double{});
}

// Values read from a raw file this many at a time: a few megabytes, however large the volume.
constexpr std::size_t block_values = std::size_t(1) << 19;

// Calls `use(data, first, count)` for the volume's values block after block: all at once from
// `memory`, else read from `raw`. False when the file no longer gives them all.
template <typename Use>
bool visit_blocks(const std::uint8_t* memory, const raw_volume_source* raw, std::size_t count, Use&& use)
{
    if (memory) {
        use(memory, std::size_t(0), count);
        return true;
    }
    std::vector<std::uint8_t> bytes(std::min(block_values, count) * value_bytes(raw->layout));
    for (std::size_t first = 0; first < count; first += block_values) {
        const std::size_t n = std::min(block_values, count - first);
        if (!read_raw_values(*raw, first, n, bytes.data()))
            return false;
        use(bytes.data(), first, n);
    }
    return true;
}

// The volume's mapping, sample range and exactness, from its values in `memory` or in `raw`;
// the samples are kept in `samples` when given (which may be `memory` for 16-bit samples).
// Null when the raw file no longer gives every value.
template <typename T>
std::shared_ptr<decoded_volume> decode_values(const std::uint8_t* memory, const raw_volume_source* raw,
                                              const stored_volume_layout& layout, std::uint16_t* samples)
{
    auto volume = std::make_shared<decoded_volume>();
    volume->count = std::size_t(layout.values);
    if (word_samples<T>(layout)) {
        volume->intercept = std::is_signed_v<T> ? -32768 : 0;
    } else {
        value_range range;
        const auto widen = [&](const std::uint8_t* data, std::size_t, std::size_t n) {
            widen_range<T>(data, n, layout, range);
        };
        if (!visit_blocks(memory, raw, volume->count, widen))
            return nullptr;
        choose_mapping(*volume, layout.type, range.low, range.high, range.integral);
        volume->non_finite = range.non_finite;
    }
    std::vector<std::uint16_t> scratch(samples ? 0 : std::min(block_values, volume->count));
    std::uint16_t lowest = 65535, highest = 0;
    bool exact = true;
    const auto sample = [&](const std::uint8_t* data, std::size_t first, std::size_t n) {
        std::uint16_t* out = samples ? samples + first : scratch.data();
        exact = samples_of_block<T>(data, n, layout, *volume, out) && exact;
        for (std::size_t i = 0; i < n; ++i) {
            lowest = std::min(lowest, out[i]);
            highest = std::max(highest, out[i]);
        }
    };
    if (!visit_blocks(memory, raw, volume->count, sample))
        return nullptr;
    volume->low = lowest;
    volume->high = highest;
    volume->exact = exact;
    return volume;
}

// Inflated data decoded into samples held in memory: 16-bit ones in their own buffer.
std::shared_ptr<decoded_volume> decode_inflated(stored_bytes& bytes, const stored_volume_layout& layout)
{
    return with_element_type(layout.type, [&](auto element) {
        using T = decltype(element);
        if (word_samples<T>(layout)) {
            auto volume = decode_values<T>(bytes.data(), nullptr, layout, bytes.words.get());
            volume->samples = std::move(bytes.words);
            return volume;
        }
        auto samples = std::make_unique_for_overwrite<std::uint16_t[]>(std::size_t(layout.values));
        auto volume = decode_values<T>(bytes.data(), nullptr, layout, samples.get());
        volume->samples = std::move(samples);
        return volume;
    });
}

// Raw data left in their file, which stays open: read once for the mapping and range here, and
// slice by slice as frames ask for them.
std::shared_ptr<decoded_volume> decode_raw(file_gate::file_ptr file, const stored_volume_layout& layout)
{
    auto raw = std::make_shared<raw_volume_source>();
    raw->file = std::move(file);
    raw->layout = layout;
    auto volume = with_element_type(layout.type, [&](auto element) {
        return decode_values<decltype(element)>(nullptr, raw.get(), layout, nullptr);
    });
    if (volume)
        volume->raw = std::move(raw);
    return volume;
}

} // namespace

int stored_element_bytes(stored_element type)
{
    switch (type) {
    case stored_element::u8: case stored_element::i8: return 1;
    case stored_element::u16: case stored_element::i16: return 2;
    case stored_element::u32: case stored_element::i32: case stored_element::f32: return 4;
    case stored_element::f64: return 8;
    }
    return 1;
}

std::uint64_t machine_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

bool is_regular_file(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

stored_volume_result decode_stored_volume(const stored_volume_layout& layout, bool begins_load)
{
    stored_volume_result result;
    const std::string key = key_of(layout);
    if (cache.volume && !key.empty() && cache.key == key) {
        result.status = stored_volume_status::decoded;
        result.volume = cache.volume;
        return result;
    }
    // Slices taken from the file before it changed and after would not make one volume.
    if (!begins_load && cache.volume && cache.layout_key == layout_key_of(layout)) {
        result.status = stored_volume_status::changed;
        return result;
    }
    if (!is_regular_file(layout.data_path)) {
        struct stat info{};
        if (stat(layout.data_path.c_str(), &info) == 0)
            result.status = stored_volume_status::not_a_file;
        return result;
    }
    if (key.empty() || layout.values <= 0)
        return result;
    const int size = stored_element_bytes(layout.type) * std::max(1, layout.channels);
    // Refused before a byte is read: the stored bytes and the decoded samples must fit in memory.
    const auto per_value = std::uint64_t(size) + sizeof(std::uint16_t);
    const bool countable = std::uint64_t(layout.values) <= std::numeric_limits<std::uint64_t>::max() / per_value;
    result.memory_needed = countable ? std::uint64_t(layout.values) * per_value : std::numeric_limits<std::uint64_t>::max();
    // Compressed data are inflated with the bytes before their values.
    if (const auto skipped = std::uint64_t(std::max<std::int64_t>(0, layout.inflated_offset)); layout.compressed)
        result.memory_needed += std::min(skipped, std::numeric_limits<std::uint64_t>::max() - result.memory_needed);
    if (result.memory_needed > machine_memory_bytes()) {
        result.status = stored_volume_status::too_large;
        return result;
    }
    // The last volume goes first: two need not be held at once.
    cache = {};
    file_gate::file_ptr file;
    std::int64_t bytes_present = 0;
    const std::uint64_t wanted = std::uint64_t(layout.values) * std::uint64_t(size);
    result.status = open_stored_data(layout, wanted, file, bytes_present);
    std::shared_ptr<decoded_volume> volume;
    if (result.status == stored_volume_status::decoded && layout.compressed) {
        stored_bytes bytes;
        result.status = inflate_stored_bytes(file.get(), layout, wanted, bytes, bytes_present);
        if (result.status == stored_volume_status::decoded)
            volume = decode_inflated(bytes, layout);
    } else if (result.status == stored_volume_status::decoded) {
        volume = decode_raw(std::move(file), layout);
        // The file shrank while it was read.
        if (!volume)
            result.status = stored_volume_status::missing;
    }
    result.values_present = bytes_present / size;
    if (result.status != stored_volume_status::decoded)
        return result;
    cache = {layout_key_of(layout), key, std::move(volume)};
    result.volume = cache.volume;
    return result;
}

bool copy_decoded_samples(const decoded_volume& volume, std::size_t first, std::size_t count, std::uint16_t* out)
{
    if (first > volume.count || count > volume.count - first)
        return false;
    if (volume.samples) {
        std::copy_n(volume.samples.get() + first, count, out);
        return true;
    }
    if (!volume.raw)
        return false;
    const raw_volume_source& raw = *volume.raw;
    return with_element_type(raw.layout.type, [&](auto element) {
        using T = decltype(element);
        // 16-bit samples are read into their place and turned there.
        if (word_samples<T>(raw.layout)) {
            const auto bytes = reinterpret_cast<std::uint8_t*>(out);
            if (!read_raw_values(raw, first, count, bytes))
                return false;
            samples_of_block<T>(bytes, count, raw.layout, volume, out);
            return true;
        }
        raw.slice_bytes.resize(count * value_bytes(raw.layout));
        if (!read_raw_values(raw, first, count, raw.slice_bytes.data()))
            return false;
        samples_of_block<T>(raw.slice_bytes.data(), count, raw.layout, volume, out);
        return true;
    });
}

void forget_stored_volume()
{
    cache = {};
}
