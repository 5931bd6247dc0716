// Probe definition files: the keys, the listing and choice of files, and damaged files.
#include "strain/probe_file_reader.h"
#include "tests/strain/rf_test_session.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using rf_utility::parse_probe_definition;

// Adds nothing to the session fixture it derives from. The tests below still depend on state set
// through `res`, so each one writes the settings it relies on before it loads or lists.
class probe_files : public rf_test_session {};

// Splits at '\n' the way the parser expects its input, one string per line and no terminators.
// "a\nb\n" gives "a", "b" and a last empty line, and an empty text gives one empty line, so the
// parser also meets blank lines here.
std::vector<wxString> lines_of(const std::string& text)
{
    std::vector<wxString> lines;
    std::size_t start = 0;
    // `<=` lets a start equal to the size run once more, which yields the empty line after a final
    // newline. The loop ends through the break, since `end + 1` is never beyond the size.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline `end` is npos and the length is huge; substr clamps it to the
        // rest of the text.
        lines.push_back(wxString::FromUTF8(text.substr(start, end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Counts stand before the arrays they size: 2 segments ask for 2 angles and 3 segment offsets, 2
// filters for taps under the indices 0 and 1. In the 100M block a half of 1 needs 2 * 1 + 1 = 3
// taps, just its length. The doubled spaces in the name and the last, two-value sequence block are
// deliberate irregularities.
const std::string curved_probe =
    "# a curved probe with two rates\n"
    "PROBE_NAME  Test   5C2 Curved\n"
    "PROBE_RADIUS 4.5\n"
    "PROBE_START_ANGLE 30\n"
    "PROBE_VECTORS 128\n"
    "PROBE_SEGMENTS 2\n"
    "PROBE_ANGLES -10 10\n"
    "PROBE_FILTERS 2 Low High\n"
    "PROBE_COMPOUNDING_FILTER 1\n"
    "PROBE_VECTOR_SCALE 0.05\n"
    "PROBE_CENTRE_FREQ 5\n"
    "PROBE_BANDWIDTH 3\n"
    "PROBE_100M_START_OFFSET 12\n"
    "PROBE_100M_SEGMENT_OFFSETS 0 4 8\n"
    "PROBE_100M_FILTER_LENGTH 3\n"
    "PROBE_100M_FILTER_HALF 1\n"
    "PROBE_100M_REAL_FILTER 0 1000 -7 3\n"
    "PROBE_100M_IMAG_FILTER 0 1 2 3\n"
    "PROBE_100M_REAL_FILTER 1 10 20 30\n"
    "PROBE_100M_IMAG_FILTER 1 40 50 60\n"
    "PROBE_50M_START_OFFSET 6\n"
    "PROBE_50M_FILTER_LENGTH 0\n"
    "PROBE_50M_FILTER_HALF 0\n"
    "PROBE_EXT_FREQ 40\n"
    "PROBE_EXT_FILTER_LENGTH 0\n"
    "PROBE_EXT_FREQ_INDEX 3\n"
    "PROBE_EXT_CENTRE_FREQ 6.5\n"
    "PROBE_EXT_BANDWIDTH 4\n"
    "PROBE_ULAOP_SEQ_NAME B mode\n"
    "PROBE_ULAOP_SEQ_ITEM a b\n"
    "PROBE_ULAOP_SEQ_BLOCK 7\n"
    "PROBE_ULAOP_SEQ_BLOCK 1 2 3\n"
    "PROBE_ULAOP_SEQ_BLOCK 1 2\n";

TEST_F(probe_files, every_key_reaches_its_field_and_blocks_follow_the_file_order)
{
    const probe_definition p = parse_probe_definition(lines_of(curved_probe), "probeQ.cfg");
    // The run of spaces in the file's name comes out as one, so names compare equal however they
    // were spaced.
    EXPECT_EQ(p.name, "Test 5C2 Curved");
    EXPECT_DOUBLE_EQ(p.radius, 4.5);
    EXPECT_DOUBLE_EQ(p.start_angle, 30);
    EXPECT_EQ(p.vectors, 128);
    EXPECT_EQ(p.segments, 2);
    ASSERT_EQ(p.steering_angles.size(), 2u);
    // Steering angles are kept in radians, 10 degrees being about 0.1745, while the start angle
    // above stays the 30 that was written.
    EXPECT_NEAR(p.steering_angles[1], 10 * M_PI / 180, 1e-12);
    EXPECT_EQ(p.filters, 2);
    EXPECT_EQ(p.filter_names, (std::vector<wxString>{"Low", "High"}));
    EXPECT_EQ(p.compounding_filter, 1);
    EXPECT_DOUBLE_EQ(p.vector_scale, 0.05);
    EXPECT_DOUBLE_EQ(p.centre_freq, 5);
    EXPECT_DOUBLE_EQ(p.baseband_freq, 5) << "the centre frequency stands for the baseband one";
    ASSERT_EQ(p.rate_blocks.size(), 3u);
    EXPECT_EQ(p.rate_blocks[0].sample_rate, 100);
    EXPECT_EQ(p.rate_blocks[0].start_offset, 12);
    EXPECT_EQ(p.rate_blocks[0].segment_offsets, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(p.rate_blocks[0].filter_pairs[1].imaginary, (std::vector<int>{40, 50, 60}));
    EXPECT_EQ(p.rate_blocks[1].sample_rate, 50);
    EXPECT_EQ(p.rate_blocks[1].filter_length, 0);
    // A filter length of 0 means the block has no taps to wait for, so it is usable without any
    // filter line.
    EXPECT_TRUE(p.rate_blocks[1].valid);
    EXPECT_TRUE(p.rate_blocks[2].external_clock);
    // An external block takes its rate from the value of PROBE_EXT_FREQ; the other blocks take
    // theirs from the digits in the key.
    EXPECT_EQ(p.rate_blocks[2].sample_rate, 40);
    EXPECT_EQ(p.rate_blocks[2].scanner_rate_index, 3);
    EXPECT_DOUBLE_EQ(p.rate_blocks[2].baseband_freq, 6.5);
    ASSERT_EQ(p.sequences.size(), 1u);
    EXPECT_EQ(p.sequences[0].name, "B mode");
    EXPECT_EQ(p.sequences[0].items.size(), 2u);
    ASSERT_EQ(p.sequences[0].blocks.size(), 2u) << "a block of two values is ignored";
    // The number of values decides the kind of block: the lone 7 makes a single one, and 1 2 3 one
    // with its flag set.
    EXPECT_TRUE(p.sequences[0].blocks[0].single);
    EXPECT_TRUE(p.sequences[0].blocks[1].flag);
}

TEST_F(probe_files, loading_scales_taps_takes_the_block_frequencies_and_clears_the_motor)
{
    res->exec_dir->write(folder);
    res->rf_probe_name->write("Test 5C2 Curved");
    // Index 2 picks the third block in file order, the external one, whose frequencies the checks
    // below expect.
    res->rf_freq->write(2);
    res->flap_type->write(1);
    res->flapping->write(true);
    // Values written to `res` wait until this call, so it has to come before anything that reads
    // them.
    base_res_t::make_pending_writes_happen();
    write_file("probeQ.cfg", curved_probe);
    ASSERT_TRUE(rf_utility::read_probe_data());
    // The parsed taps 1000, -7 and 3 fit a factor of 0.9 with the fraction cut towards zero: 900,
    // -6.3 to -6, 2.7 to 2. Rounding to nearest would give 3 for the last.
    EXPECT_EQ(rf_probe.rate_blocks[0].filter_pairs[0].real, (std::vector<int>{900, -6, 2}));
    EXPECT_DOUBLE_EQ(rf_probe.centre_freq, 6.5) << "the external block gives its own frequencies";
    EXPECT_DOUBLE_EQ(rf_probe.bandwidth, 4);
    // The curved probe has no motor key, so the motor settings written above must not outlive the
    // load.
    EXPECT_EQ(res->flap_type->read(), 0);
    EXPECT_FALSE(res->flapping->read());

    // The opposite case: a motor radius alone marks the probe as motorised and moves the flap type
    // from 0 back to 1. The definition has no rate blocks, and the load succeeds all the same with
    // the frequency index still at 2.
    write_file("probeR.cfg", "PROBE_NAME RSP 6-12MHz\nPROBE_MOTOR_RADIUS 2\n");
    res->rf_probe_name->write("RSP 6-12MHz");
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(rf_utility::read_probe_data());
    EXPECT_TRUE(rf_probe.has_motor);
    EXPECT_EQ(res->flap_type->read(), 1);
}

TEST_F(probe_files, files_are_listed_by_name_and_chosen_by_name_letter_or_built_in_name)
{
    write_file("probeB.cfg", "PROBE_NAME Same\nPROBE_VECTORS 11\n", "program");
    write_file("probeA.cfg", "PROBE_NAME Same\nPROBE_VECTORS 22\n", "data");
    write_file("probeC.cfg", "PROBE_VECTORS 33\n", "data");  // no name: never listed
    // More than one letter follows "probe", so the file is listed with code -1 and can be chosen
    // by its name only.
    write_file("probe_extra.cfg", "PROBE_NAME Alpha\n", "data");
    write_file("probeE.cfg", "PROBE_NAME Terason 7L3V\nPROBE_VECTORS 44\n", "data");
    write_file("other.cfg", "PROBE_NAME Nope\n", "data");
    res->exec_dir->write(wxFileName(folder, "program").GetFullPath());
    // Only the folder of this path matters: the test never creates scan.qv, yet the probe files
    // beside it are searched.
    res->ascii_filename->write(wxFileName(wxFileName(folder, "data").GetFullPath(), "scan.qv"));
    base_res_t::make_pending_writes_happen();
    rf_utility::list_probe_files();
    // Six files leave three entries: the two called Same become one, and the nameless file and
    // other.cfg drop out. The order is by name, not by folder or letter.
    ASSERT_EQ(rf_probe_list.size(), 3u);
    EXPECT_EQ(rf_probe_list[0].name, "Alpha");
    EXPECT_EQ(rf_probe_list[0].code, -1);
    EXPECT_EQ(rf_probe_list[1].name, "Same");
    EXPECT_EQ(rf_probe_list[1].code, 1) << "the program folder's file wins";
    EXPECT_EQ(rf_probe_list[2].name, "Terason 7L3V");

    struct choice {
        const char* name;
        long letter;
        int vectors;  // of the probe loaded; 0: none
    };
    // Letters count from A = 0, so 1 is probeB and 4 is probeE. Letter 2 finds nothing although
    // probeC.cfg exists, because a file without a name is not listed. A name that is set takes
    // precedence: "Missing" fails even though letter 1 alone would load probeB.
    const choice choices[] = {{"Same", -1, 11}, {"", 1, 11}, {"", 2, 0}, {"", 4, 44}, {"", -1, 0}, {"Missing", 1, 0}};
    for (const choice& c : choices) {
        res->rf_probe_name->write(c.name);
        res->rf_probe->write(c.letter);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(rf_utility::read_probe_data(), c.vectors != 0) << c.name << " " << c.letter;
        // A failed load leaves the default of 1 vector, not the count of the probe loaded in the
        // round before.
        EXPECT_EQ(rf_probe.vectors, c.vectors ? c.vectors : 1) << c.name << " " << c.letter;
    }
}

// A data set named relatively (as on the command line: `quorvane data/scan.qv`) lies in the
// working folder: its probe file beside it is found.
TEST_F(probe_files, the_probe_file_beside_a_data_file_named_relatively_is_found)
{
    write_file("probeD.cfg", "PROBE_NAME Beside\nPROBE_VECTORS 55\n", "data");
    // No probe file is written to this folder, so a hit can only come from the data file's side.
    res->exec_dir->write(wxFileName(folder, "program").GetFullPath());
    // The working folder belongs to the whole process and is put back at the end. The loop uses
    // EXPECT, not ASSERT, so that a failed check still reaches that line.
    const wxString working = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(folder));
    for (const char* relative : {"data/scan.qv", "./data/scan.qv"}) {
        SCOPED_TRACE(relative);
        res->ascii_filename->write(wxFileName(relative));
        res->rf_probe_name->write("Beside");
        base_res_t::make_pending_writes_happen();
        rf_utility::list_probe_files();
        EXPECT_TRUE(rf_utility::read_probe_data());
        EXPECT_EQ(rf_probe.vectors, 55);
    }
    wxSetWorkingDirectory(working);
}

TEST_F(probe_files, a_missing_file_is_reported_only_for_loaded_rf_data)
{
    res->exec_dir->write(folder);
    res->rf_probe_name->write("");
    res->rf_probe->write(3);
    base_res_t::make_pending_writes_happen();
    {
        // The inner scope ends this capture before the second one starts, which keeps the two
        // counts apart.
        captured_log log;
        EXPECT_FALSE(rf_utility::read_probe_data());
        EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    }
    // These two settings stand for loaded RF data; with them the same failed lookup now warns.
    // Letter 3 appears in the message as 'D'.
    res->buf_rf->write(true);
    res->buf_frames->write(2);
    base_res_t::make_pending_writes_happen();
    captured_log log;
    EXPECT_FALSE(rf_utility::read_probe_data());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Configuration file not found for probe 'D', with name ''."));
}

TEST_F(probe_files, lines_the_definition_cannot_take_are_refused_with_file_and_line)
{
    struct bad_line {
        const char* line;
        const char* warning;
    };
    const bad_line cases[] = {
        {"PROBE_50M_FILTER_LENGTH 3", "comes before any sampling-rate block"},
        {"PROBE_ULAOP_SEQ_ITEM x", "comes before any sequence is named"},
        {"PROBE_FILTERS -1", "needs a count from 0"},
        {"PROBE_SEGMENTS 0", "needs a count from 1"},
    };
    for (const bad_line& c : cases) {
        captured_log log;
        // The name follows the refused line, so finding it shows that parsing went on.
        const probe_definition p =
            parse_probe_definition(lines_of(std::string(c.line) + "\nPROBE_NAME Kept\n"), "probeZ.cfg");
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Probe file probeZ.cfg, line 1: ")) << c.line;
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.line;
        EXPECT_EQ(p.name, "Kept") << "the rest loads";
    }

    const std::string block = "PROBE_NAME P\nPROBE_SEGMENTS 2\nPROBE_FILTERS 1 F\nPROBE_50M_START_OFFSET 0\n"
                              "PROBE_50M_FILTER_LENGTH 3\nPROBE_50M_FILTER_HALF 1\n";
    // With one filter only index 0 exists, so 1 and -1 are both refused. In "0 1 2" the first
    // number is the index, leaving two taps where three are needed; two segments need three
    // offsets.
    const bad_line later[] = {
        {"PROBE_50M_REAL_FILTER 1 1 2 3", "line 7: PROBE_50M_REAL_FILTER names no filter of the 1"},
        {"PROBE_50M_IMAG_FILTER -1 1 2 3", "line 7: PROBE_50M_IMAG_FILTER names no filter"},
        {"PROBE_50M_REAL_FILTER 0 1 2", "line 7: PROBE_50M_REAL_FILTER needs 3 taps"},
        {"PROBE_ANGLES 5", "line 7: PROBE_ANGLES needs 2 angles"},
        {"PROBE_50M_SEGMENT_OFFSETS 1 2", "line 7: PROBE_50M_SEGMENT_OFFSETS needs 3 offsets"},
        {"PROBE_50M_FILTER_HALF 99999999", "line 7: PROBE_50M_FILTER_HALF needs a tap count"},
    };
    for (const bad_line& c : later) {
        captured_log log;
        const probe_definition p = parse_probe_definition(lines_of(block + c.line + "\n"), "probeZ.cfg");
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.line;
        EXPECT_EQ(p.name, "P");
        EXPECT_FALSE(p.rate_blocks[0].valid) << "a block without its taps cannot be used: " << c.line;
    }
}

TEST_F(probe_files, a_block_needs_both_tap_arrays_of_every_filter_over_its_window)
{
    // Filter 1 has its real taps but not its imaginary ones, which is enough to make the whole
    // block unusable.
    const std::string head = "PROBE_FILTERS 2 A B\nPROBE_EXT_FREQ 40\nPROBE_EXT_FILTER_LENGTH 3\n"
                             "PROBE_EXT_FILTER_HALF 1\nPROBE_EXT_REAL_FILTER 0 1 2 3\nPROBE_EXT_IMAG_FILTER 0 1 2 3\n"
                             "PROBE_EXT_REAL_FILTER 1 1 2 3\n";
    {
        captured_log log;
        const probe_definition p = parse_probe_definition(lines_of(head), "probeX.cfg");
        EXPECT_FALSE(p.rate_blocks[0].valid);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Probe file probeX.cfg, line 2: the sampling-rate block"));
    }
    const probe_definition complete = parse_probe_definition(lines_of(head + "PROBE_EXT_IMAG_FILTER 1 4 5 6\n"), "x");
    EXPECT_TRUE(complete.rate_blocks[0].valid);
    // A half wider than the filter's length cannot be applied.
    const probe_definition wide =
        parse_probe_definition(lines_of(head + "PROBE_EXT_IMAG_FILTER 1 4 5 6\nPROBE_EXT_FILTER_HALF 2\n"), "x");
    // The later half replaces the earlier one, and a half of 2 would read 2 * 2 + 1 = 5 taps where
    // there are 3.
    EXPECT_FALSE(wide.rate_blocks[0].valid);
}

TEST_F(probe_files, encodings_and_unparsable_values)
{
    // UTF-16 with its byte-order mark; an unparsable value keeps the field.
    const std::string text = "PROBE_NAME Wide\r\nPROBE_VECTORS 12x\r\nPROBE_RADIUS 2.5\r\n";
    // FF FE marks little-endian order, so each ASCII character below is its own byte followed by a
    // zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    std::vector<wxString> lines;
    ASSERT_TRUE(rf_utility::read_probe_file_lines(write_file("probeW.cfg", utf16), lines));
    const probe_definition p = parse_probe_definition(lines, "probeW.cfg");
    EXPECT_EQ(p.name, "Wide");
    // "12x" is refused as a whole rather than read as 12, leaving the default of 1; the next line
    // still loads.
    EXPECT_EQ(p.vectors, 1);
    EXPECT_DOUBLE_EQ(p.radius, 2.5);
    EXPECT_FALSE(rf_utility::read_probe_file_lines(wxFileName(folder, "absent.cfg").GetFullPath(), lines));
}

// Every cut and many random changes of a good file load without a crash, and every block
// left usable has what the conversion reads.
TEST_F(probe_files, truncated_and_mutated_files_load_safely)
{
    // Thousands of damaged texts would flood the log. The switch is global and is turned back on
    // at the end; an ASSERT inside the lambda leaves only the lambda, so that line is still
    // reached.
    wxLog::EnableLogging(false);
    const auto check = [](const std::string& text) {
        const probe_definition p = parse_probe_definition(lines_of(text), "probeF.cfg");
        for (const probe_rate_block& block : p.rate_blocks) {
            // These sizes must hold for unusable blocks too, so that indexing by segment or filter
            // stays within the arrays.
            ASSERT_EQ(block.segment_offsets.size(), static_cast<std::size_t>(p.segments) + 1);
            ASSERT_EQ(block.filter_pairs.size(), static_cast<std::size_t>(p.filters));
            if (!block.valid || block.filter_length == 0)
                continue;
            for (const auto& pair : block.filter_pairs) {
                // The conversion reads `filter_half` taps on each side of the middle one, so an
                // array may be longer than that but not shorter.
                ASSERT_GE(pair.real.size(), 2u * static_cast<std::size_t>(block.filter_half) + 1);
                ASSERT_GE(pair.imaginary.size(), 2u * static_cast<std::size_t>(block.filter_half) + 1);
            }
        }
        ASSERT_TRUE(p.steering_angles.empty() || p.steering_angles.size() == static_cast<std::size_t>(p.segments));
    };
    // Runs from the empty text to the whole file, cutting inside keys and numbers as well as
    // between lines.
    for (std::size_t cut = 0; cut <= curved_probe.size(); ++cut)
        check(curved_probe.substr(0, cut));
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 random(5);
    const char replacements[] = {' ', '\n', '-', '9', '0', 'X', '_', '\t', '.'};
    for (int run = 0; run < 3000; ++run) {
        std::string text = curved_probe;
        for (int change = 0; change < 4; ++change) {
            // Positions can repeat and a replacement can equal what it replaces, so a run changes
            // at most four characters.
            const std::size_t at = random() % text.size();
            text[at] = replacements[random() % sizeof replacements];
        }
        check(text);
    }
    wxLog::EnableLogging(true);
}

}  // namespace
