#pragma once
// A reader of PLY files (ascii, binary little- and big-endian): the header is parsed into
// elements and properties, then the body is walked value by value, calling the callback
// registered for a property with each of its values. Elements and properties without a
// callback are skipped. A callback returning false ends the read as a failure.
#include "surfaces/ply_format.h"

#include <functional>
#include <string>
#include <vector>

// One value handed to a callback: for a list property, its length comes first (index -1),
// then each entry with its index.
struct ply_value {
    long instance = 0;  // element instance, from 0
    long length = 1;    // entries in the list (1 for a scalar property)
    long index = 0;     // entry, -1 for the list length
    double value = 0;
};

class ply_reader {
public:
    using callback = std::function<bool(const ply_value&)>;

    // Reads the whole file; false with error() set when it cannot be read or has no valid header.
    bool open(const std::string& path);
    // The same from bytes in memory (tests).
    bool open_bytes(std::string bytes);

    // The number of instances of `element` when it has `property`, else 0; the callback is
    // then called for each of the property's values during read().
    long set_callback(const std::string& element, const std::string& property, callback cb);
    // Walks the body; false with error() set on a short or malformed body or an aborting callback.
    bool read();

    const std::vector<std::string>& comments() const { return comments_; }
    const std::string& error() const { return error_; }

private:
    struct property : ply_property_layout {
        callback cb;
    };
    using element = ply_element_layout<property>;
    enum class storage { ascii, binary_little_endian, binary_big_endian };

    bool parse_header();
    bool fail(const std::string& message);
    bool next_value(ply_scalar type, double& value);
    bool next_ascii_value(double& value);

    std::string bytes_;
    std::size_t position_ = 0;
    storage storage_ = storage::ascii;
    std::vector<element> elements_;
    std::vector<std::string> comments_;
    std::string error_;
};
