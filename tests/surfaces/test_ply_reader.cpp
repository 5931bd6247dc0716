// The PLY layer: headers, every scalar type and alias in ascii and both binary orders, lists
// with any count type, elements nobody reads, aborting callbacks, short files; the writer's
// header and records read back.
#include "surfaces/ply_reader.h"
#include "surfaces/ply_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the value's bytes in the host's order and reverses them when the wanted order differs. The
// int16 -5 in big-endian order is FF FB on any host.
template <typename T>
std::string bytes_of(T value, bool big_endian)
{
    std::string raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &value, sizeof(T));
    if (big_endian != (std::endian::native == std::endian::big))
        std::reverse(raw.begin(), raw.end());
    return raw;
}

// Encodes v as the named PLY type. The value must fit that type, since converting an out-of-range
// double to an integer is undefined in C++.
std::string binary_value(const std::string& type, double v, bool big)
{
    ply_scalar t{};
    EXPECT_TRUE(ply_scalar_from_name(type, t)) << type;
    switch (t) {
    case ply_scalar::int8:
        return bytes_of(static_cast<std::int8_t>(v), big);
    case ply_scalar::uint8:
        return bytes_of(static_cast<std::uint8_t>(v), big);
    case ply_scalar::int16:
        return bytes_of(static_cast<std::int16_t>(v), big);
    case ply_scalar::uint16:
        return bytes_of(static_cast<std::uint16_t>(v), big);
    case ply_scalar::int32:
        return bytes_of(static_cast<std::int32_t>(v), big);
    case ply_scalar::uint32:
        return bytes_of(static_cast<std::uint32_t>(v), big);
    case ply_scalar::float32:
        return bytes_of(static_cast<float>(v), big);
    case ply_scalar::float64:
        return bytes_of(v, big);
    }
    // Reached only if t holds none of the listed enumerators; the switch has no default.
    return {};
}

// Every value the reader reports for one property, in order.
std::vector<double> values_of(ply_reader& reader, const std::string& element, const std::string& property)
{
    // The callback holds a reference to this local, so it must not run after the function has
    // returned.
    std::vector<double> seen;
    reader.set_callback(element, property, [&seen](const ply_value& v) {
        seen.push_back(v.value);
        return true;
    });
    // The sentinel -999 keeps a failed read apart from a successful one that reported nothing.
    return reader.read() ? seen : std::vector<double>{-999};
}

TEST(ply_reader, every_scalar_type_and_alias_reads_in_each_storage)
{
    // The values are exact in their types, so equality can be demanded. Several lie above the
    // signed range of the same width (200, 40000, 4e9) and would come back negative if read as
    // signed.
    const struct {
        const char* type;
        double value;
    } cases[] = {{"char", -7},     {"int8", -128},      {"uchar", 200},     {"uint8", 255},  {"short", -30000},
                 {"int16", 12345}, {"ushort", 65535},   {"uint16", 40000},  {"int", -2e9},   {"int32", 7},
                 {"uint", 4e9},    {"uint32", 3},       {"float", 1.5},     {"float32", -0.25},
                 {"double", 1e-300}, {"float64", 3.125}};
    for (const auto& c : cases)
        for (const std::string storage : {"ascii", "binary_little_endian", "binary_big_endian"}) {
            std::string file = "ply\nformat " + storage + " 1.0\nelement thing 2\nproperty " + c.type + " v\nend_header\n";
            // Two records are written and the second is checked, so a wrong size for the type
            // shows up as a misplaced value. In ascii, to_string writes six decimals, so integer
            // properties are also read from text such as "-7.000000".
            for (int i = 0; i < 2; ++i)
                file += storage == "ascii" ? std::to_string(c.value) + "\n"
                                           : binary_value(c.type, c.value, storage == "binary_big_endian");
            // With six decimals 1e-300 becomes 0.000000, so the comparison could not hold.
            if (storage == "ascii" && c.value == 1e-300)
                continue;  // to_string cannot spell it
            ply_reader reader;
            ASSERT_TRUE(reader.open_bytes(file)) << reader.error();
            const auto values = values_of(reader, "thing", "v");
            ASSERT_EQ(values.size(), 2u) << c.type << " " << storage << " " << reader.error();
            EXPECT_DOUBLE_EQ(values[1], c.value) << c.type << " " << storage;
        }
}

TEST(ply_reader, lists_of_any_count_type_report_length_then_entries)
{
    for (const std::string count_type : {"uchar", "ushort", "int", "uint32"}) {
        std::string file = "ply\nformat binary_big_endian 1.0\nelement face 1\nproperty list " + count_type +
                           " short vertex_index\nend_header\n";
        // A list is its count in the count type followed by the entries in their own type, both in
        // the file's byte order.
        file += binary_value(count_type, 3, true);
        for (int v : {4, -5, 6})
            file += binary_value("short", v, true);
        ply_reader reader;
        ASSERT_TRUE(reader.open_bytes(file));
        std::vector<ply_value> seen;
        // The result is 1 for this element of one record; the next test expects 0 for a property
        // that does not exist.
        EXPECT_EQ(reader.set_callback("face", "vertex_index", [&](const ply_value& v) {
            seen.push_back(v);
            return true;
        }),
                  1);
        ASSERT_TRUE(reader.read()) << reader.error();
        // One call reports the length with index -1, then one call follows for each of the three
        // entries. So seen[2] is the second entry, with index 1 and value -5.
        ASSERT_EQ(seen.size(), 4u) << count_type;
        EXPECT_EQ(seen[0].index, -1);
        EXPECT_EQ(seen[0].length, 3);
        EXPECT_EQ(seen[2].index, 1);
        EXPECT_EQ(seen[2].value, -5);
    }
}

TEST(ply_reader, elements_and_properties_without_callbacks_are_skipped)
{
    std::string file = "ply\nformat binary_little_endian 1.0\ncomment made by hand\nobj_info anything\n"
                       "element material 2\nproperty list uchar float weights\nproperty double gloss\n"
                       "element vertex 2\nproperty double w\nproperty float x\nend_header\n";
    // The skipped records differ in size: 1 + 2 x 4 + 8 = 17 bytes here and 1 + 8 = 9 for the
    // empty list below. The reader must still decode each list's count to find where the vertices
    // begin.
    file += binary_value("uchar", 2, false) + binary_value("float", 1, false) + binary_value("float", 2, false);
    file += binary_value("double", 9, false);
    file += binary_value("uchar", 0, false) + binary_value("double", 8, false);
    // The unread w comes before x, so skipping has to work within a record as well as across whole
    // elements.
    file += binary_value("double", 1, false) + binary_value("float", 10, false);
    file += binary_value("double", 1, false) + binary_value("float", 20, false);
    ply_reader reader;
    ASSERT_TRUE(reader.open_bytes(file));
    // The obj_info line is accepted but is not counted among the comments.
    EXPECT_EQ(reader.comments(), std::vector<std::string>{"made by hand"});
    EXPECT_EQ(values_of(reader, "vertex", "x"), (std::vector<double>{10, 20}));
    EXPECT_EQ(reader.set_callback("vertex", "nx", nullptr), 0) << "absent property";
}

TEST(ply_reader, a_refusing_callback_ends_the_read)
{
    ply_reader reader;
    ASSERT_TRUE(reader.open_bytes("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1 2 3\n"));
    int calls = 0;
    reader.set_callback("vertex", "x", [&](const ply_value& v) {
        ++calls;
        // The value 1 is accepted and 2 is refused, so the third vertex is never reported and the
        // count stays at 2.
        return v.value < 2;
    });
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(reader.error().empty());
}

TEST(ply_reader, bad_headers_and_short_bodies_fail_with_a_reason)
{
    // One defect each: empty input, wrong magic word, version, storage, no format line, a property
    // before any element, a negative count, an unknown type, no end_header, a count beyond 32
    // bits, and an unknown keyword.
    const char* headers[] = {
        "",
        "plx\nformat ascii 1.0\nend_header\n",
        "ply\nformat ascii 2.0\nend_header\n",
        "ply\nformat binary_middle_endian 1.0\nend_header\n",
        "ply\nelement vertex 1\nproperty float x\nend_header\n",
        "ply\nformat ascii 1.0\nproperty float x\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex -1\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n",
        "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n",
        "ply\nformat ascii 1.0\nbogus line\nend_header\n",
    };
    for (const char* h : headers) {
        ply_reader reader;
        EXPECT_FALSE(reader.open_bytes(h)) << h;
        EXPECT_FALSE(reader.error().empty()) << h;
    }
    // The headers here are valid, so opening succeeds and only the read can fail: too few bytes or
    // values, text that is no number, a list shorter than its count, and negative or huge list
    // lengths.
    const char* bodies[] = {
        "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\nend_header\n\1\2\3\4",
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1 2",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\nabc",
        "ply\nformat ascii 1.0\nelement f 1\nproperty list uchar int v\nend_header\n3 1 2",
        "ply\nformat ascii 1.0\nelement f 1\nproperty list int int v\nend_header\n-3 1 2",
        "ply\nformat ascii 1.0\nelement f 1\nproperty list int int v\nend_header\n2000000000 1 2",
    };
    for (const char* b : bodies) {
        ply_reader reader;
        ASSERT_TRUE(reader.open_bytes(b)) << b;
        EXPECT_FALSE(reader.read()) << b;
    }
    ply_reader reader;
    // The same huge count that fails above with a float property succeeds here, because no data is
    // expected.
    ASSERT_TRUE(reader.open_bytes("ply\nformat binary_little_endian 1.0\nelement empty 2000000000\nend_header\n"));
    EXPECT_TRUE(reader.read()) << "an element without properties takes no bytes";
    EXPECT_FALSE(reader.open("/nonexistent/model.ply"));
}

TEST(ply_writer, writes_the_header_exactly_and_the_records_read_back)
{
    // The temporary file is open for both writing and reading and is removed when it is closed.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ply_writer writer(stream);
    EXPECT_TRUE(writer.add_comment("LANDMARK \"tip\" 1.00000 2.00000 3.00000"));
    EXPECT_FALSE(writer.add_comment(std::string(1024, 'a'))) << "too long";
    // A line break would end the comment early and leave "lines" as a header line of its own.
    EXPECT_FALSE(writer.add_comment("two\nlines"));
    EXPECT_TRUE(writer.add_element("vertex", 2));
    EXPECT_TRUE(writer.add_scalar_property("x", ply_scalar::float32));
    EXPECT_TRUE(writer.add_scalar_property("red", ply_scalar::uint8));
    EXPECT_TRUE(writer.add_element("face", 1));
    EXPECT_TRUE(writer.add_list_property("vertex_indices", ply_scalar::uint8, ply_scalar::uint32));
    // A list's count must be an integer type; the refused property must also leave no trace in the
    // header compared below.
    EXPECT_FALSE(writer.add_list_property("bad", ply_scalar::float32, ply_scalar::uint32));
    ASSERT_TRUE(writer.write_header());
    // Values go in as one flat sequence in header order: (1.5, 300) and (-2, 7.9) for the
    // vertices, then the list length 3 and its entries 0, 1, 1.
    for (double v : {1.5, 300.0, -2.0, 7.9, 3.0, 0.0, 1.0, 1.0})
        EXPECT_TRUE(writer.write(v));
    EXPECT_FALSE(writer.write(1)) << "past the last record";
    // Closing the writer leaves the stream open, as the test goes on to rewind, read and close it
    // itself.
    EXPECT_TRUE(writer.close());
    // C requires a repositioning between writing to an update stream and reading from it.
    std::rewind(stream);
    std::string bytes;
    for (int c; (c = std::fgetc(stream)) != EOF;)
        bytes.push_back(static_cast<char>(c));
    std::fclose(stream);
    const std::string header = "ply\nformat binary_little_endian 1.0\ncomment LANDMARK \"tip\" 1.00000 2.00000 3.00000\n"
                               "element vertex 2\nproperty float x\nproperty uchar red\nelement face 1\n"
                               "property list uchar uint vertex_indices\nend_header\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // Each vertex takes 4 + 1 bytes and the face 1 + 3 x 4 = 13, so the refused extra write must
    // have added nothing.
    EXPECT_EQ(bytes.size(), header.size() + 2 * 5 + 13);
    ply_reader reader;
    ASSERT_TRUE(reader.open_bytes(bytes));
    // 300 is held to 255, the top of uint8, and 7.9 loses its fraction.
    EXPECT_EQ(values_of(reader, "vertex", "red"), (std::vector<double>{255, 7})) << "held to the range, truncated";
    ASSERT_TRUE(reader.open_bytes(bytes));
    EXPECT_EQ(values_of(reader, "face", "vertex_indices"), (std::vector<double>{3, 0, 1, 1}));
}

} // namespace
