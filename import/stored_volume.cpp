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
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

struct cached_volume {
    std::string key;
    std::shared_ptr<const decoded_volume> volume;
};

cached_volume cache;

std::string key_of(const stored_volume_layout& layout)
{
    struct stat info{};
    if (stat(layout.data_path.c_str(), &info) != 0)
        return {};
    char text[320];
    std::snprintf(text, sizeof text, "|%lld|%lld|%d|%d|%d|%d|%a|%lld|%lld|%lld",
                  static_cast<long long>(layout.data_offset),
                  static_cast<long long>(layout.inflated_offset),
                  int(layout.type), int(layout.big_endian), int(layout.compressed), layout.channels,
                  layout.non_finite_value,
                  static_cast<long long>(layout.values), static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec);
    return layout.data_path + text;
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

// Reads the stored bytes: all `wanted` of them, or the status that says why not. The buffer is
// allocated once at the claimed size, left untouched beyond what the data fill.
stored_volume_status read_stored_bytes(const stored_volume_layout& layout, std::uint64_t wanted, stored_bytes& out,
                                       std::int64_t& bytes_present)
{
    const file_gate::file_ptr file = file_gate::open_for_reading(layout.data_path);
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
    // A file compressed as a whole (.nii.gz) holds its header in the stream before the values.
    const std::uint64_t skipped = layout.compressed ? std::uint64_t(std::max<std::int64_t>(0, layout.inflated_offset)) : 0;
    if (layout.compressed)
        if (const stored_volume_status told = check_inflated_size(file.get(), wanted, skipped, bytes_present);
            told != stored_volume_status::decoded)
            return told;
    out.words.reset(new (std::nothrow) std::uint16_t[(wanted + skipped + 1) / 2]);
    if (!out.words)
        return stored_volume_status::too_large;
    if (!layout.compressed) {
        out.size = wanted;
        return std::fread(out.data(), 1, wanted, file.get()) == wanted ? stored_volume_status::decoded
                                                                            : stored_volume_status::missing;
    }
    const inflation_result inflated = inflate_into(file.get(), out.data(), wanted + skipped);
    out.size = inflated.produced > skipped ? inflated.produced - skipped : 0;
    std::memmove(out.data(), out.data() + std::min(skipped, inflated.produced), out.size);
    bytes_present = std::int64_t(out.size);
    return status_of(inflated.status);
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

// 16-bit grey samples turned into the import's in their own buffer: unsigned as stored, signed
// plus 32768 (the top bit turned over).
template <typename T>
std::shared_ptr<decoded_volume> convert_in_place(stored_bytes& bytes, const stored_volume_layout& layout)
{
    auto volume = std::make_shared<decoded_volume>();
    volume->count = std::size_t(layout.values);
    volume->intercept = std::is_signed_v<T> ? -32768 : 0;
    const bool swap = layout.big_endian != (std::endian::native == std::endian::big);
    const std::uint16_t top = std::is_signed_v<T> ? 0x8000 : 0;
    std::uint16_t* samples = bytes.words.get();
    std::uint16_t lowest = 65535, highest = 0;
    for (std::size_t i = 0; i < volume->count; ++i) {
        const std::uint16_t stored = swap ? std::uint16_t((samples[i] >> 8) | (samples[i] << 8)) : samples[i];
        const auto sample = std::uint16_t(stored ^ top);
        samples[i] = sample;
        lowest = std::min(lowest, sample);
        highest = std::max(highest, sample);
    }
    volume->samples = std::move(bytes.words);
    volume->low = lowest;
    volume->high = highest;
    return volume;
}

template <typename T>
std::shared_ptr<decoded_volume> convert(stored_bytes& bytes, const stored_volume_layout& layout, stored_element type)
{
    if constexpr (sizeof(T) == 2 && std::is_integral_v<T>)
        if (layout.channels == 1)
            return convert_in_place<T>(bytes, layout);
    const auto count = std::size_t(layout.values);
    const auto channels = std::size_t(layout.channels);
    const bool swap = layout.big_endian != (std::endian::native == std::endian::big);
    const std::uint8_t* data = bytes.data();
    // Non-finite values count as the layout says (`finite` turns false); colour is the integer
    // part of the channels' mean, as the DICOM import takes it.
    const auto value = [&](std::size_t i, bool& finite) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const double v = element_value<T>(data + (i * channels + c) * sizeof(T), swap);
            finite = finite && std::isfinite(v);
            sum += std::isfinite(v) ? v : layout.non_finite_value;
        }
        if (channels == 1)
            return sum;
        return std::is_floating_point_v<T> ? sum / double(channels) : std::floor(sum / double(channels));
    };
    auto volume = std::make_shared<decoded_volume>();
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    bool integral = true;
    for (std::size_t i = 0; i < count; ++i) {
        bool finite = true;
        const double v = value(i, finite);
        low = std::min(low, v);
        high = std::max(high, v);
        integral = integral && v == std::floor(v);
        volume->non_finite += finite ? 0 : 1;
    }
    choose_mapping(*volume, type, low, high, integral);
    volume->count = count;
    volume->samples = std::make_unique_for_overwrite<std::uint16_t[]>(count);
    std::uint16_t lowest = 65535, highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool finite = true;
        const double v = value(i, finite);
        // Halved, so that values near the ends of a double's range do not overflow the difference.
        const double steps = (v * 0.5 - volume->intercept * 0.5) / (volume->slope * 0.5);
        const double sample = std::clamp(std::round(steps), 0.0, 65535.0);
        const auto s = std::uint16_t(sample);
        volume->samples[i] = s;
        volume->exact = volume->exact && sample * volume->slope + volume->intercept == v;
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    }
    volume->low = lowest;
    volume->high = highest;
    return volume;
}

std::shared_ptr<decoded_volume> convert(stored_bytes& bytes, const stored_volume_layout& layout)
{
    switch (layout.type) {
    case stored_element::u8: return convert<std::uint8_t>(bytes, layout, layout.type);
    case stored_element::i8: return convert<std::int8_t>(bytes, layout, layout.type);
    case stored_element::u16: return convert<std::uint16_t>(bytes, layout, layout.type);
    case stored_element::i16: return convert<std::int16_t>(bytes, layout, layout.type);
    case stored_element::u32: return convert<std::uint32_t>(bytes, layout, layout.type);
    case stored_element::i32: return convert<std::int32_t>(bytes, layout, layout.type);
    case stored_element::f32: return convert<float>(bytes, layout, layout.type);
    case stored_element::f64: return convert<double>(bytes, layout, layout.type);
    }
    return nullptr;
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

stored_volume_result decode_stored_volume(const stored_volume_layout& layout)
{
    stored_volume_result result;
    if (!is_regular_file(layout.data_path)) {
        struct stat info{};
        if (stat(layout.data_path.c_str(), &info) == 0)
            result.status = stored_volume_status::not_a_file;
        return result;
    }
    const std::string key = key_of(layout);
    if (key.empty() || layout.values <= 0)
        return result;
    if (cache.volume && cache.key == key) {
        result.status = stored_volume_status::decoded;
        result.volume = cache.volume;
        return result;
    }
    const int size = stored_element_bytes(layout.type) * std::max(1, layout.channels);
    // Refused before a byte is read: the stored bytes and the decoded samples must fit in memory.
    const auto per_value = std::uint64_t(size) + sizeof(std::uint16_t);
    const bool countable = std::uint64_t(layout.values) <= std::numeric_limits<std::uint64_t>::max() / per_value;
    result.memory_needed = countable ? std::uint64_t(layout.values) * per_value : std::numeric_limits<std::uint64_t>::max();
    if (result.memory_needed > machine_memory_bytes()) {
        result.status = stored_volume_status::too_large;
        return result;
    }
    // The last volume goes first: two need not be held at once.
    cache = {};
    stored_bytes bytes;
    std::int64_t bytes_present = 0;
    const std::uint64_t wanted = std::uint64_t(layout.values) * std::uint64_t(size);
    result.status = read_stored_bytes(layout, wanted, bytes, bytes_present);
    result.values_present = bytes_present / size;
    if (result.status != stored_volume_status::decoded)
        return result;
    cache = {key, convert(bytes, layout)};
    result.volume = cache.volume;
    return result;
}

void forget_stored_volume()
{
    cache = {};
}
