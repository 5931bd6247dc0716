/*
 * Cuts a byte stream into lines ended by LF, CR or CR LF and decodes them. The constructor reads
 * the first bytes and looks for a byte-order mark: UTF-16 and UTF-32 text is decoded whole into
 * wide_text_ and given out by next_decoded_line, while other text stays in buffer_, is topped up
 * by fill and is decoded line by line. Errors go through fail, which stops further reading.
 * next_line returns false at the end and after an error alike, so callers must ask failed() to
 * tell them apart.
 */
#include "files/text_line_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <wx/log.h>
#include <wx/strconv.h>

#include "resources/resource_text.h"

namespace {

// Reads start small and double up to the largest chunk: most files are a few kilobytes, and
// each would otherwise zero-fill a buffer of the largest chunk, then one of twice that to
// find its end.
constexpr std::size_t first_chunk_size = 1 << 12;
constexpr std::size_t largest_chunk_size = 1 << 16;
// A file in UTF-16 or UTF-32 is held whole while it is decoded.
constexpr std::size_t max_wide_file_bytes = 64 * text_line_reader::max_line_bytes;

bool is_continuation(unsigned char byte)
{
    // Continuation bytes have the top bits 10 and carry six bits of the character.
    return (byte & 0xC0) == 0x80;
}

// Decodes strict UTF-8 (no overlong forms, no encoded surrogates, nothing above U+10FFFF)
// into `out`, which has room for `length` characters; returns the characters written, or
// none when the bytes are not strict UTF-8. Text that decodes always converts back to UTF-8
// when it is written again.
std::optional<std::size_t> decode_utf8(const unsigned char* bytes, std::size_t length, wchar_t* out)
{
    // For the bytes E2 82 AC the lead gives extra 2 and code 2; the next bytes make it 0x82 and
    // then 0x20AC, which is above the least value 0x800 and is accepted.
    std::size_t i = 0;
    std::size_t written = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            out[written++] = lead;
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        // The lead and its extra bytes must all lie within the input: with two bytes left and
        // extra 2, the sequence is cut short and refused.
        if (length - i <= extra)
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            if (!is_continuation(bytes[i + k]))
                return std::nullopt;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // A code below the least value for its length is an overlong form: C0 80 decodes to 0,
        // which is under 0x80.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        out[written++] = static_cast<wchar_t>(code);
        i += extra + 1;
    }
    return written;
}

bool starts_with(const std::vector<char>& data, std::initializer_list<unsigned char> mark)
{
    if (data.size() < mark.size())
        return false;
    // The cast matters where char is signed: a stored FF would compare as -1 and not match 255.
    return std::equal(mark.begin(), mark.end(), data.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

wxString line_too_long_message()
{
    return wxString::Format("A line of the file is longer than %zu bytes: the file cannot be read.",
                            text_line_reader::max_line_bytes);
}

} // namespace

text_line_reader::text_line_reader(wxInputStream& in) : in_(in), chunk_size_(first_chunk_size)
{
    // The longest mark has four bytes and a stream may deliver fewer at a time, so reading goes on
    // until four are there or the file ends.
    while (buffer_.size() < 4 && fill()) {
    }
    detect_byte_order_mark();
}

void text_line_reader::fail(const wxString& message)
{
    // The first error is the one logged; later ones are often just its consequences.
    if (!failed_)
        wxLogError("%s", message);
    failed_ = true;
    end_of_stream_ = true;
}

bool text_line_reader::fill()
{
    if (end_of_stream_)
        return false;
    // Unread bytes move to the front, so a pointer into buffer_ taken before this call no longer
    // holds, while an offset counted from begin_ does.
    if (begin_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
        begin_ = 0;
    }
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk_size_);
    in_.Read(buffer_.data() + old_size, chunk_size_);
    // The chunks read are 4096, 8192, 16384 and 32768 bytes, then 65536 each time.
    chunk_size_ = std::min(2 * chunk_size_, largest_chunk_size);
    const std::size_t got = in_.LastRead();
    // Cuts off the part of the chunk that was not filled, so its zero bytes are not taken for
    // text.
    buffer_.resize(old_size + got);
    const wxStreamError state = in_.GetLastError();
    // Only a clean end of the stream ends the file: an error part-way must not pass for one.
    // The whole lines read before it are still given out; the unfinished one is not.
    if (state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF)
        fail("Error reading the file: it could only be read in part.");
    if (got == 0)
        end_of_stream_ = true;
    return got > 0;
}

void text_line_reader::detect_byte_order_mark()
{
    if (starts_with(buffer_, {0xEF, 0xBB, 0xBF})) {
        begin_ = 3;
        return;
    }
    wxMBConv* conversion = nullptr;
    wxMBConvUTF32LE utf32le;
    wxMBConvUTF32BE utf32be;
    wxMBConvUTF16LE utf16le;
    wxMBConvUTF16BE utf16be;
    std::size_t mark_length = 0;
    // The four-byte marks must be tested first: the little-endian UTF-32 mark begins with FF FE,
    // which is the whole UTF-16 one.
    if (starts_with(buffer_, {0xFF, 0xFE, 0x00, 0x00})) {
        conversion = &utf32le;
        mark_length = 4;
    } else if (starts_with(buffer_, {0x00, 0x00, 0xFE, 0xFF})) {
        conversion = &utf32be;
        mark_length = 4;
    } else if (starts_with(buffer_, {0xFF, 0xFE})) {
        conversion = &utf16le;
        mark_length = 2;
    } else if (starts_with(buffer_, {0xFE, 0xFF})) {
        conversion = &utf16be;
        mark_length = 2;
    }
    if (!conversion)
        return;
    // Set before the rest is read, so that after a failure next_line goes to wide_text_, which is
    // empty then, and gives out nothing.
    wide_ = true;
    // A buffer exactly at the limit is filled once more, to find out whether the file goes on
    // beyond it.
    while (buffer_.size() <= max_wide_file_bytes && fill()) {
    }
    if (buffer_.size() > max_wide_file_bytes)
        fail(wxString::Format("A file in UTF-16 or UTF-32 may hold at most %zu bytes: the file cannot be read.",
                              max_wide_file_bytes));
    if (failed_)
        return;
    const std::size_t text_bytes = buffer_.size() - mark_length;
    wide_text_ = wxString(buffer_.data() + mark_length, *conversion, text_bytes);
    buffer_.clear();
    begin_ = 0;
    // An empty string made from a non-zero number of bytes is how the conversion reports failure.
    if ((text_bytes > 0 && wide_text_.empty()) || !is_unicode_text(wide_text_)) {
        wide_text_.clear();
        fail("The file's text does not follow the Unicode form its byte-order mark names: the file cannot be read.");
    }
}

bool text_line_reader::next_line(wxString& line)
{
    if (wide_)
        return next_decoded_line(line);
    std::size_t end = 0;  // bytes of the line looked at so far; a refill keeps them
    for (;;) {
        // A CR ends its line at once, as the byte after it may not have been read yet. The flag
        // then drops an LF that follows, so "a\r\nb" gives two lines, not three; with the buffer
        // empty it waits for the refill.
        if (skip_line_feed_ && begin_ < buffer_.size()) {
            if (buffer_[begin_] == '\n')
                ++begin_;
            skip_line_feed_ = false;
        }
        const char* start = buffer_.data() + begin_;
        const std::size_t available = buffer_.size() - begin_;
        while (end < available && start[end] != '\n' && start[end] != '\r')
            ++end;
        // Tested before the line's end is found, so a file without line breaks stops here instead
        // of filling memory.
        if (end > max_line_bytes) {
            fail(line_too_long_message());
            buffer_.clear();
            begin_ = 0;
            return false;
        }
        if (end < available) {
            decode_line(start, end, line);
            skip_line_feed_ = start[end] == '\r';
            begin_ += end + 1;
            return true;
        }
        // With no more bytes to come, what is left is a last line without an ending. It is given
        // out unless reading failed, when it may be cut short; a file ending in a line break
        // leaves nothing, so no empty line is added.
        if (!fill()) {
            if (available == 0 || failed_)
                return false;
            decode_line(buffer_.data() + begin_, buffer_.size() - begin_, line);
            begin_ = buffer_.size();
            return true;
        }
    }
}

void text_line_reader::decode_line(const char* bytes, std::size_t length, wxString& line)
{
    if (length == 0) {
        line.clear();
        return;
    }
    // Each character takes at least one byte, so this is room enough for either decoding.
    decoded_.resize(length);
    std::size_t count = length;
    // The fallback is chosen line by line and maps each byte to the character of the same number,
    // E9 to U+00E9. It overwrites whatever the failed UTF-8 attempt left in decoded_.
    if (const auto utf8 = decode_utf8(reinterpret_cast<const unsigned char*>(bytes), length, decoded_.data()))
        count = *utf8;
    else
        std::transform(bytes, bytes + length, decoded_.begin(),
                       [](char byte) { return static_cast<wchar_t>(static_cast<unsigned char>(byte)); });
    line.assign(decoded_.data(), count);
}

bool text_line_reader::next_decoded_line(wxString& line)
{
    const std::size_t length = wide_text_.length();
    if (wide_position_ >= length)
        return false;
    std::size_t end = wide_position_;
    while (end < length && wide_text_[end] != '\n' && wide_text_[end] != '\r')
        ++end;
    if (end - wide_position_ > max_line_bytes) {
        fail(line_too_long_message());
        wide_text_.clear();
        wide_position_ = 0;
        return false;
    }
    line = wide_text_.Mid(wide_position_, end - wide_position_);
    // Both characters are in memory here, so no flag is needed: in "a\r\nb" end moves from 1 to 2
    // and the next line starts at 3.
    if (end < length && wide_text_[end] == '\r' && end + 1 < length && wide_text_[end + 1] == '\n')
        ++end;
    // After a last line without an ending this is one past the length, which the >= test at the
    // top allows for.
    wide_position_ = end + 1;
    return true;
}
