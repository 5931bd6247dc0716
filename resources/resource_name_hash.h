#pragma once
// Bob Jenkins' lookup2 hash over the UTF-16 units of a resource name (initial value 0).
// Each unit is added at the byte position lookup2 gives a byte, so a unit above 255
// overlaps the next position; for plain ASCII the result equals lookup2 over the bytes.
#include <cstdint>

std::uint32_t resource_name_hash(const char16_t* units, std::uint32_t count);

// The same hash over wide characters that are all single UTF-16 units (below 0x10000).
std::uint32_t resource_name_hash(const wchar_t* units, std::uint32_t count);
