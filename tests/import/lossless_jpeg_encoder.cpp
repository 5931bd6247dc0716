/*
 * Encodes samples as a lossless JPEG stream: marker segments first, then one scan of Huffman-coded
 * prediction differences. The same code table is written to the stream and used by
 * put_difference(), so the two cannot disagree. The bit writer appends to the same vector as the
 * markers, so it must be flushed before a marker goes in, or pending bits would end up behind it.
 */
#include "tests/import/lossless_jpeg_encoder.h"

namespace {

// `bits` counts the codes of each length and `values` lists the symbols in code order, as the file
// stores them. `code` and `length` are indexed by symbol instead, the difference category 0 to 16.
struct code_table {
    std::uint8_t bits[17] = {};
    std::vector<std::uint8_t> values;
    std::uint32_t code[17] = {};
    int length[17] = {};
};

code_table make_table(bool long_codes)
{
    code_table t;
    if (long_codes) {
        // One code for each length up to 15 and two of length 16 cover the 17 categories. The
        // plain table gives all 17 a length of 5.
        for (int l = 1; l <= 15; ++l)
            t.bits[l] = 1;
        t.bits[16] = 2;
    } else {
        t.bits[5] = 17;
    }
    for (int s = 0; s <= 16; ++s)
        t.values.push_back(std::uint8_t(s));
    // Codes count upwards within a length and gain a zero bit on moving to the next. In the long
    // table category 0 is 0, category 1 is 10 and category 3 is 1110.
    std::uint32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int n = 0; n < t.bits[l]; ++n, ++k, ++code) {
            t.code[t.values[std::size_t(k)]] = code;
            t.length[t.values[std::size_t(k)]] = l;
        }
        code <<= 1;
    }
    return t;
}

class bit_writer {
public:
    explicit bit_writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = std::uint8_t(byte_ << 1 | ((value >> i) & 1));
            if (++filled_ == 8)
                emit();
        }
    }
    void flush()
    {
        // Fills the last byte with one bits; on a byte boundary it writes nothing.
        while (filled_ != 0)
            put(1, 1);
    }

private:
    void emit()
    {
        out_.push_back(byte_);
        // A zero follows each 0xFF of coded data so that a decoder does not take it for a marker.
        if (byte_ == 0xFF)
            out_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<std::uint8_t>& out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// `ra` is the sample to the left, `rb` the one above and `rc` the one above left. For 10, 20 and
// 15, selector 4 gives 15, 5 gives 12 and 7 gives 15.
int predict(int selector, int ra, int rb, int rc)
{
    switch (selector) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    case 7: return (ra + rb) >> 1;
    default: return 0;
    }
}

void put_difference(bit_writer& bits, const code_table& t, int difference)
{
    int d = static_cast<std::int16_t>(std::uint16_t(difference));
    // A difference of 32768 is category 16, which has no extra bits after its code.
    if (std::uint16_t(difference) == 0x8000) {
        bits.put(t.code[16], t.length[16]);
        return;
    }
    int magnitude = d < 0 ? -d : d;
    int category = 0;
    // The category is the number of bits in the magnitude: 5 needs 3. The extra bits are then 101
    // for 5, and 010 for -5, since -5 + 8 - 1 = 2.
    while (magnitude >> category)
        ++category;
    bits.put(t.code[category], t.length[category]);
    if (category > 0)
        bits.put(std::uint32_t(d < 0 ? d + (1 << category) - 1 : d), category);
}

} // namespace

std::vector<std::uint8_t> lossless_jpeg_encode(const lossless_encoding& e, const std::vector<std::uint16_t>& samples)
{
    const code_table table = make_table(e.long_codes);
    std::vector<std::uint8_t> out{0xFF, 0xD8};
    if (e.app_segment) {
        // The payloads hold bytes that look like end, frame and scan markers, so a reader must
        // skip these segments by their length and not search for the next 0xFF.
        out.insert(out.end(), {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xC0});
        out.insert(out.end(), {0xFF, 0xFE, 0x00, 0x04, 0xFF, 0xDA});
    }
    out.insert(out.end(), {0xFF, 0xC4});
    // The length counts itself (2), the table id and 16 counts (17) and the 17 symbols: 36.
    put16(out, 2 + 17 + std::uint32_t(table.values.size()));
    out.push_back(0x00);
    for (int l = 1; l <= 16; ++l)
        out.push_back(table.bits[l]);
    out.insert(out.end(), table.values.begin(), table.values.end());
    if (e.restart_interval) {
        out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04});
        put16(out, e.restart_interval);
    }
    out.insert(out.end(), {0xFF, 0xC3});
    put16(out, 8 + 3 * std::uint32_t(e.components));
    out.push_back(std::uint8_t(e.precision));
    put16(out, std::uint32_t(e.height));
    put16(out, std::uint32_t(e.width));
    out.push_back(std::uint8_t(e.components));
    for (int c = 0; c < e.components; ++c)
        out.insert(out.end(), {std::uint8_t(c + 1), 0x11, 0x00});
    out.insert(out.end(), {0xFF, 0xDA});
    put16(out, 6 + 2 * std::uint32_t(e.components));
    out.push_back(std::uint8_t(e.components));
    for (int c = 0; c < e.components; ++c)
        out.insert(out.end(), {std::uint8_t(c + 1), 0x00});
    out.insert(out.end(), {std::uint8_t(e.predictor), 0x00, std::uint8_t(e.point_transform)});

    const int n = e.components;
    // Restarts are placed only between rows, so the interval should be a whole multiple of the
    // width: 128 pixels at width 64 is 2 rows.
    const int restart_rows = e.restart_interval ? int(e.restart_interval / std::uint32_t(e.width)) : 0;
    auto at = [&](int x, int y, int c) { return int(samples[(std::size_t(y) * e.width + x) * n + c]); };
    bit_writer bits(out);
    int restart_number = 0;
    int row_of_interval = 0;
    for (int y = 0; y < e.height; ++y) {
        bool first_row = y == 0;
        if (restart_rows && y > 0 && row_of_interval == restart_rows) {
            bits.flush();
            out.insert(out.end(), {0xFF, std::uint8_t(0xD0 + restart_number)});
            // Restart markers run from D0 to D7 and then begin again.
            restart_number = (restart_number + 1) % 8;
            row_of_interval = 0;
            // A restart resets prediction, so the row after it is coded like the first row,
            // without looking at the row above.
            first_row = true;
        }
        ++row_of_interval;
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < n; ++c) {
                // The very first sample is predicted as half the range: 128 for 8 bits, or 512 for
                // 12 bits with a point transform of 2.
                int prediction;
                if (first_row)
                    prediction = x == 0 ? 1 << (e.precision - e.point_transform - 1) : at(x - 1, y, c);
                else if (x == 0)
                    prediction = at(x, y - 1, c);
                else
                    prediction = predict(e.predictor, at(x - 1, y, c), at(x, y - 1, c), at(x - 1, y - 1, c));
                // Differences are taken modulo 65536: sample 3 with prediction 10 gives 0xFFF9,
                // which is read back as -7.
                put_difference(bits, table, (at(x, y, c) - prediction) & 0xFFFF);
            }
    }
    bits.flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}
