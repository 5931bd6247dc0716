#pragma once
// A writer of binary little-endian PLY files on an open C stream: comments, elements and
// their properties are declared, the header written, then every value in the declared order
// (a list property's length first, then its entries).
#include "surfaces/ply_format.h"

#include <cstdio>
#include <string>
#include <vector>

class ply_writer {
public:
    explicit ply_writer(std::FILE* stream) : stream_(stream) {}

    // False for a comment of 1024 bytes or more, or one holding a line break.
    bool add_comment(const std::string& text);
    bool add_element(const std::string& name, long count);
    bool add_scalar_property(const std::string& name, ply_scalar type);
    bool add_list_property(const std::string& name, ply_scalar count_type, ply_scalar type);
    bool write_header();
    // The next value of the body, converted to its property's type.
    bool write(double value);
    // False when the stream reported an error.
    bool close();

private:
    using property = ply_property_layout;
    using element = ply_element_layout<property>;

    bool put(ply_scalar type, double value);
    void advance();

    std::FILE* stream_;
    std::vector<std::string> comments_;
    std::vector<element> elements_;
    bool header_written_ = false;
    // Where the next value goes.
    std::size_t element_ = 0;
    long instance_ = 0;
    std::size_t property_ = 0;
    long list_left_ = -1;  // entries still due in the current list; -1 before its length
};
