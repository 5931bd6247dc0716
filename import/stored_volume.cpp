#include "import/stored_volume.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>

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
    char text[256];
    std::snprintf(text, sizeof text, "|%lld|%lld|%d|%d|%d|%d|%lld|%lld|%lld", static_cast<long long>(layout.data_offset),
                  static_cast<long long>(layout.inflated_offset),
                  int(layout.type), int(layout.big_endian), int(layout.compressed), layout.channels,
                  static_cast<long long>(layout.values), static_cast<long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec);
    return layout.data_path + text;
}

struct closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, closer>;

// The stored bytes, at most `wanted`; fewer when the file or the stream ends first. False when
// the file cannot be opened; `damaged` when the compressed stream is corrupt. A compressed
// stream is inflated to one byte past `wanted` at most, so that a longer one shows.
bool read_stored_bytes(const stored_volume_layout& layout, std::uint64_t wanted, std::vector<std::uint8_t>& out,
                       bool& damaged)
{
    file_handle file(std::fopen(layout.data_path.c_str(), "rb"));
    if (!file || layout.data_offset < 0 || fseeko(file.get(), 0, SEEK_END) != 0)
        return false;
    const std::int64_t size = ftello(file.get());
    if (size < layout.data_offset || fseeko(file.get(), layout.data_offset, SEEK_SET) != 0)
        return false;
    const std::uint64_t present = std::uint64_t(size - layout.data_offset);
    if (!layout.compressed) {
        out.resize(std::size_t(std::min(present, wanted)));
        return std::fread(out.data(), 1, out.size(), file.get()) == out.size();
    }
    // Inflated in chunks, never past the claimed size and a byte: memory follows the data present.
    wanted += 1;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return false;
    std::vector<std::uint8_t> input(1 << 16);
    int result = Z_OK;
    while (result != Z_STREAM_END && out.size() < wanted) {
        if (stream.avail_in == 0) {
            stream.avail_in = unsigned(std::fread(input.data(), 1, input.size(), file.get()));
            stream.next_in = input.data();
            if (stream.avail_in == 0)
                break;
        }
        const std::size_t at = out.size();
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(wanted - at, 1 << 20));
        out.resize(at + chunk);
        stream.next_out = out.data() + at;
        stream.avail_out = unsigned(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(at + chunk - stream.avail_out);
        if (result != Z_OK && result != Z_STREAM_END) {
            damaged = result != Z_BUF_ERROR || stream.avail_in != 0;
            break;
        }
    }
    inflateEnd(&stream);
    return true;
}

double element_value(const std::uint8_t* p, stored_element type, bool big_endian)
{
    std::uint8_t b[8];
    const int n = stored_element_bytes(type);
    for (int k = 0; k < n; ++k)
        b[k] = big_endian ? p[n - 1 - k] : p[k];
    switch (type) {
    case stored_element::u8: return b[0];
    case stored_element::i8: return std::int8_t(b[0]);
    case stored_element::u16: { std::uint16_t v; std::memcpy(&v, b, 2); return v; }
    case stored_element::i16: { std::int16_t v; std::memcpy(&v, b, 2); return v; }
    case stored_element::u32: { std::uint32_t v; std::memcpy(&v, b, 4); return v; }
    case stored_element::i32: { std::int32_t v; std::memcpy(&v, b, 4); return v; }
    case stored_element::f32: { float v; std::memcpy(&v, b, 4); return v; }
    case stored_element::f64: { double v; std::memcpy(&v, b, 8); return v; }
    }
    return 0;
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
        v.slope = high > low ? (high - low) / 65535 : 1;
    }
}

std::shared_ptr<decoded_volume> convert(const std::vector<std::uint8_t>& bytes, const stored_volume_layout& layout)
{
    const auto size = std::size_t(stored_element_bytes(layout.type));
    const auto count = std::size_t(layout.values);
    const auto channels = std::size_t(layout.channels);
    const bool integer_type = layout.type != stored_element::f32 && layout.type != stored_element::f64;
    // Non-finite values count as 0; colour is the integer part of the channels' mean, as the
    // DICOM import takes it.
    bool all_finite = true;
    const auto value = [&](std::size_t i) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const double v = element_value(bytes.data() + (i * channels + c) * size, layout.type, layout.big_endian);
            all_finite = all_finite && std::isfinite(v);
            sum += std::isfinite(v) ? v : 0.0;
        }
        return channels == 1 ? sum : integer_type ? std::floor(sum / double(channels)) : sum / double(channels);
    };
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    bool integral = true;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = value(i);
        low = std::min(low, v);
        high = std::max(high, v);
        integral = integral && v == std::floor(v);
    }
    auto volume = std::make_shared<decoded_volume>();
    choose_mapping(*volume, layout.type, low, high, integral);
    volume->samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = value(i);
        const double sample = std::clamp(std::round((v - volume->intercept) / volume->slope), 0.0, 65535.0);
        volume->samples[i] = std::uint16_t(sample);
        volume->exact = volume->exact && sample * volume->slope + volume->intercept == v;
    }
    volume->exact = volume->exact && all_finite;
    const auto [lowest, highest] = std::minmax_element(volume->samples.begin(), volume->samples.end());
    volume->low = *lowest;
    volume->high = *highest;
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
    if (layout.values > std::numeric_limits<std::int64_t>::max() / size)
        return result;
    const std::uint64_t wanted = std::uint64_t(layout.values) * std::uint64_t(size);
    const std::uint64_t skipped = layout.compressed ? std::uint64_t(std::max<std::int64_t>(0, layout.inflated_offset)) : 0;
    std::vector<std::uint8_t> bytes;
    bool damaged = false;
    if (!read_stored_bytes(layout, wanted + skipped, bytes, damaged))
        return result;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<std::uint64_t>(skipped, bytes.size())));
    if (damaged) {
        result.status = stored_volume_status::damaged;
        return result;
    }
    if (bytes.size() > wanted) {
        result.status = stored_volume_status::too_long;
        return result;
    }
    if (bytes.size() < wanted) {
        result.status = stored_volume_status::short_data;
        result.values_present = std::int64_t(bytes.size()) / size;
        return result;
    }
    cache = {key, convert(bytes, layout)};
    result.status = stored_volume_status::decoded;
    result.volume = cache.volume;
    return result;
}

void forget_stored_volume()
{
    cache = {};
}
