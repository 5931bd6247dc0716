// Line ends, byte-order marks and invalid UTF-8 in data and template files.
#include <gtest/gtest.h>

#include <wx/mstream.h>

#include "files/text_line_reader.h"

namespace {

std::vector<wxString> read_all(const std::string& bytes)
{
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
    const auto lines = read_all("# caf\xE9\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], wxString(L"# caf\u00e9"));
}

TEST(text_line_reader, decodes_utf16_named_by_its_byte_order_mark)
{
    const std::string utf16le("\xFF\xFE" "a\0\r\0\n\0b\0", 10);
    EXPECT_EQ(read_all(utf16le), (std::vector<wxString>{"a", "b"}));
    const std::string utf16be("\xFE\xFF\0a\0\n\0b", 8);
    EXPECT_EQ(read_all(utf16be), (std::vector<wxString>{"a", "b"}));
}

TEST(text_line_reader, a_line_end_split_across_reads_counts_once)
{
    // Lines longer than the reader's chunk, with a CR LF pair straddling a chunk border.
    const std::string long_line(65535, 'x');
    const auto lines = read_all(long_line + "\r\n" + "tail");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].length(), long_line.size());
    EXPECT_EQ(lines[1], "tail");
}

} // namespace
