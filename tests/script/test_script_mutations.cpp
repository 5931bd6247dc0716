// Truncated and mutated scripts, with NULs and bytes that are not UTF-8: every run ends,
// nothing crashes, and the output's last verdict is either success or an error line.
#include "script_test_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Mixes header lines, an open with a number selection, a quoted folder and a filter, a param,
// functions, a loop, a repeat and a close, so that one cut or changed byte can land in any of
// these forms.
const std::string seed_script =
    "script_name run # results\n"
    "results_dir \"/tmp\" 0,-1\n"
    "write_header BUF_FRAMES XSCALE\n"
    "open 1-3,5 \"/tmp/no such\" scan_*\n"
    "param BUF_WIDTH 640\n"
    "func OBJECT_OPACITY \"Left femur\" 0.5\n"
    "loop F*\n\tfunc ZOOM_3D 1.5\n\twrite left\nend\n"
    "repeat 2\nfunc QVC_ROTATE_3D left\nend\n"
    "write\nclose\n";

using mutation_test = script_test;

// The returned flag and the printed report must agree: true with an error line fails, and so does
// false without one. The search covers all recorded output, so callers clear it before each run or
// an older error would count.
void expect_a_verdict(const recorded_output& output, bool ran_ok)
{
    const wxString text = output.text();
    EXPECT_TRUE(text.Contains(">>  Successfully completed script.") || text.Contains(">> ERROR: "));
    EXPECT_EQ(ran_ok, !text.Contains(">> ERROR: "));
}

wxString as_text(const std::string& bytes)
{
    // Passing the length keeps embedded NULs, which would otherwise end the text. FromUTF8 returns
    // an empty string for invalid bytes, so empty text from non-empty input means that decoding
    // failed.
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Bytes that are not UTF-8 reach the script as Latin-1, as the editor would show them.
    return text.empty() && !bytes.empty() ? wxString::From8BitData(bytes.data(), bytes.size()) : text;
}

TEST_F(mutation_test, every_truncation_ends_with_a_verdict)
{
    choices.objects = {"Femur L", "Femur R"};
    // The bound is inclusive: the first round runs an empty script and the last runs the whole
    // seed.
    for (std::size_t length = 0; length <= seed_script.size(); ++length) {
        output.lines.clear();
        const bool ran_ok = script->run(as_text(seed_script.substr(0, length)));
        expect_a_verdict(output, ran_ok);
        EXPECT_FALSE(res->in_script->current_value());
    }
}

TEST_F(mutation_test, random_byte_changes_end_with_a_verdict)
{
    // The fixed seed repeats the same sequence on every run, so the round number in the trace is
    // enough to find a failing script again.
    std::mt19937 random(43);
    const char specials[] = {'\0', '"', '#', '\n', '\t', ' ', '-', ',', ';', ':', '\xff', '\xc3', '*'};
    for (int round = 0; round < 1500; ++round) {
        std::string text = seed_script;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % text.size();
            const char byte = random() % 2 ? specials[random() % sizeof(specials)] : static_cast<char>(random());
            switch (random() % 3) {
            case 0: text[at] = byte; break;
            case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
            default: text.erase(at, 1 + random() % 8); break;
            }
            // The next change takes a remainder by the text's size, which must not be zero.
            if (text.empty())
                text = "x";
        }
        output.lines.clear();
        SCOPED_TRACE(round);
        // The output is passed by reference and read only inside the function, after run has
        // filled it.
        expect_a_verdict(output, script->run(as_text(text)));
    }
}

}  // namespace
