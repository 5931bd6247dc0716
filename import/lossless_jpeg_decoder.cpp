/*
 * Decodes a Huffman-coded lossless JPEG stream from memory into the caller's 8-bit, 16-bit or
 * 24-bit pixels. The marker walk stops at the frame header and again at the scan header, gathering
 * Huffman tables and the restart interval on its way. Size, sampling and tables are all checked
 * before the first row is written. Each sample is a prediction from its decoded neighbours plus a
 * coded difference, so two row buffers take turns as the current row and the one above.
 */
#include "import/lossless_jpeg_decoder.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int max_row_pixels = 4096;
constexpr int max_components = 4;

// `bits` counts the codes of each length and `huffval` lists their symbols in code order. The look
// arrays, indexed by the next 8 bits, resolve short codes in one step, a length of 0 meaning that
// no short code begins that way. Longer codes go through `mincode`, `maxcode` and `valptr`,
// indexed by code length.
struct huffman_table {
    std::uint8_t bits[17] = {};
    std::uint8_t huffval[256] = {};
    std::uint16_t mincode[17] = {};
    std::int32_t maxcode[18] = {};
    std::uint16_t valptr[17] = {};
    std::uint8_t look_length[256] = {};
    std::uint8_t look_symbol[256] = {};
};

struct component {
    int id = 0;
    int h = 0;
    int v = 0;
    int table = 0;
};

struct decoder_state {
    int width = 0;
    int height = 0;
    int precision = 0;
    component components[max_components];
    int component_count = 0;
    // Maps a position in the scan to an index in `components`, as a scan may name components in
    // another order than the frame.
    int scan[max_components] = {};
    int scan_count = 0;
    bool table_defined[4] = {};
    int predictor = 0;
    int point_transform = 0;
    std::uint32_t restart_interval = 0;
    bool failed = false;
};

// Fixed storage: one decode at a time.
huffman_table tables[4];
// Room for the widest row with the most components; the header checks refuse anything larger.
std::uint16_t row_buffers[2][max_row_pixels * max_components];

class byte_reader {
public:
    byte_reader(const std::uint8_t* data, std::uint32_t length) : data_(data), length_(length) {}
    bool at_end() const { return position_ >= length_; }
    // Just past the end the reader sees a 0xFF marker byte, then zeros: never out of bounds,
    // and no copy of the stream is needed.
    std::uint8_t next()
    {
        if (position_ < length_)
            return data_[position_++];
        // The position stops one past the length, so reading on at the end cannot make it wrap.
        if (position_ == length_) {
            ++position_;
            return 0xFF;
        }
        return 0;
    }
    std::uint32_t next16()
    {
        // Read in a statement of its own, because the order in which the two sides of | are
        // evaluated is not fixed.
        const std::uint32_t high = next();
        return (high << 8) | next();
    }
    // Undoes a next() that moved the position. bit_reader::fill() makes sure of that by testing
    // at_end() before its first read.
    void push_back() { --position_; }
    // Comparing with what is left, instead of adding first, keeps a large count from wrapping.
    void skip(std::uint32_t count) { position_ = count > left() ? length_ : position_ + count; }
    std::uint32_t left() const { return position_ < length_ ? length_ - position_ : 0; }

private:
    const std::uint8_t* data_;
    std::uint32_t length_;
    std::uint32_t position_ = 0;
};

bool read_huffman_segment(byte_reader& in, decoder_state& state)
{
    // The length includes its own two bytes, and one segment may define several tables. A single
    // table of 10 symbols gives 2 + 17 + 10 = 29.
    const std::uint32_t segment = in.next16();
    if (segment < 2 || segment - 2 > in.left())
        return false;
    std::uint32_t left = segment - 2;
    while (left > 0) {
        if (left < 17)
            return false;
        const int selector = in.next();
        std::uint8_t bits[17] = {};
        int count = 0;
        for (int l = 1; l <= 16; ++l) {
            bits[l] = in.next();
            count += bits[l];
        }
        left -= 17;
        // Also the capacity of `huffval`.
        if (count > 256)
            return false;
        // Bit 4 marks an AC table, which lossless coding does not use.
        if (selector & 0x10) {
            std::fputs("Huffman table for lossless JPEG is not defined.\n", stderr);
            return false;
        }
        if (selector > 3 || std::uint32_t(count) > left)
            return false;
        huffman_table& table = tables[selector];
        std::memcpy(table.bits, bits, sizeof bits);
        for (int k = 0; k < count; ++k) {
            table.huffval[k] = in.next();
            // A symbol is the number of difference bits that follow its code, so more than 16
            // makes no sense for 16-bit samples.
            if (table.huffval[k] > 16)
                return false;
        }
        left -= count;
        // The tables outlive a decode but this flag does not, so a stream cannot use a table left
        // by an earlier one.
        state.table_defined[selector] = true;
    }
    return true;
}

// Canonical codes; false when the counts describe more codes than their lengths allow.
bool build_decoding_tables(huffman_table& table)
{
    // Codes count upwards within a length and double on the way to the next. With one code of 2
    // bits and two of 3, they are 00, then 010 and 011; for length 3 that gives `mincode` 2,
    // `maxcode` 3 and `valptr` 1.
    std::uint32_t code = 0;
    int symbol = 0;
    std::memset(table.look_length, 0, sizeof table.look_length);
    for (int l = 1; l <= 16; ++l) {
        if (table.bits[l] == 0) {
            // Below every code, so the search in decode_difference() moves on to the next length.
            table.maxcode[l] = -1;
        } else {
            table.valptr[l] = static_cast<std::uint16_t>(symbol);
            table.mincode[l] = static_cast<std::uint16_t>(code);
            for (int k = 0; k < table.bits[l]; ++k, ++symbol, ++code) {
                // Length 1 has room for codes 0 and 1, so a third is refused. The test also keeps
                // the indices below within the 256 lookup entries.
                if (code >= (1u << l))
                    return false;
                if (l <= 8) {
                    // Every byte that begins with the code gets its entry: 010 fills 2 << 5 = 64
                    // up to 95.
                    const std::uint32_t first = code << (8 - l);
                    for (std::uint32_t v = first; v < first + (1u << (8 - l)); ++v) {
                        table.look_length[v] = static_cast<std::uint8_t>(l);
                        table.look_symbol[v] = table.huffval[symbol];
                    }
                }
            }
            table.maxcode[l] = static_cast<std::int32_t>(code - 1);
        }
        code <<= 1;
    }
    table.maxcode[17] = 0xFFFFF;
    return true;
}

bool read_frame_header(byte_reader& in, decoder_state& state)
{
    // Must agree with the component count: 11 for one component, 17 for three.
    const std::uint32_t lf = in.next16();
    state.precision = in.next();
    state.height = static_cast<int>(in.next16());
    state.width = static_cast<int>(in.next16());
    state.component_count = in.next();
    if (state.width <= 0 || state.height <= 0 || state.width > max_row_pixels || state.component_count == 0
        || state.component_count > max_components || state.precision < 2 || state.precision > 16
        || lf != 8u + 3u * state.component_count)
        return false;
    for (int i = 0; i < state.component_count; ++i) {
        component& c = state.components[i];
        c.id = in.next();
        // Two factors of four bits each, horizontal in the upper half.
        const int sampling = in.next();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        // The quantisation table selector, which lossless coding has no use for.
        in.next();
    }
    return true;
}

bool read_scan_header(byte_reader& in, decoder_state& state)
{
    const std::uint32_t ls = in.next16();
    state.scan_count = in.next();
    if (state.scan_count < 1 || state.scan_count > max_components || ls != 6u + 2u * state.scan_count)
        return false;
    for (int j = 0; j < state.scan_count; ++j) {
        const int selector = in.next();
        const int tables_byte = in.next();
        int found = -1;
        for (int i = 0; i < state.component_count && found < 0; ++i)
            if (state.components[i].id == selector)
                found = i;
        if (found < 0)
            return false;
        // The upper half selects the DC table, the one lossless coding uses. It can be as high as
        // 15, so decode() checks it before indexing.
        state.components[found].table = tables_byte >> 4;
        state.scan[j] = found;
    }
    // Three bytes close the header: the predictor, one that is passed over, and one whose lower
    // half is the point transform.
    state.predictor = in.next();
    in.next();
    state.point_transform = in.next() & 15;
    // A shift by the whole precision or more leaves no sample bits: the first prediction
    // would shift by a negative amount.
    return state.point_transform < state.precision;
}

// Returns the marker code, or -1 on failure or at the end of the input.
int scan_markers(byte_reader& in, decoder_state& state)
{
    // Table and restart definitions are taken in along the way. At a frame, scan, start or end
    // marker the walk stops just behind the code, leaving the segment to the caller.
    while (!in.at_end()) {
        if (in.next() != 0xFF)
            continue;
        int code = in.next();
        // Any number of 0xFF fill bytes may stand before the code.
        while (code == 0xFF && !in.at_end())
            code = in.next();
        if (code == 0x00 || code == 0xFF)
            continue;
        // C4 and CC are left out of the frame range: the first defines Huffman tables, and the
        // second is skipped by its length like other segments.
        if ((code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF)
            || code == 0xD8 || code == 0xD9 || code == 0xDA)
            return code;
        if (code == 0xC4) {
            if (!read_huffman_segment(in, state))
                return -1;
        } else if (code == 0xDD) {
            if (in.next16() != 4)
                return -1;
            state.restart_interval = in.next16();
        } else if (code == 0x01 || (code >= 0xD0 && code <= 0xD7) || code == 0xDB) {
            // Nothing to skip: the search goes on after the code.
        } else {
            // The length counts its own two bytes, which have been read already.
            const std::uint32_t length = in.next16();
            if (length > 2)
                in.skip(length - 2);
        }
    }
    return -1;
}

// The unread bits are the lowest `count_` bits of the buffer. Bits already used stay above them
// and are masked off on reading.
class bit_reader {
public:
    explicit bit_reader(byte_reader& in) : in_(in) {}
    void clear()
    {
        // At a restart the leftover padding and any zeros fed in are dropped. The byte reader has
        // not passed the marker, because fill() stops in front of it.
        buffer_ = 0;
        count_ = 0;
    }
    std::uint32_t peek8()
    {
        if (count_ < 8)
            fill();
        // With 12 unread bits, the shift by 4 brings the oldest 8 to the bottom.
        return static_cast<std::uint32_t>(buffer_ >> (count_ - 8)) & 0xFF;
    }
    std::uint32_t take(int n)
    {
        if (n == 0)
            return 0;
        // A fill leaves at least 25 bits, enough for the largest request of 16.
        if (count_ < n)
            fill();
        count_ -= n;
        return static_cast<std::uint32_t>(buffer_ >> count_) & ((1u << n) - 1);
    }

private:
    void fill()
    {
        // A byte is added while fewer than 25 bits are held, so the count ends at 32 at most, well
        // within the 64-bit buffer.
        while (count_ < 25) {
            std::uint32_t byte = in_.at_end() ? 0 : in_.next();
            // In coded data 0xFF is followed by a stuffed 0x00, which is dropped here; anything
            // else after it makes a marker.
            if (byte == 0xFF) {
                const std::uint32_t following = in_.next();
                if (following != 0x00) {
                    // A marker (or the end): stay on it and feed zeros.
                    in_.push_back();
                    in_.push_back();
                    byte = 0;
                }
            }
            buffer_ = (buffer_ << 8) | byte;
            count_ += 8;
        }
    }
    byte_reader& in_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// Called for every sample: kept inline so the bit buffer stays in registers.
[[gnu::always_inline]] inline int decode_difference(bit_reader& bits, const huffman_table& table)
{
    // Peeking uses up nothing; just the length of the code found is taken.
    const std::uint32_t look = bits.peek8();
    int symbol = 0;
    if (table.look_length[look] != 0) {
        bits.take(table.look_length[look]);
        symbol = table.look_symbol[look];
    } else {
        // No code of up to 8 bits fits, so the search starts from 8 bits and adds one at a time.
        // In canonical order the start of a longer code lies above the largest code of each
        // shorter length.
        std::int32_t code = static_cast<std::int32_t>(bits.take(8));
        int length = 8;
        while (length <= 16 && code > table.maxcode[length]) {
            code = (code << 1) | static_cast<std::int32_t>(bits.take(1));
            ++length;
        }
        // Bits that match no code count as a difference of 0.
        if (length > 16)
            return 0;
        // The code's place among those of its length picks the symbol: with `valptr` 20 and
        // `mincode` 500, code 501 gives symbol 21.
        symbol = table.huffval[table.valptr[length] + code - table.mincode[length]];
    }
    if (symbol == 0)
        return 0;
    // This category has no further bits. Added to a prediction and cut to 16 bits, 32768 has the
    // same effect as -32768.
    if (symbol == 16)
        return 32768;
    const int v = static_cast<int>(bits.take(symbol));
    // The lower half of the range stands for negative differences: with 3 bits, 4 to 7 stay as
    // they are and 0 to 3 become -7 to -4.
    return v < (1 << (symbol - 1)) ? v - (1 << symbol) + 1 : v;
}

// `ra` is the sample to the left, `rb` the one above and `rc` the one above left. The result may
// be negative or exceed 16 bits; the cast after adding the difference wraps it. For 10, 5 and 8,
// selector 5 gives 10 + (-3 >> 1) = 8.
inline int predict(int selector, int ra, int rb, int rc)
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

// Holds references to the state and the bit reader, which must outlive it. Rows are interleaved by
// scan position: component c of pixel x lies at x * n + c.
class row_decoder {
public:
    row_decoder(const decoder_state& state, bit_reader& bits) : state_(state), bits_(bits) {}

    void first_row(std::uint16_t* row)
    {
        const int n = state_.scan_count;
        // With nothing decoded yet, the first prediction is half the sample range: 2048 for 12
        // bits without a point transform.
        const int start = 1 << (state_.precision - state_.point_transform - 1);
        for (int c = 0; c < n; ++c)
            row[c] = sample(start, c);
        // With no row above, the left neighbour predicts whatever the selector says.
        for (int x = 1; x < state_.width; ++x)
            for (int c = 0; c < n; ++c)
                row[x * n + c] = sample(row[(x - 1) * n + c], c);
    }

    void other_row(std::uint16_t* row, const std::uint16_t* above)
    {
        if (state_.scan_count == 1) {
            grey_row(row, above);
            return;
        }
        const int n = state_.scan_count;
        // The first column has no left neighbour, so the sample above predicts it.
        for (int c = 0; c < n; ++c)
            row[c] = sample(above[c], c);
        for (int x = 1; x < state_.width; ++x)
            for (int c = 0; c < n; ++c) {
                const int ra = row[(x - 1) * n + c];
                const int rb = above[x * n + c];
                const int rc = above[(x - 1) * n + c];
                row[x * n + c] = sample(predict(state_.predictor, ra, rb, rc), c);
            }
    }

private:
    // One component: the predictor chosen once per row, the table looked up once.
    void grey_row(std::uint16_t* row, const std::uint16_t* above)
    {
        switch (state_.predictor) {
        case 1: grey_row_with<1>(row, above); break;
        case 2: grey_row_with<2>(row, above); break;
        case 3: grey_row_with<3>(row, above); break;
        case 4: grey_row_with<4>(row, above); break;
        case 5: grey_row_with<5>(row, above); break;
        case 6: grey_row_with<6>(row, above); break;
        case 7: grey_row_with<7>(row, above); break;
        default: grey_row_with<0>(row, above); break;
        }
    }

    // As a template argument the selector is a constant, so the switch in predict() need not be
    // worked through for each sample.
    template <int selector>
    void grey_row_with(std::uint16_t* row, const std::uint16_t* above)
    {
        const huffman_table& table = tables[state_.components[state_.scan[0]].table];
        row[0] = static_cast<std::uint16_t>(above[0] + decode_difference(bits_, table));
        for (int x = 1; x < state_.width; ++x) {
            const int prediction = predict(selector, row[x - 1], above[x], above[x - 1]);
            row[x] = static_cast<std::uint16_t>(prediction + decode_difference(bits_, table));
        }
    }

    std::uint16_t sample(int prediction, int scan_index)
    {
        const huffman_table& table = tables[state_.components[state_.scan[scan_index]].table];
        // The cast gives the sum modulo 65536 that lossless JPEG calls for: 65535 plus 2 becomes
        // 1.
        return static_cast<std::uint16_t>(prediction + decode_difference(bits_, table));
    }
    const decoder_state& state_;
    bit_reader& bits_;
};

void write_row(const std::uint16_t* row, const decoder_state& state, void* output, int kind, int y)
{
    const int n = state.scan_count;
    // Undoes the encoder's point transform: with a shift of 2, a decoded 1000 is written as 4000.
    const int shift = state.point_transform;
    const std::size_t width = static_cast<std::size_t>(state.width);
    if (kind == lossless_output_16) {
        // Output rows follow each other without padding. The grey kinds take the first component
        // of the scan.
        auto* out = static_cast<std::uint16_t*>(output) + width * y;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint16_t>(row[x * n] << shift);
    } else if (kind == lossless_output_8) {
        auto* out = static_cast<std::uint8_t*>(output) + width * y;
        for (std::size_t x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(row[x * n] << shift);
    } else {
        // Three bytes per pixel from the scan's first three components; decode() has refused scans
        // with fewer, and a fourth is passed over.
        auto* out = static_cast<std::uint8_t*>(output) + 3 * width * y;
        for (std::size_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<std::uint8_t>(row[x * n + c] << shift);
    }
}

// Skips to the next marker, which must be the expected restart marker.
bool expect_restart(byte_reader& in, int number)
{
    while (!in.at_end()) {
        if (in.next() != 0xFF)
            continue;
        int code = in.next();
        while (code == 0xFF && !in.at_end())
            code = in.next();
        if (code == 0x00)
            continue;
        // Restart markers run from D0 to D7, so number 3 must be D3; another marker ends the
        // decode as failed.
        return code == 0xD0 + number;
    }
    return false;
}

bool decode_image(byte_reader& in, const decoder_state& state, void* output, int kind)
{
    bit_reader bits(in);
    row_decoder rows(state, bits);
    // The interval counts pixels here, as all sampling factors are one: 1024 at a width of 512
    // means a restart every 2 rows. 0 means no restarts.
    const int restart_rows = static_cast<int>(state.restart_interval / std::uint32_t(state.width));
    int rows_left = restart_rows;
    int next_restart = 0;
    std::uint16_t* current = row_buffers[0];
    std::uint16_t* previous = row_buffers[1];

    rows.first_row(current);
    write_row(current, state, output, kind, 0);
    // From here on `previous` holds the row just decoded, and the older buffer is free to be
    // overwritten.
    std::swap(current, previous);
    if (restart_rows)
        --rows_left;
    for (int y = 1; y < state.height; ++y) {
        if (restart_rows && rows_left == 0) {
            // Must come before decoding resumes, or bits from before the marker would be read as
            // the first code after it.
            bits.clear();
            if (!expect_restart(in, next_restart))
                return false;
            rows_left = restart_rows - 1;
            next_restart = (next_restart + 1) % 8;
            // Prediction starts afresh after a restart, as on the first row, without looking at
            // the row above.
            rows.first_row(current);
        } else {
            if (restart_rows)
                --rows_left;
            rows.other_row(current, previous);
        }
        write_row(current, state, output, kind, y);
        std::swap(current, previous);
    }
    return true;
}

bool decode(byte_reader& in, decoder_state& state, void* output, int kind, int columns, int rows)
{
    if (in.next() != 0xFF || in.next() != 0xD8)
        return false;
    const int frame_marker = scan_markers(in, state);
    if (frame_marker != 0xC0 && frame_marker != 0xC1 && frame_marker != 0xC3)
        return false;
    if (!read_frame_header(in, state))
        return false;
    // Tables may also stand between the frame and the scan header, and this second walk takes them
    // in.
    if (scan_markers(in, state) != 0xDA || !read_scan_header(in, state))
        return false;
    // One sample per pixel for each component is what the row layout and the restart arithmetic
    // rely on.
    for (int i = 0; i < state.component_count; ++i)
        if (state.components[i].h != 1 || state.components[i].v != 1)
            return false;
    for (int j = 0; j < state.scan_count; ++j) {
        const int selector = state.components[state.scan[j]].table;
        // The range test comes first because it guards both array accesses. Building waits until
        // now, when the last definition of each table is known; components sharing a table merely
        // build it twice.
        if (selector > 3 || !state.table_defined[selector] || !build_decoding_tables(tables[selector]))
            return false;
    }
    if (kind != lossless_output_8 && kind != lossless_output_16 && kind != lossless_output_24)
        return false;
    // The caller's area holds exactly its own frame: a stream of another size never writes.
    if (state.width != columns || state.height != rows)
        return false;
    if (kind == lossless_output_24 && state.scan_count < 3)
        return false;
    return decode_image(in, state, output, kind);
}

} // namespace

std::uint32_t lossless_jpeg_decode(const std::uint8_t* stream, void* output, int kind, std::uint32_t length,
                                   int columns, int rows)
{
    if (!stream || !output || length < 2)
        return lossless_jpeg_failed;
    // Fresh for every call, so no table flag or restart interval carries over from the stream
    // before.
    decoder_state state;
    byte_reader in(stream, length);
    return decode(in, state, output, kind, columns, rows) ? 0 : lossless_jpeg_failed;
}
