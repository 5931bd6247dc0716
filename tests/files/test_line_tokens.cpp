// Token rules shared by every line codec: splitting, integer, real and name fields, time stamps.
#include <gtest/gtest.h>

#include "files/line_tokens.h"
#include "resources/resource_text.h"

namespace {

// Checks how a text line is cut into tokens and how single tokens become numbers, names and time
// stamps, along with the forms used for writing. The tokenizer keeps a read position that next and
// next_int advance and rest_as_name runs to the end. The field parsers take one token each and
// report refusal through their result, a bool or an empty optional, so a table of tokens drives
// each of them.
TEST(line_tokens, splits_at_runs_of_blanks_tabs_and_line_ends)
{
    line_tokens tokens(" \t a  b\tc\r\n");
    EXPECT_EQ(tokens.count(), 3u);
    EXPECT_EQ(tokens.next(), "a");
    EXPECT_EQ(tokens.rest_as_name(), "b c");
    EXPECT_TRUE(tokens.at_end());
    EXPECT_EQ(tokens.next(), "");  // a missing field reads empty
}

TEST(line_tokens, name_field_joins_the_remaining_words_with_single_blanks)
{
    line_tokens tokens("7  Left \t\t kidney  ");
    long number = 0;
    ASSERT_TRUE(tokens.next_int(number));
    EXPECT_EQ(tokens.rest_as_name(), "Left kidney");
}

TEST(line_tokens, rewinding_returns_to_a_remembered_position)
{
    line_tokens tokens("1 2 x");
    tokens.next();
    // The mark is taken after "1", so rewinding makes "2" the next token again although the line
    // was read to its end.
    const std::size_t mark = tokens.position();
    tokens.next();
    tokens.next();
    tokens.rewind_to(mark);
    EXPECT_EQ(tokens.rest_as_name(), "2 x");
}

struct int_case {
    const char* token;
    bool accepted;
    long value;
};

class integer_field : public testing::TestWithParam<int_case> {};

TEST_P(integer_field, accepts_only_whole_32_bit_decimal_integers)
{
    // No row expects this number, so a parser that accepts a token without storing its value fails
    // the test.
    long value = -12345;
    EXPECT_EQ(parse_int32_token(GetParam().token, value), GetParam().accepted) << GetParam().token;
    if (GetParam().accepted)
        EXPECT_EQ(value, GetParam().value);
}

// Both ends of the 32-bit range are accepted and the next integer past each is refused. A blank
// before or after the digits is refused too, not skipped.
INSTANTIATE_TEST_SUITE_P(cases, integer_field,
                         testing::Values(int_case{"0", true, 0}, int_case{"-17", true, -17}, int_case{"+42", true, 42},
                                         int_case{"2147483647", true, 2147483647},
                                         int_case{"-2147483648", true, -2147483648L},
                                         int_case{"2147483648", false, 0}, int_case{"-2147483649", false, 0},
                                         int_case{"99999999999999999999", false, 0}, int_case{"3x", false, 0},
                                         int_case{"1.5", false, 0}, int_case{"", false, 0}, int_case{"-", false, 0},
                                         int_case{"4 ", false, 0}, int_case{" 4", false, 0}));

struct real_case {
    const char* token;
    bool accepted;
    double value;
};

class real_field : public testing::TestWithParam<real_case> {};

TEST_P(real_field, accepts_only_whole_finite_numbers_with_a_point)
{
    double value = -1.0;
    EXPECT_EQ(parse_real_token(GetParam().token, value), GetParam().accepted) << GetParam().token;
    if (GetParam().accepted)
        EXPECT_DOUBLE_EQ(value, GetParam().value);
}

// 1e999 is beyond the range of a double and is refused, as are nan and inf.
INSTANTIATE_TEST_SUITE_P(cases, real_field,
                         testing::Values(real_case{"1e-2", true, 0.01}, real_case{"-3.25", true, -3.25},
                                         real_case{"+7", true, 7.0}, real_case{"10.", true, 10.0},
                                         real_case{"1,5", false, 0}, real_case{"abc", false, 0},
                                         real_case{"2.5x", false, 0}, real_case{"", false, 0},
                                         real_case{"1e999", false, 0}, real_case{"nan", false, 0},
                                         real_case{"inf", false, 0}));

struct stamp_case {
    const char* token;
    std::optional<std::uint64_t> stamp;
};

class timestamp_field : public testing::TestWithParam<stamp_case> {};

TEST_P(timestamp_field, takes_the_first_run_of_digits_and_refuses_overflow)
{
    EXPECT_EQ(parse_timestamp_token(GetParam().token), GetParam().stamp) << GetParam().token;
}

// Characters before the first digit are skipped, sign included, so "-17" gives 17, and reading
// stops at the first non-digit after it, so "12ab3" gives 12. The largest 64-bit value is accepted
// and one more is refused instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    cases, timestamp_field,
    testing::Values(stamp_case{"0", 0}, stamp_case{"042", 42}, stamp_case{"-17", 17}, stamp_case{"12ab3", 12},
                    stamp_case{"abc", std::nullopt}, stamp_case{"18446744073709551615", 18446744073709551615ULL},
                    stamp_case{"18446744073709551616", std::nullopt},
                    stamp_case{"99999999999999999999999", std::nullopt}));

TEST(line_text_forms, numbers_are_written_with_a_point_whatever_the_locale)
{
    EXPECT_EQ(format_fixed(0.01, 6), "0.010000");
    // 0.0000004 is below half of the sixth decimal and rounds to zero; neither this nor the large
    // number below switches to exponent form.
    EXPECT_EQ(format_fixed(4e-7, 6), "0.000000");
    EXPECT_EQ(format_fixed(1e10, 6), "10000000000.000000");
    EXPECT_EQ(format_fixed(10.004, 2), "10.00");
    EXPECT_EQ(format_fixed(2.5, 3), "2.500");
    EXPECT_EQ(format_ullong(0), "0");
    EXPECT_EQ(format_ullong(18446744073709551615ULL), "18446744073709551615");
}

TEST(line_text_forms, line_ends_inside_a_value_become_blanks)
{
    // Each line-end character becomes one blank, so a carriage return with a line feed leaves two.
    EXPECT_EQ(sanitised_line_text("two\nlines\r\nhere"), "two lines  here");
}

} // namespace
