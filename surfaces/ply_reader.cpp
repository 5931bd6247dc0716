/*
 * Parses a PLY header into elements and properties, then walks the body in the declared order and
 * hands each value to its property's callback as a double. The whole input is held in bytes_, and
 * position_ is the one cursor shared by header and body. The calls must come in the order open or
 * open_bytes, set_callback, read: opening discards the elements together with their callbacks, and
 * the walk starts where the header parse stopped.
 */
#include "surfaces/ply_reader.h"

#include "files/file_gate.h"

#include <bit>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Entries of a list longer than this cannot be meant; refusing them keeps a corrupt count
// from walking the file as one list.
constexpr double longest_list = 1 << 20;

// Copies through a byte array because p may not be aligned for T. With swap the bytes are reversed
// first, so 01 02 becomes 02 01.
template <typename T>
T load(const char* p, bool swap)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, p, sizeof(T));
    if (swap)
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The whole text must be a number, so "12x", "-1" and an empty text are refused and count stays
// unchanged. The upper limit fits a 32-bit long, and strtoll's saturated result for a longer
// number lies above it.
bool parse_count(const std::string& text, long& count)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || v < 0 || v > 0x7fffffffLL)
        return false;
    count = static_cast<long>(v);
    return true;
}

} // namespace

bool ply_reader::fail(const std::string& message)
{
    error_ = message;
    return false;
}

bool ply_reader::open(const std::string& path)
{
    // An empty refusal means the file may be read; any other text becomes the error.
    if (const wxString refusal = file_gate::refusal(wxString::FromUTF8(path)); !refusal.empty())
        return fail(refusal.utf8_string());
    std::optional<std::string> bytes = file_gate::read_whole(path);
    if (!bytes)
        return fail("cannot open " + path);
    return open_bytes(std::move(*bytes));
}

bool ply_reader::open_bytes(std::string bytes)
{
    bytes_ = std::move(bytes);
    position_ = 0;
    elements_.clear();
    comments_.clear();
    error_.clear();
    return parse_header();
}

// Stops right behind the end_header line, which leaves position_ on the first byte of the body. A
// property belongs to the element declared last before it, so the order of header lines matters.
bool ply_reader::parse_header()
{
    const auto next_line = [&](std::string& line) {
        if (position_ >= bytes_.size())
            return false;
        std::size_t end = bytes_.find('\n', position_);
        if (end == std::string::npos)
            end = bytes_.size();
        line = bytes_.substr(position_, end - position_);
        // Drops the carriage return of a CRLF line end, which would otherwise make "ply" fail to
        // match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A last line without a line break would put the cursor one past the end; next_value
        // subtracts it from the size and relies on it never being larger.
        position_ = std::min(end + 1, bytes_.size());
        return true;
    };
    std::string line;
    if (!next_line(line) || line != "ply")
        return fail("not a PLY file: the first line is not \"ply\"");
    bool has_format = false;
    while (next_line(line)) {
        const std::vector<std::string> w = words_of(line);
        if (w.empty())
            continue;
        if (w[0] == "end_header") {
            if (!has_format)
                return fail("the header has no format line");
            return true;
        }
        if (w[0] == "comment") {
            // Cut from the line rather than joined from its words, so inner spacing survives. Only
            // one space after the keyword is dropped: "comment  a" gives " a".
            const std::size_t start = line.find("comment") + 7;
            comments_.push_back(start < line.size() ? line.substr(start + (line[start] == ' ' ? 1 : 0)) : "");
        } else if (w[0] == "obj_info") {
            continue;
        } else if (w[0] == "format") {
            if (w.size() != 3 || w[2] != "1.0")
                return fail("unsupported format line: " + line);
            if (w[1] == "ascii")
                storage_ = storage::ascii;
            else if (w[1] == "binary_little_endian")
                storage_ = storage::binary_little_endian;
            else if (w[1] == "binary_big_endian")
                storage_ = storage::binary_big_endian;
            else
                return fail("unknown storage: " + w[1]);
            has_format = true;
        } else if (w[0] == "element") {
            element e;
            if (w.size() != 3 || !parse_count(w[2], e.count))
                return fail("bad element line: " + line);
            e.name = w[1];
            elements_.push_back(e);
        } else if (w[0] == "property") {
            if (elements_.empty())
                return fail("a property before any element: " + line);
            property p{};
            // A list line has five words, as in "property list uchar int vertex_indices"; a scalar
            // line has three.
            if (w.size() == 5 && w[1] == "list") {
                p.is_list = true;
                if (!ply_scalar_from_name(w[2], p.count_type) || !ply_scalar_from_name(w[3], p.type))
                    return fail("unknown type in: " + line);
                p.name = w[4];
            } else if (w.size() == 3) {
                if (!ply_scalar_from_name(w[1], p.type))
                    return fail("unknown type in: " + line);
                p.name = w[2];
            } else {
                return fail("bad property line: " + line);
            }
            elements_.back().properties.push_back(p);
        } else {
            return fail("unknown header line: " + line);
        }
    }
    return fail("the header has no end_header line");
}

// Stores the callback with the first property that matches both names, replacing an earlier one. A
// result of 0 can mean no such property or an element declared with no instances.
long ply_reader::set_callback(const std::string& element_name, const std::string& property_name, callback cb)
{
    for (element& e : elements_)
        if (e.name == element_name)
            for (property& p : e.properties)
                if (p.name == property_name) {
                    p.cb = std::move(cb);
                    return e.count;
                }
    return 0;
}

bool ply_reader::next_ascii_value(double& value)
{
    while (position_ < bytes_.size() && std::isspace(static_cast<unsigned char>(bytes_[position_])))
        ++position_;
    if (position_ >= bytes_.size())
        return false;
    // The string ends in a null character, so strtod stops there at the latest.
    const char* start = bytes_.c_str() + position_;
    char* end = nullptr;
    value = std::strtod(start, &end);
    // Nothing was converted, so the next word is not a number; read() then fails.
    if (end == start)
        return false;
    position_ += static_cast<std::size_t>(end - start);
    return true;
}

// Every type widens to double without loss, as even 32-bit integers fit its 53-bit mantissa. For
// binary storage the cursor moves only when the whole value is present.
bool ply_reader::next_value(ply_scalar type, double& value)
{
    if (storage_ == storage::ascii)
        return next_ascii_value(value);
    const int size = ply_scalar_size(type);
    if (bytes_.size() - position_ < static_cast<std::size_t>(size))
        return false;
    const char* p = bytes_.data() + position_;
    position_ += static_cast<std::size_t>(size);
    // True when the byte order of the file differs from the machine's: a big-endian file on a
    // little-endian machine gives true != false, so bytes are swapped.
    const bool swap = (storage_ == storage::binary_big_endian) != (std::endian::native == std::endian::big);
    switch (type) {
    case ply_scalar::int8:
        value = load<std::int8_t>(p, false);
        break;
    case ply_scalar::uint8:
        value = load<std::uint8_t>(p, false);
        break;
    case ply_scalar::int16:
        value = load<std::int16_t>(p, swap);
        break;
    case ply_scalar::uint16:
        value = load<std::uint16_t>(p, swap);
        break;
    case ply_scalar::int32:
        value = load<std::int32_t>(p, swap);
        break;
    case ply_scalar::uint32:
        value = load<std::uint32_t>(p, swap);
        break;
    case ply_scalar::float32:
        value = load<float>(p, swap);
        break;
    case ply_scalar::float64:
        value = load<double>(p, swap);
        break;
    }
    return true;
}

// Values without a callback are still read, because the size of lists and of ascii words is known
// only by passing over them.
bool ply_reader::read()
{
    for (const element& e : elements_) {
        if (e.properties.empty())
            continue;  // takes no bytes, however many instances the header claims
        for (long i = 0; i < e.count; ++i)
            for (const property& p : e.properties) {
                ply_value v;
                v.instance = i;
                if (p.is_list) {
                    double length = 0;
                    if (!next_value(p.count_type, length))
                        return fail("the file ends inside element " + e.name);
                    // Written as a negated range so that NaN, possible with a floating-point
                    // count, is refused too; the floor test refuses lengths such as 2.5.
                    if (!(length >= 0 && length <= longest_list) || length != std::floor(length))
                        return fail("a list of element " + e.name + " has a bad length");
                    v.length = static_cast<long>(length);
                    // A list of 3 makes four calls: index -1 with value 3, then indexes 0, 1 and
                    // 2. An empty list makes only the first.
                    v.index = -1;
                    v.value = length;
                    if (p.cb && !p.cb(v))
                        return fail("the reading of " + e.name + " " + p.name + " was refused");
                }
                // A scalar property keeps the default length of 1 and so passes through this loop
                // once, with index 0.
                for (long k = 0; k < v.length; ++k) {
                    if (!next_value(p.type, v.value))
                        return fail("the file ends inside element " + e.name);
                    v.index = p.is_list ? k : 0;
                    if (p.cb && !p.cb(v))
                        return fail("the reading of " + e.name + " " + p.name + " was refused");
                }
            }
    }
    return true;
}
