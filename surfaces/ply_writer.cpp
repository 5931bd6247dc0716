/*
 * Writes a binary little-endian PLY file value by value, converting each double to the type
 * declared for its place. Comments, elements and properties can be added only until write_header,
 * and body values only after it. From then on element_, instance_, property_ and list_left_ form a
 * cursor that write() reads and advance() moves, so the caller must supply values in exactly the
 * declared order.
 */
#include "surfaces/ply_writer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t longest_comment = 1024;

template <typename T>
bool put_little_endian(std::FILE* stream, T value)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    return std::fwrite(raw, sizeof(T), 1, stream) == 1;
}

// Integers are truncated towards zero and held to their type's range.
template <typename T>
T integer_of(double value)
{
    // Only NaN differs from itself. It must be caught here, since clamp would let it through and
    // its conversion to an integer is undefined.
    if (!(value == value))
        return 0;
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    // Clamping comes before the cast because converting an out-of-range double is undefined. For
    // int8, 300 gives 127 and -2.9 gives -2.
    return static_cast<T>(std::trunc(std::clamp(value, low, high)));
}

} // namespace

bool ply_writer::add_comment(const std::string& text)
{
    // A line break would end the comment and turn the rest into a header line of its own.
    if (header_written_ || text.size() >= longest_comment || text.find_first_of("\r\n") != std::string::npos)
        return false;
    comments_.push_back(text);
    return true;
}

bool ply_writer::add_element(const std::string& name, long count)
{
    if (header_written_ || name.empty() || count < 0)
        return false;
    elements_.push_back({name, count, {}});
    return true;
}

// Joins the element added last, so an element must come first. The uint8 count type is only a
// filler for a scalar.
bool ply_writer::add_scalar_property(const std::string& name, ply_scalar type)
{
    if (header_written_ || elements_.empty() || name.empty())
        return false;
    elements_.back().properties.push_back({name, false, ply_scalar::uint8, type});
    return true;
}

bool ply_writer::add_list_property(const std::string& name, ply_scalar count_type, ply_scalar type)
{
    if (header_written_ || elements_.empty() || name.empty() || count_type == ply_scalar::float32 ||
        count_type == ply_scalar::float64)
        return false;
    elements_.back().properties.push_back({name, true, count_type, type});
    return true;
}

bool ply_writer::write_header()
{
    if (header_written_ || !stream_)
        return false;
    std::string header = "ply\nformat binary_little_endian 1.0\n";
    for (const std::string& c : comments_)
        header += "comment " + c + "\n";
    for (const element& e : elements_) {
        header += "element " + e.name + " " + std::to_string(e.count) + "\n";
        for (const property& p : e.properties)
            header += p.is_list ? std::string("property list ") + ply_scalar_name(p.count_type) + " " +
                                      ply_scalar_name(p.type) + " " + p.name + "\n"
                                : std::string("property ") + ply_scalar_name(p.type) + " " + p.name + "\n";
    }
    header += "end_header\n";
    // Set before the write, so a header that failed to go out cannot be tried again.
    header_written_ = true;
    element_ = 0;
    // Elements that take no bytes are named in the header but skipped by the cursor, which must
    // rest on a place that expects a value. If none is left, write() refuses everything.
    while (element_ < elements_.size() && (elements_[element_].count == 0 || elements_[element_].properties.empty()))
        ++element_;
    return std::fwrite(header.data(), 1, header.size(), stream_) == header.size();
}

bool ply_writer::put(ply_scalar type, double value)
{
    switch (type) {
    case ply_scalar::int8:
        return put_little_endian(stream_, integer_of<std::int8_t>(value));
    case ply_scalar::uint8:
        return put_little_endian(stream_, integer_of<std::uint8_t>(value));
    case ply_scalar::int16:
        return put_little_endian(stream_, integer_of<std::int16_t>(value));
    case ply_scalar::uint16:
        return put_little_endian(stream_, integer_of<std::uint16_t>(value));
    case ply_scalar::int32:
        return put_little_endian(stream_, integer_of<std::int32_t>(value));
    case ply_scalar::uint32:
        return put_little_endian(stream_, integer_of<std::uint32_t>(value));
    case ply_scalar::float32:
        return put_little_endian(stream_, static_cast<float>(value));
    case ply_scalar::float64:
        return put_little_endian(stream_, value);
    }
    return false;
}

// Moves to the next property, then the next instance, then the next element with values. Two
// instances with x and y are thus filled as x0, y0, x1, y1.
void ply_writer::advance()
{
    list_left_ = -1;
    if (++property_ < elements_[element_].properties.size())
        return;
    property_ = 0;
    if (++instance_ < elements_[element_].count)
        return;
    instance_ = 0;
    do
        ++element_;
    while (element_ < elements_.size() && (elements_[element_].count == 0 || elements_[element_].properties.empty()));
}

bool ply_writer::write(double value)
{
    if (!header_written_ || element_ >= elements_.size())
        return false;
    const property& p = elements_[element_].properties[property_];
    if (!p.is_list) {
        const bool ok = put(p.type, value);
        advance();
        return ok;
    }
    // The first value for a list is its length. A negative one or NaN is refused without moving
    // the cursor.
    if (list_left_ < 0) {
        if (!(value >= 0))
            return false;
        const bool ok = put(p.count_type, value);
        list_left_ = integer_of<std::int32_t>(value);
        // An empty list has no entries to wait for, so the next value already belongs to the
        // following place.
        if (list_left_ == 0)
            advance();
        return ok;
    }
    const bool ok = put(p.type, value);
    if (--list_left_ == 0)
        advance();
    return ok;
}

// Flushes but does not close the stream, which stays with the caller. The stream's error flag
// persists, so an earlier failed write shows up here even if its result was ignored.
bool ply_writer::close()
{
    return stream_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
}
