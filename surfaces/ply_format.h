#pragma once
// The PLY file layout shared by the reader and the writer: scalar types, and elements with
// their scalar and list properties.
#include <string>
#include <vector>

enum class ply_scalar { int8, uint8, int16, uint16, int32, uint32, float32, float64 };

// The type named in a header (with its aliases "char", "uchar", "short", ... "double").
bool ply_scalar_from_name(const std::string& name, ply_scalar& type);
const char* ply_scalar_name(ply_scalar type);
int ply_scalar_size(ply_scalar type);

struct ply_property_layout {
    std::string name;
    bool is_list = false;
    ply_scalar count_type = ply_scalar::uint8;  // of a list's length
    ply_scalar type = ply_scalar::float32;
};

template <typename Property>
struct ply_element_layout {
    std::string name;
    long count = 0;
    std::vector<Property> properties;
};
