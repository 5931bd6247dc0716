// Line ends, byte-order marks and invalid UTF-8 in data and template files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "files/text_line_reader.h"
#include "tests/support/captured_log.h"

namespace {

// Gives its text, then either a read error (a failing disk) or the same byte for ever.
class scripted_stream : public wxInputStream {
public:
    enum class then { fail, repeat_last_byte };
    scripted_stream(std::string text, then after) : text_(std::move(text)), after_(after) {}

protected:
    // Hands out at most what is left of the text, so a read may return fewer bytes than asked for.
    // What follows the text begins only with the next call: a 4096-byte request on "a\nb\nc" first
    // gives 5 bytes, then the error.
    size_t OnSysRead(void* buffer, size_t size) override
    {
        if (position_ < text_.size()) {
            const std::size_t count = std::min(size, text_.size() - position_);
            std::memcpy(buffer, text_.data() + position_, count);
            position_ += count;
            return count;
        }
        if (after_ == then::fail) {
            // The error code is what sets this apart from a normal end of the stream, since both
            // return no bytes.
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
        // This branch never returns 0, so the reading ends only if the reader itself gives up. It
        // needs a text that isn't empty, because back() has no meaning on an empty string.
        std::memset(buffer, text_.back(), size);
        return size;
    }

private:
    std::string text_;
    std::size_t position_ = 0;
    then after_;
};

struct reading_outcome {
    std::vector<wxString> lines;
    bool failed = false;
};

// next_line returns false both at the end and on an error, so failed() is asked after the loop to
// tell the two apart. Lines passed on before an error stay in the outcome.
reading_outcome read_stream(wxInputStream& in)
{
    text_line_reader reader(in);
    reading_outcome outcome;
    wxString line;
    while (reader.next_line(line))
        outcome.lines.push_back(line);
    outcome.failed = reader.failed();
    return outcome;
}

std::vector<wxString> read_all(const std::string& bytes)
{
    // The memory stream reads straight from the caller's bytes without copying them, so they must
    // outlive it.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    text_line_reader reader(in);
    std::vector<wxString> lines;
    wxString line;
    while (reader.next_line(line))
        lines.push_back(line);
    return lines;
}

TEST(text_line_reader, accepts_every_kind_of_line_end_and_a_last_line_without_one)
{
    // The empty entry comes from the doubled line end after c: two lone CRs in the first input,
    // two LFs in the second. The LF that ends the second input adds no sixth line.
    const std::vector<wxString> expected{"a", "b", "c", "", "d"};
    EXPECT_EQ(read_all("a\nb\r\nc\r\rd"), expected);
    EXPECT_EQ(read_all("a\nb\r\nc\n\nd\n"), expected);
    EXPECT_TRUE(read_all("").empty());
}

TEST(text_line_reader, reads_utf8_and_skips_its_byte_order_mark)
{
    const auto lines = read_all("\xEF\xBB\xBF# caf\xC3\xA9\nX");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], wxString::FromUTF8("# caf\xC3\xA9"));
}

TEST(text_line_reader, reads_invalid_utf8_as_latin1)
{
    // E9 opens a three-byte UTF-8 sequence, but a line end follows it. The line is therefore taken
    // as Latin-1, where E9 is é.
    const auto lines = read_all("# caf\xE9\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], wxString(L"# caf\u00e9"));
}

TEST(text_line_reader, decodes_utf16_named_by_its_byte_order_mark)
{
    // The length is given because the zero bytes would end a plain C string. The mark stands in a
    // literal of its own, since the letter a is a hex digit and would be drawn into the escape
    // before it.
    const std::string utf16le("\xFF\xFE" "a\0\r\0\n\0b\0", 10);
    EXPECT_EQ(read_all(utf16le), (std::vector<wxString>{"a", "b"}));
    const std::string utf16be("\xFE\xFF\0a\0\n\0b", 8);
    EXPECT_EQ(read_all(utf16be), (std::vector<wxString>{"a", "b"}));
}

TEST(text_line_reader, a_line_end_split_across_reads_counts_once)
{
    // The reader's reads end on 4 KB borders: a CR LF pair straddles each border up to 128 KB,
    // after a line of one byte so that the long line does not start at a border.
    for (std::size_t border = 4096; border <= 128 * 1024; border += 4096) {
        // The first line takes 2 bytes, so the CR lands on the last byte before the border and the
        // LF on the first after it. For 4096, the x's fill offsets 2 to 4094, the CR is at 4095
        // and the LF at 4096.
        const std::string long_line(border - 3, 'x');
        const auto lines = read_all("a\n" + long_line + "\r\n" + "tail");
        // A pair taken as two line ends would give an empty fourth line.
        ASSERT_EQ(lines.size(), 3u) << "CR LF at " << border;
        EXPECT_EQ(lines[1].length(), long_line.size()) << "CR LF at " << border;
        EXPECT_EQ(lines[2], "tail") << "CR LF at " << border;
    }
}

TEST(text_line_reader, a_read_error_part_way_is_an_error_not_the_end_of_the_file)
{
    scripted_stream in("a\nb\nc", scripted_stream::then::fail);
    captured_log log;
    const reading_outcome outcome = read_stream(in);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.lines, (std::vector<wxString>{"a", "b"})) << "the unfinished line is not passed on";
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error reading the file: it could only be read in part."));
}

TEST(text_line_reader, an_endless_line_stops_the_reading_at_the_bound)
{
    // The last byte, x, is repeated without end and no line end ever comes, so only the length
    // bound can stop the reader.
    scripted_stream in("RES_CAL_PROBE x", scripted_stream::then::repeat_last_byte);
    captured_log log;
    const reading_outcome outcome = read_stream(in);
    EXPECT_TRUE(outcome.failed);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "A line of the file is longer than 4194304 bytes"));
}

struct line_length_case {
    const char* name;
    std::size_t length;
    const char* line_end;
    bool accepted;
};

class line_lengths : public testing::TestWithParam<line_length_case> {};

TEST_P(line_lengths, lines_up_to_the_bound_read_and_longer_ones_fail)
{
    // The short line in front shows that lines before an overlong one are still delivered: 3 lines
    // when the long one is accepted, 1 when it is refused.
    const std::string text = "tail\n" + std::string(GetParam().length, 'x') + GetParam().line_end + "tail";
    wxMemoryInputStream in(text.data(), text.size());
    captured_log log;
    const reading_outcome outcome = read_stream(in);
    EXPECT_EQ(outcome.failed, !GetParam().accepted);
    EXPECT_EQ(outcome.lines.size(), GetParam().accepted ? 3u : 1u);
}

constexpr std::size_t bound = text_line_reader::max_line_bytes;
// The bound counts the text of a line without its line end, so a line of exactly that length
// passes with LF and with CR LF alike. The names serve as test names, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, line_lengths,
                         testing::Values(line_length_case{"at_the_bound", bound, "\n", true},
                                         line_length_case{"at_the_bound_with_crlf", bound, "\r\n", true},
                                         line_length_case{"one_beyond", bound + 1, "\n", false},
                                         line_length_case{"far_beyond", 3 * bound, "\n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts are string objects and not character pointers, because two cases contain a NUL that
// would cut a pointer's text short.
struct utf8_case {
    const char* name;
    std::string bytes;
    std::wstring text;
};

class utf8_lines : public testing::TestWithParam<utf8_case> {};

// Every line read must convert back to UTF-8, so that saving it again never loses it.
TEST_P(utf8_lines, only_strict_utf8_is_read_as_utf8_and_every_line_converts_back)
{
    const auto lines = read_all(GetParam().bytes + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], wxString(GetParam().text));
    // A failed conversion to UTF-8 gives an empty result, and none of the cases is an empty line.
    EXPECT_FALSE(lines[0].utf8_str().length() == 0);
}

// In the refused forms each byte of the line becomes one Latin-1 character. F4 90 80 80 would be
// U+110000, one past the highest code point; ED A0 80 would be the surrogate U+D800; C0 AF would
// spell a slash in two bytes where one is enough.
INSTANTIATE_TEST_SUITE_P(
    cases, utf8_lines,
    testing::Values(utf8_case{"four_byte_form", "# \xF0\x9F\x98\x80", L"# \U0001F600"},
                    utf8_case{"highest_code_point", "# \xF4\x8F\xBF\xBF", L"# \U0010FFFF"},
                    utf8_case{"above_the_highest", "# \xF4\x90\x80\x80", L"# \u00F4\u0090\u0080\u0080"},
                    utf8_case{"five_byte_form", "# \xF8\x88\x80\x80\x80", L"# \u00F8\u0088\u0080\u0080\u0080"},
                    utf8_case{"encoded_surrogate", "# \xED\xA0\x80", L"# \u00ED\u00A0\u0080"},
                    utf8_case{"overlong_slash", "# \xC0\xAF", L"# \u00C0\u00AF"},
                    utf8_case{"truncated_sequence", "# \xE2\x82", L"# \u00E2\u0082"},
                    utf8_case{"nul_inside_utf8", std::string("# \0\xC3\xA9", 5), std::wstring(L"# \0\u00E9", 4)},
                    utf8_case{"nul_inside_latin1", std::string("# \0\xE9", 4), std::wstring(L"# \0\u00E9", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(text_line_reader, utf16_that_its_mark_does_not_describe_is_an_error)
{
    // After the line "a" comes the unit D800, a high surrogate, followed by a line end instead of
    // its low half.
    const std::string lone_surrogate("\xFF\xFE" "a\0\n\0\x00\xD8\n\0", 10);
    wxMemoryInputStream in(lone_surrogate.data(), lone_surrogate.size());
    captured_log log;
    const reading_outcome outcome = read_stream(in);
    EXPECT_TRUE(outcome.failed);
    // Not even the well-formed first line is passed on, unlike after a read error, and there is no
    // falling back to Latin-1 once a mark has named the form.
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "does not follow the Unicode form its byte-order mark names"));
}

} // namespace
