/*
 * Builds the 256-entry tables that translate scanner image bytes, and picks one by scanner mode.
 * Each table is computed on first use and lives until the program ends, so callers may keep the
 * pointer but must not free it.
 */
#include "acquisition/terason_remap.h"

namespace {

// (i - from) x top / span, rounded to the nearest integer, halves upwards.
std::uint8_t scaled(int i, int from, int top, int span)
{
    // Adding half the divisor does the rounding, so i must not be below from: scaled(123, 9, 255,
    // 228) is 127.5 and gives 128.
    return static_cast<std::uint8_t>(((i - from) * top * 2 + span) / (2 * span));
}

terason_remap_table make_grey()
{
    terason_remap_table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = i == 0 ? 0 : i <= 9 ? 255 : i <= 237 ? scaled(i, 9, 255, 228) : 255;
    return t;
}

// Grey stays within 0 to 127. Inputs 181 to 212 fall from 190 to 128 and 214 to 245 rise from 193
// to 255, so the two bands share no output value.
terason_remap_table make_two_band()
{
    terason_remap_table t{};
    for (int i = 0; i < 256; ++i) {
        if (i == 0) t[i] = 0;
        else if (i <= 9) t[i] = 127;
        else if (i <= 176) t[i] = scaled(i, 9, 127, 167);
        else if (i <= 180) t[i] = 127;
        else if (i <= 212) t[i] = static_cast<std::uint8_t>(552 - 2 * i);
        else if (i == 213) t[i] = 127;
        else if (i <= 245) t[i] = static_cast<std::uint8_t>(2 * i - 235);
        else t[i] = 127;
    }
    return t;
}

// Here 0 maps to 127 and 255 to 0; the single band 181 to 244 becomes 192 to 255.
terason_remap_table make_one_band()
{
    terason_remap_table t{};
    for (int i = 0; i < 256; ++i) {
        if (i <= 8) t[i] = 127;
        else if (i <= 175) t[i] = scaled(i, 8, 127, 167);
        else if (i <= 180) t[i] = 127;
        else if (i <= 244) t[i] = static_cast<std::uint8_t>(i + 11);
        else if (i <= 254) t[i] = 127;
        else t[i] = 0;
    }
    return t;
}

} // namespace

const terason_remap_table& terason_grey_remap()
{
    static const terason_remap_table table = make_grey();
    return table;
}

const terason_remap_table& terason_two_band_remap()
{
    static const terason_remap_table table = make_two_band();
    return table;
}

const terason_remap_table& terason_one_band_remap()
{
    static const terason_remap_table table = make_one_band();
    return table;
}

const terason_remap_table* terason_remap_for_mode(std::int16_t mode)
{
    switch (mode) {
    case 0: return &terason_grey_remap();
    case 3: return &terason_two_band_remap();
    case 4:
    case 5: return &terason_one_band_remap();
    // Null makes copy_terason_image copy the bytes unchanged.
    default: return nullptr;
    }
}
