#include "files/text_line_reader.h"

#include <cstring>

#include <wx/strconv.h>

namespace {

constexpr std::size_t chunk_size = 1 << 16;

wxString decode_line(const char* bytes, std::size_t length)
{
    if (length == 0)
        return wxString();
    wxString text = wxString::FromUTF8(bytes, length);
    if (text.empty())
        text = wxString(bytes, wxConvISO8859_1, length);
    return text;
}

bool starts_with(const std::vector<char>& data, std::initializer_list<unsigned char> mark)
{
    if (data.size() < mark.size())
        return false;
    return std::equal(mark.begin(), mark.end(), data.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

} // namespace

text_line_reader::text_line_reader(wxInputStream& in) : in_(in)
{
    while (buffer_.size() < 4 && fill()) {
    }
    detect_byte_order_mark();
}

bool text_line_reader::fill()
{
    if (end_of_stream_)
        return false;
    if (begin_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_));
        begin_ = 0;
    }
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk_size);
    in_.Read(buffer_.data() + old_size, chunk_size);
    const std::size_t got = in_.LastRead();
    buffer_.resize(old_size + got);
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
    while (fill()) {
    }
    wide_ = true;
    wide_text_ = wxString(buffer_.data() + mark_length, *conversion, buffer_.size() - mark_length);
    buffer_.clear();
    begin_ = 0;
}

bool text_line_reader::next_line(wxString& line)
{
    if (wide_)
        return next_decoded_line(line);
    for (;;) {
        if (skip_line_feed_ && begin_ < buffer_.size()) {
            if (buffer_[begin_] == '\n')
                ++begin_;
            skip_line_feed_ = false;
        }
        const char* start = buffer_.data() + begin_;
        const std::size_t available = buffer_.size() - begin_;
        std::size_t end = 0;
        while (end < available && start[end] != '\n' && start[end] != '\r')
            ++end;
        if (end < available) {
            line = decode_line(start, end);
            skip_line_feed_ = start[end] == '\r';
            begin_ += end + 1;
            return true;
        }
        if (!fill()) {
            if (available == 0)
                return false;
            line = decode_line(buffer_.data() + begin_, buffer_.size() - begin_);
            begin_ = buffer_.size();
            return true;
        }
    }
}

bool text_line_reader::next_decoded_line(wxString& line)
{
    const std::size_t length = wide_text_.length();
    if (wide_position_ >= length)
        return false;
    std::size_t end = wide_position_;
    while (end < length && wide_text_[end] != '\n' && wide_text_[end] != '\r')
        ++end;
    line = wide_text_.Mid(wide_position_, end - wide_position_);
    if (end < length && wide_text_[end] == '\r' && end + 1 < length && wide_text_[end + 1] == '\n')
        ++end;
    wide_position_ = end + 1;
    return true;
}
