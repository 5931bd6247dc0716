/*
 * Translates between the scalar type names of a PLY header, the ply_scalar values and their sizes
 * in bytes. Several names can lead to one type, but each type is written under one name only.
 */
#include "surfaces/ply_format.h"

namespace {

struct scalar_name {
    const char* name;
    ply_scalar type;
};

constexpr scalar_name scalar_names[] = {
    {"int8", ply_scalar::int8},       {"char", ply_scalar::int8},       {"uint8", ply_scalar::uint8},
    {"uchar", ply_scalar::uint8},     {"int16", ply_scalar::int16},     {"short", ply_scalar::int16},
    {"uint16", ply_scalar::uint16},   {"ushort", ply_scalar::uint16},   {"int32", ply_scalar::int32},
    {"int", ply_scalar::int32},       {"uint32", ply_scalar::uint32},   {"uint", ply_scalar::uint32},
    {"float32", ply_scalar::float32}, {"float", ply_scalar::float32},   {"float64", ply_scalar::float64},
    {"double", ply_scalar::float64},
};

} // namespace

// An exact, case-sensitive match; on an unknown name the type is left untouched.
bool ply_scalar_from_name(const std::string& name, ply_scalar& type)
{
    for (const scalar_name& s : scalar_names)
        if (name == s.name) {
            type = s.type;
            return true;
        }
    return false;
}

// Each name returned here is also in scalar_names, so a header written with it can be read back:
// float32 goes out as "float" and comes back as float32.
const char* ply_scalar_name(ply_scalar type)
{
    switch (type) {
    case ply_scalar::int8:
        return "char";
    case ply_scalar::uint8:
        return "uchar";
    case ply_scalar::int16:
        return "short";
    case ply_scalar::uint16:
        return "ushort";
    case ply_scalar::int32:
        return "int";
    case ply_scalar::uint32:
        return "uint";
    case ply_scalar::float32:
        return "float";
    case ply_scalar::float64:
        return "double";
    }
    // Reached only by a value outside the enum.
    return "";
}

int ply_scalar_size(ply_scalar type)
{
    switch (type) {
    case ply_scalar::int8:
    case ply_scalar::uint8:
        return 1;
    case ply_scalar::int16:
    case ply_scalar::uint16:
        return 2;
    case ply_scalar::int32:
    case ply_scalar::uint32:
    case ply_scalar::float32:
        return 4;
    case ply_scalar::float64:
        return 8;
    }
    return 1;
}

