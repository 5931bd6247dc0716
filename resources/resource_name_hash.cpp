/*
 * Folds a name into three 32-bit words, twelve units a round, then adds the length and the last 0
 * to 11 units and mixes once more. Both overloads share one template, so equal unit values hash
 * alike in either character type.
 */
#include "resources/resource_name_hash.h"

namespace {

// Every step can be undone, so different triples stay different; the unsigned arithmetic wraps
// modulo 2^32.
inline void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Four units added at lookup2's byte positions 0, 8, 16 and 24.
template <typename Unit>
inline std::uint32_t word_of(const Unit* k)
{
    // Adds rather than ors, so overlapping bits carry: units 0x141, 1, 0, 0 give 0x241.
    return static_cast<std::uint32_t>(k[0]) + (static_cast<std::uint32_t>(k[1]) << 8) +
           (static_cast<std::uint32_t>(k[2]) << 16) + (static_cast<std::uint32_t>(k[3]) << 24);
}

template <typename Unit>
std::uint32_t lookup2_over_units(const Unit* k, std::uint32_t count)
{
    std::uint32_t a = 0x9e3779b9u;
    std::uint32_t b = 0x9e3779b9u;
    std::uint32_t c = 0;
    std::uint32_t len = count;
    while (len >= 12) {
        a += word_of(k);
        b += word_of(k + 4);
        c += word_of(k + 8);
        mix(a, b, c);
        k += 12;
        len -= 12;
    }
    // The whole length, not the rest, enters at c's lowest position, so the tail's unit 8 starts
    // at shift 8. With 14 units, one round leaves len 2: c gains 14, and a gains units 12 and 13.
    c += count;
    const auto unit = [k](int i) { return static_cast<std::uint32_t>(k[i]); };
    switch (len) {  // each case falls through to the ones below it, as in lookup2
    case 11: c += unit(10) << 24; [[fallthrough]];
    case 10: c += unit(9) << 16; [[fallthrough]];
    case 9: c += unit(8) << 8; [[fallthrough]];
    case 8: b += unit(7) << 24; [[fallthrough]];
    case 7: b += unit(6) << 16; [[fallthrough]];
    case 6: b += unit(5) << 8; [[fallthrough]];
    case 5: b += unit(4); [[fallthrough]];
    case 4: a += unit(3) << 24; [[fallthrough]];
    case 3: a += unit(2) << 16; [[fallthrough]];
    case 2: a += unit(1) << 8; [[fallthrough]];
    case 1: a += unit(0); [[fallthrough]];
    default: break;
    }
    mix(a, b, c);
    return c;
}

}  // namespace

std::uint32_t resource_name_hash(const char16_t* units, std::uint32_t count)
{
    return lookup2_over_units(units, count);
}

std::uint32_t resource_name_hash(const wchar_t* units, std::uint32_t count)
{
    return lookup2_over_units(units, count);
}
