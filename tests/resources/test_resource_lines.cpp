/*
 * Checks how resources are read from and written to text lines through the static functions of
 * base_res_t. A line goes in through parse_no_changeprocs or parse_as_change, becomes a pending
 * value, and shows in read() once make_pending_writes_happen has run; write_out_to_file sends
 * values the other way, into memory streams. A bit mask picks the resources that a line or a
 * section concerns, and the unsaved marks follow which values have yet to reach a file. The tests
 * share one registry of resources, so those that need a set of their own call delete_all_resources
 * first. The tests at the end cover free text helpers that need no registry.
 */
#include "resource_test_support.h"

#include <wx/mstream.h>
#include <wx/sstream.h>

#include "resources/resource_text.h"

#include <string>

namespace {

// The length is passed explicitly because the stream buffer holds raw bytes with no terminating
// null.
std::string written_text(wxMemoryOutputStream& out)
{
    const wxStreamBuffer* buffer = out.GetOutputStreamBuffer();
    return std::string(static_cast<const char*>(buffer->GetBufferStart()), out.GetSize());
}

// Feeds every line of a text to parse_no_changeprocs, as the file readers do.
bool parse_lines(const std::string& text, std::int32_t mask)
{
    bool ok = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop ends. An empty text gives true without parsing anything.
        if (end == std::string::npos)
            end = text.size();
        // The call stands to the left of && so that lines after a failed one are still parsed; one
        // failure is enough to make the result false.
        ok = base_res_t::parse_no_changeprocs(wxString::FromUTF8(text.substr(start, end - start)), mask) && ok;
        start = end + 1;
    }
    return ok;
}

// Shared by the tests and not reset between them, so its content means something only after a
// parse that went through recording_parse_callback.
wxString last_value_text;
// Records the exact text the parser hands over and stores nothing in the resource. The value "bad"
// gives tests a way to make a callback refuse its line.
bool recording_parse_callback(const wxString& value_text)
{
    last_value_text = value_text;
    return value_text != "bad";
}

bool writing_callback(wxOutputStream& out)
{
    const char line[] = "CUSTOM line\n";
    // sizeof counts the terminating null, so 13 - 1 = 12 bytes go out and the null stays out of
    // the file.
    out.Write(line, sizeof line - 1);
    return true;
}

bool failing_callback(wxOutputStream&)
{
    return false;
}

// Both resources are created anew for each test. A test that calls delete_all_resources must not
// use these two pointers afterwards and works with its own local ones.
class ResourceLines : public resource_test {
protected:
    // The last two arguments are the file flags and the group. Flags 1 | 4 = 5 share a bit with
    // mask 1, but none with masks 2 and 8.
    long_res_t* const width = new long_res_t(0, u"RES_BUF_WIDTH", 1 | 4, 3);
    wxString_res_t* const note = new wxString_res_t("", u"RES_NOTE", 0, 12);
};

}  // namespace

TEST_F(ResourceLines, BlankLinesAreAcceptedAndChangeNothing)
{
    // A lone carriage return or newline counts as blank too. Success matters here because a false
    // result would make an empty line look like a damaged one.
    for (const wxString line : {"", "   ", " \t \t", "\r", "\n"}) {
        EXPECT_TRUE(base_res_t::parse_no_changeprocs(line, 1));
        EXPECT_FALSE(width->was_written());
        EXPECT_FALSE(width->is_queued());
    }
}

TEST_F(ResourceLines, LineReachesItsResourceOnlyThroughAMatchingMask)
{
    log_capture log;
    const wxString line = "RES_BUF_WIDTH    640";
    // 5 & 8 is 0, so the line is meant for another sort of file: it is skipped with a debug
    // message and still counts as success.
    EXPECT_TRUE(base_res_t::parse_no_changeprocs(line, 8));
    EXPECT_FALSE(width->is_queued());
    EXPECT_TRUE(log.contains(wxLOG_Debug, "parse_no_changeprocs: Unexpected input in this sort of file: " + line));

    EXPECT_TRUE(base_res_t::parse_no_changeprocs(line, 1));
    EXPECT_EQ(width->pending_value(), 640);
    EXPECT_EQ(width->read(), 0);  // a pending write until the caller's pass
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(width->read(), 640);
}

// The mask is res_mask_all, so the name alone decides here. A text with names that are not
// registered can still be read to its end, and the message differs from the one for a mask that
// does not match.
TEST_F(ResourceLines, UnknownNamesAreSkippedWithSuccess)
{
    log_capture log;
    const wxString line = "RES_NO_SUCH_THING 12";
    EXPECT_TRUE(base_res_t::parse_no_changeprocs(line, res_mask_all));
    EXPECT_TRUE(log.contains(wxLOG_Debug, "parse_no_changeprocs: Unable to parse " + line));
}

TEST_F(ResourceLines, SkippedLongLinesAreShownShortenedInMessages)
{
    log_capture log;
    const wxString unknown = "RES_NO_SUCH_THING " + wxString(1000000, 'x');
    const wxString other_region = "RES_BUF_WIDTH " + wxString(1000000, '7');
    EXPECT_TRUE(base_res_t::parse_no_changeprocs(unknown, res_mask_all));
    // 5 & 2 is 0, so the million digits are skipped as foreign input and never judged as a number,
    // which is why the result is true although no long could hold them.
    EXPECT_TRUE(base_res_t::parse_no_changeprocs(other_region, 2));
    ASSERT_EQ(log.records().size(), 2u);
    for (const auto& entry : log.records()) {
        EXPECT_LT(entry.text.length(), 400u);
        // The count is that of the whole line, not of the shortened text: "RES_NO_SUCH_THING " has
        // 18 characters and "RES_BUF_WIDTH " has 14, each followed by 1000000 more.
        EXPECT_TRUE(entry.text.EndsWith("(1000018 characters)") || entry.text.EndsWith("(1000014 characters)"))
            << entry.text;
    }
}

TEST_F(ResourceLines, MaskAllReachesResourcesOfNoFile)
{
    // With flags 0 no ordinary mask can match, since 0 & mask is 0; res_mask_all is the exception
    // that still reaches the resource.
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_NOTE hello", res_mask_all));
    EXPECT_EQ(note->pending_value(), "hello");
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_NOTE other", 0xf));  // flags 0 share no bit
    EXPECT_EQ(note->pending_value(), "hello");
}

TEST_F(ResourceLines, TrailingBlankStaysInTheValueUnlessAScriptRuns)
{
    // The value text is "7 " with its blank, and the reader for longs refuses anything left after
    // the number.
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 7 ", 1));
    // The default true turns the trimming on at once, without a write; the parser finds this state
    // by the name RES_IN_SCRIPT.
    auto* in_script = new bool_res_t(true, u"RES_IN_SCRIPT", 0, 12);
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 7 \t", 1));
    EXPECT_EQ(width->pending_value(), 7);
    // With the state false the trailing blank counts again, so "8 " fails just as "7 " did before
    // the script state existed.
    in_script->write(false);
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 8 ", 1));
}

// Files edited with CRLF line ends still read: one trailing carriage return is dropped.
TEST_F(ResourceLines, OneTrailingCarriageReturnIsDropped)
{
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 640\r", 1));
    EXPECT_EQ(width->pending_value(), 640);
    // The callback sees the value text itself, which shows exactly what the parser removed and
    // what it left.
    width->set_parse_callback(recording_parse_callback);
    // Both blanks after the name are separators and go, and so does the carriage return, but the
    // blank after b belongs to the value.
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH  a b \r", 1));
    EXPECT_EQ(last_value_text, "a b ");
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH x\r\r", 1));
    EXPECT_EQ(last_value_text, "x\r");
}

// A value read from a file equals what the file holds, so a successful parse clears the mark; a
// refused line changed nothing and must leave it.
TEST_F(ResourceLines, ParseResultDecidesTheUnsavedMark)
{
    width->write(3);
    ASSERT_TRUE(width->is_unsaved());
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH x", 1));
    EXPECT_TRUE(width->is_unsaved());
    // The mark goes as soon as the line is accepted, while 4 is still pending and not yet
    // committed.
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 4", 1));
    EXPECT_FALSE(width->is_unsaved());

    // From here on the callback's return value is the result of the parse.
    width->set_parse_callback(recording_parse_callback);
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH bad", 1));
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 12", 1));
    EXPECT_EQ(last_value_text, "12");
    EXPECT_EQ(width->pending_value(), 4);  // the callback replaced the kind's own reader
}

// A script's parameter line has reached no file: setting the value a change already holds
// keeps its unsaved mark (the data set's Save / Discard question depends on it), and a new
// value is marked when it commits.
TEST_F(ResourceLines, ALineGivenByHandKeepsTheUnsavedMark)
{
    width->write(3);
    ASSERT_TRUE(width->is_unsaved());
    // The value does not change, so the commit has nothing new to mark; the mark set by the
    // earlier write has to survive by itself.
    EXPECT_TRUE(base_res_t::parse_as_change("RES_BUF_WIDTH 3"));
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(width->is_unsaved());
    EXPECT_FALSE(base_res_t::parse_as_change("RES_BUF_WIDTH x"));
    EXPECT_TRUE(width->is_unsaved());

    // Reading the same value as a file line clears the mark, so that the mark checked at the end
    // can only come from the commit of 5.
    ASSERT_TRUE(base_res_t::parse_no_changeprocs("RES_BUF_WIDTH 3", 1));
    ASSERT_FALSE(width->is_unsaved());
    EXPECT_TRUE(base_res_t::parse_as_change("RES_BUF_WIDTH 5"));
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(width->read(), 5);
    EXPECT_TRUE(width->is_unsaved());
}

TEST_F(ResourceLines, SectionIsWrittenNewestFirstAndReadsBack)
{
    base_res_t::delete_all_resources();  // declared here in file order instead
    // Sections are written in reverse order of declaration, so the end mark is declared first in
    // order to come out last in the header.
    auto* end_header = new flag_res_t(u"RES_END_HEADER", 1, 12);
    auto* frames = new long_res_t(0, u"RES_BUF_FRAMES", 1, 0);
    auto* header_width = new long_res_t(0, u"RES_BUF_WIDTH", 1 | 4, 3);
    // Flags 2 | 8 = 10 match mask 2 but not mask 1, so the scale appears in the body section only.
    auto* scale = new double_res_t(0.0, u"RES_SCALE", 2 | 8, 3);
    auto* flip = new bool_res_t(false, u"RES_FLIP", 2, 3);
    auto* label = new wxString_res_t("", u"RES_LABEL", 2, 3);
    auto* skipped = new long_res_t(5, u"RES_TEMPLATE_ONLY", 8, 3);
    frames->write(12);
    header_width->write(640);
    scale->write(0.25);
    flip->write(true);
    label->write(wxString::FromUTF8("caf\xc3\xa9 au lait"));

    wxMemoryOutputStream header;
    wxMemoryOutputStream body;
    ASSERT_TRUE(base_res_t::write_out_to_file(header, 1));
    ASSERT_TRUE(base_res_t::write_out_to_file(body, 2));
    // RES_END_HEADER was never raised and still gets its line: a flag is written as its bare name,
    // whatever its count.
    EXPECT_EQ(written_text(header), "RES_BUF_WIDTH 640\nRES_BUF_FRAMES 12\nRES_END_HEADER\n");
    // Doubles are written with six decimals, booleans as words and strings as UTF-8.
    // RES_TEMPLATE_ONLY has flags 8, and 8 & 2 is 0, so it is left out.
    EXPECT_EQ(written_text(body), "RES_LABEL caf\xc3\xa9 au lait\nRES_FLIP true\nRES_SCALE 0.250000\n");
    EXPECT_FALSE(label->is_unsaved());
    EXPECT_EQ(skipped->read(), 5);
    EXPECT_EQ(end_header->read(), 0u);

    // Declaring the set again with its defaults makes sure that the values checked below come from
    // the written text.
    base_res_t::delete_all_resources();
    auto* end_again = new flag_res_t(u"RES_END_HEADER", 1, 12);
    auto* frames_again = new long_res_t(0, u"RES_BUF_FRAMES", 1, 0);
    auto* width_again = new long_res_t(0, u"RES_BUF_WIDTH", 1 | 4, 3);
    auto* scale_again = new double_res_t(0.0, u"RES_SCALE", 2 | 8, 3);
    auto* flip_again = new bool_res_t(false, u"RES_FLIP", 2, 3);
    auto* label_again = new wxString_res_t("", u"RES_LABEL", 2, 3);
    EXPECT_TRUE(parse_lines(written_text(header), 1));
    EXPECT_TRUE(parse_lines(written_text(body), 2));
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(frames_again->read(), 12);
    EXPECT_EQ(width_again->read(), 640);
    // Exact comparison works because 0.25 is a binary fraction that six decimals hold without
    // loss.
    EXPECT_EQ(scale_again->read(), 0.25);
    EXPECT_TRUE(flip_again->read());
    EXPECT_EQ(label_again->read(), wxString::FromUTF8("caf\xc3\xa9 au lait"));
    // A line with just the name raises the flag once, in contrast to writing, which left
    // end_header at 0.
    EXPECT_EQ(end_again->read(), 1u);
}

// Names of any length, with a character beyond the first plane (two UTF-16 units) anywhere,
// also across the lengths where a converter working in pieces would split it.
TEST_F(ResourceLines, LongNamesAndNamesBeyondTheFirstPlaneAreWrittenWhole)
{
    const std::string clef = "\xf0\x9d\x84\x9e";  // U+1D11E
    struct name_case {
        std::size_t length;     // plain letters
        std::size_t clef_at;    // where the clef goes among them; npos: none
    };
    // The lengths lie around 64 and 128 units. In {70, 63} the clef takes units 63 and 64, so a
    // piece of 64 units would cut the pair in half; {140, 127} does the same at 128.
    const name_case cases[] = {
        {1, std::string::npos}, {63, std::string::npos}, {64, std::string::npos}, {65, std::string::npos},
        {200, std::string::npos}, {0, 0}, {70, 62}, {70, 63}, {70, 64}, {140, 127}, {140, 128}, {64, 64},
    };
    for (const name_case& c : cases) {
        base_res_t::delete_all_resources();
        std::u16string name(c.length, u'N');
        std::string expected_name(c.length, 'N');
        if (c.clef_at != std::string::npos) {
            // One clef_at serves both strings because the letters before it take one UTF-16 unit
            // in name and one byte in expected_name.
            name.insert(c.clef_at, u"\U0001D11E");
            expected_name.insert(c.clef_at, clef);
        }
        auto* value = new long_res_t(-7, name.c_str(), 1, 3);
        // Both resources carry the same name and differ in their flags, so mask 1 writes the long
        // and mask 2 the flag, each to its own stream.
        auto* event = new flag_res_t(name.c_str(), 2, 12);
        const std::string case_text = "length " + std::to_string(c.length) + ", clef at " + std::to_string(c.clef_at);
        EXPECT_EQ(value->name_text().utf8_string(), expected_name) << case_text;
        EXPECT_EQ(event->name_text().utf8_string(), expected_name) << case_text;
        wxMemoryOutputStream header;
        wxMemoryOutputStream body;
        ASSERT_TRUE(base_res_t::write_out_to_file(header, 1)) << case_text;
        ASSERT_TRUE(base_res_t::write_out_to_file(body, 2)) << case_text;
        // -7 is the default and nothing was written to the resource, so a section also holds
        // values that never changed.
        EXPECT_EQ(written_text(header), expected_name + " -7\n") << case_text;
        EXPECT_EQ(written_text(body), expected_name + "\n") << case_text;
        // Deleting here ends the resources while name, whose buffer was passed to their
        // constructors, still exists.
        base_res_t::delete_all_resources();
    }
}

// A line reaches the resource of its name whatever the name's length, with a character beyond
// the first plane anywhere, and a name one character longer or shorter reaches none.
TEST_F(ResourceLines, LongNamesAndNamesBeyondTheFirstPlaneAreReadWhole)
{
    const std::string clef = "\xf0\x9d\x84\x9e";  // U+1D11E
    struct name_case {
        std::size_t length;   // plain letters
        std::size_t clef_at;  // where the clef goes among them; npos: none
    };
    // These cases lie around 128 units: in {127, 127} the clef takes units 127 and 128, on both
    // sides of that length.
    const name_case cases[] = {
        {1, std::string::npos},   {127, std::string::npos}, {128, std::string::npos}, {129, std::string::npos},
        {300, std::string::npos}, {0, 0},                   {127, 127},               {127, 0},
        {128, 64},                {200, 199},
    };
    for (const name_case& c : cases) {
        base_res_t::delete_all_resources();
        std::u16string name(c.length, u'N');
        std::string line_name(c.length, 'N');
        if (c.clef_at != std::string::npos) {
            name.insert(c.clef_at, u"\U0001D11E");
            line_name.insert(c.clef_at, clef);
        }
        auto* value = new long_res_t(-7, name.c_str(), 1, 3);
        const std::string case_text = "length " + std::to_string(c.length) + ", clef at " + std::to_string(c.clef_at);
        // The second name lacks the last byte. Where the clef comes last this breaks its UTF-8
        // sequence, and FromUTF8 turns the invalid line into an empty string, which is accepted as
        // blank.
        EXPECT_TRUE(parse_lines(line_name + "N 5\n" + line_name.substr(0, line_name.size() - 1) + " 6", 1)) << case_text;
        base_res_t::make_pending_writes_happen();
        // The default -7 differs from 5 and 6, so a line that reached the wrong name would show.
        EXPECT_EQ(value->current_value(), -7) << case_text;
        EXPECT_TRUE(parse_lines(line_name + " 8", 1)) << case_text;
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(value->current_value(), 8) << case_text;
        base_res_t::delete_all_resources();
    }
}

TEST_F(ResourceLines, WriteCallbackReplacesTheKindsWriterAndItsFailureStopsTheSection)
{
    // Flags 2 keep the fixture's own resources out of the section: width has 5, note has 0, and
    // neither shares a bit with 2.
    auto* first = new long_res_t(1, u"RES_FIRST", 2, 3);
    auto* custom = new long_res_t(2, u"RES_CUSTOM", 2, 3);
    auto* failing = new long_res_t(3, u"RES_FAILING", 2, 3);
    auto* newest = new long_res_t(4, u"RES_NEWEST", 2, 3);
    // The write raises the values to 11 to 14 and also sets the unsaved marks that the second half
    // depends on.
    for (long_res_t* r : {first, custom, failing, newest})
        r->write(r->read() + 10);
    custom->set_write_callback(writing_callback);

    wxMemoryOutputStream out;
    EXPECT_TRUE(base_res_t::write_out_to_file(out, 2));
    EXPECT_EQ(written_text(out), "RES_NEWEST 14\nRES_FAILING 13\nCUSTOM line\nRES_FIRST 11\n");

    // The successful section cleared the marks, so they have to be set again before the failing
    // one.
    for (long_res_t* r : {first, custom, failing, newest})
        r->write(r->read() + 10);
    failing->set_write_callback(failing_callback);
    log_capture log;
    wxMemoryOutputStream again;
    EXPECT_FALSE(base_res_t::write_out_to_file(again, 2));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing out resource: RES_FAILING\n"));
    // Each mark is cleared as its own line is written, not at the end of the section. The newest
    // was already out when the failure came; the two older ones were never reached.
    EXPECT_FALSE(newest->is_unsaved());
    EXPECT_TRUE(failing->is_unsaved());
    EXPECT_TRUE(custom->is_unsaved());
    EXPECT_TRUE(first->is_unsaved());
}

TEST_F(ResourceLines, AValueWithoutAUtf8FormFailsTheWriteInsteadOfLeavingItsLineEmpty)
{
    auto* label = new wxString_res_t("", u"RES_LABEL", 2, 3);
    const struct {
        const char* name;
        // 0x110000 is one past the last code point, 0x10FFFF, and 0xD800 is half of a surrogate
        // pair; UTF-8 encodes neither.
        wxUniChar character;
    } cases[] = {{"beyond Unicode", wxUniChar(0x110000)}, {"lone surrogate", wxUniChar(0xD800)}};
    for (const auto& unencodable : cases) {
        label->write(wxString("Liver ") + unencodable.character);
        // A new capture for each case keeps the message of the first from satisfying the check of
        // the second.
        log_capture log;
        wxMemoryOutputStream out;
        EXPECT_FALSE(base_res_t::write_out_to_file(out, 2)) << unencodable.name;
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing out resource: RES_LABEL\n")) << unencodable.name;
        EXPECT_TRUE(label->is_unsaved());
    }
}

TEST_F(ResourceLines, UnsavedMarksOfAMaskArePutBackAfterAFailedWrite)
{
    auto* written_first = new long_res_t(1, u"RES_WRITTEN_FIRST", 2, 3);
    auto* failing = new long_res_t(2, u"RES_FAILING", 2, 3);
    auto* already_saved = new long_res_t(3, u"RES_ALREADY_SAVED", 2, 3);
    auto* newest = new long_res_t(4, u"RES_NEWEST", 2, 3);
    auto* other_file = new long_res_t(5, u"RES_OTHER_FILE", 8, 3);
    for (long_res_t* r : {written_first, failing, newest, other_file})
        r->write(r->read() + 10);
    failing->set_write_callback(failing_callback);

    const base_res_t::unsaved_marks marks = base_res_t::take_unsaved_marks(2);
    // Newest first and only what is both unsaved and in the mask: already_saved was never changed,
    // and other_file has flags 8. The outer parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(marks, (base_res_t::unsaved_marks{newest, failing, written_first}));
    log_capture log;
    wxMemoryOutputStream out;
    ASSERT_FALSE(base_res_t::write_out_to_file(out, 2));
    ASSERT_FALSE(newest->is_unsaved());
    // The failed write had already cleared the mark of newest, though the file is incomplete.
    // Putting the list back restores that mark and sets none on a resource outside the list.
    base_res_t::put_back_unsaved_marks(marks);
    EXPECT_TRUE(newest->is_unsaved());
    EXPECT_TRUE(failing->is_unsaved());
    EXPECT_TRUE(written_first->is_unsaved());
    EXPECT_FALSE(already_saved->is_unsaved());
    EXPECT_TRUE(other_file->is_unsaved());
}

TEST_F(ResourceLines, ValueAsTextByName)
{
    auto* flag = new flag_res_t(u"RES_EVENT", 0, 12);
    width->write(640);
    log_capture log;
    EXPECT_EQ(base_res_t::get_as_string("RES_BUF_WIDTH"), "640");
    EXPECT_EQ(base_res_t::get_as_string("RES_NOWHERE"), "");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "get_as_string: Unable to parse RES_NAME: RES_NOWHERE"));
    // A flag has no text form and gives the same empty string as an unknown name, so only the
    // debug message tells the two apart.
    EXPECT_EQ(base_res_t::get_as_string("RES_EVENT"), "");
    EXPECT_TRUE(log.contains(wxLOG_Debug, "get_as_string: Unable to convert RES_NAME 'RES_EVENT' value to string."));
    EXPECT_EQ(flag->read(), 0u);
}

TEST_F(ResourceLines, UnsavedGroupsAreListedInGroupOrderWithoutMiscellaneous)
{
    auto* misc = new long_res_t(0, u"RES_MISC", 2, 12);
    // Declared before the image resource but with the higher group number, 5 against 0, so the
    // list below shows that groups and not declarations set the order.
    auto* calibration = new long_res_t(0, u"RES_CAL", 2, 5);
    auto* image_data = new long_res_t(0, u"RES_IMG", 1, 0);
    auto* template_only = new long_res_t(0, u"RES_TPL", 8, 3);
    misc->write(1);
    template_only->write(1);
    wxString text = "Unsaved:\n";
    // RES_MISC matches mask 3 but is in group 12, which is not reported; RES_TPL has flags 8, and
    // 8 & 3 is 0. With nothing to list, the text stays as it was.
    EXPECT_FALSE(base_res_t::list_changed_groups(3, text));
    EXPECT_EQ(text, "Unsaved:\n");

    calibration->write(1);
    image_data->write(1);
    EXPECT_TRUE(base_res_t::list_changed_groups(3, text));
    EXPECT_EQ(text, "Unsaved:\n - Image or position data\n - Calibration parameters\n");

    base_res_t::clear_changed(2);
    EXPECT_FALSE(calibration->is_unsaved());
    EXPECT_TRUE(image_data->is_unsaved());
    EXPECT_TRUE(template_only->is_unsaved());
    // 12 is a mask here, 4 | 8, and not the group number 12; it matches the template's flag 8.
    base_res_t::clear_changed(12);
    EXPECT_FALSE(template_only->is_unsaved());
}

TEST_F(ResourceLines, SavedValuesAreSnapshotAndRestoredAcrossTheRegistry)
{
    auto* body = new long_res_t(1, u"RES_BODY_TPL", 2 | 8, 3);
    auto* data_only = new long_res_t(1, u"RES_DATA_ONLY", 2, 3);
    auto* with_settings = new long_res_t(1, u"RES_WITH_SETTINGS", 2 | 16, 3);
    // While persistence is suppressed, a commit does not update the saved value, so 1 remains
    // saved until save_all_current takes over the current ones.
    base_res_t::suppress_persistence(true);
    body->write(2);
    with_settings->write(2);
    data_only->write(2);
    base_res_t::suppress_persistence(false);

    base_res_t::save_all_current();
    EXPECT_EQ(body->saved_value(), 2);
    EXPECT_EQ(with_settings->saved_value(), 1);  // settings-file resources keep theirs from commits

    base_res_t::suppress_persistence(true);  // a data set is loaded
    body->write(3);
    with_settings->write(3);
    data_only->write(3);
    base_res_t::suppress_persistence(false);
    // Restoring only queues the saved values; they are read back after the next pass. data_only
    // has neither flag 8 nor flag 16, so it keeps its 3.
    base_res_t::restore_all_saved();  // and closed again
    EXPECT_TRUE(body->is_queued());
    EXPECT_TRUE(with_settings->is_queued());
    EXPECT_FALSE(data_only->was_written());
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(body->read(), 2);
    EXPECT_EQ(with_settings->read(), 1);
    EXPECT_EQ(data_only->read(), 3);

    body->write(4);  // a commit outside suppression keeps saved current
    EXPECT_EQ(body->saved_value(), 4);
}

TEST(LineForLog, ShowsShortLinesWholeAndTheStartOfLongOnes)
{
    const wxString long_line(300000, 'x');
    EXPECT_LT(line_for_log(long_line).length(), 300u);
    EXPECT_TRUE(line_for_log(long_line).EndsWith("(300000 characters)"));
    EXPECT_EQ(line_for_log("RES_BUF_WIDTH 4"), "RES_BUF_WIDTH 4");
}

TEST(FormatUllong, GivesPlainDecimalDigits)
{
    EXPECT_EQ(format_ullong(0), "0");
    EXPECT_EQ(format_ullong(1234567), "1234567");
    // The largest 64-bit value, 2^64 - 1, which a signed conversion would show as negative.
    EXPECT_EQ(format_ullong(18446744073709551615ull), "18446744073709551615");
}

TEST(ResourceText, TypedNumbersAreReadFromTheStartOfTheText)
{
    struct double_case {
        const char* text;
        std::optional<double> value;
    };
    // Leading blanks are skipped and text after the number is ignored. Words such as "nan" and
    // "inf" and a number too large for a double, such as 1e999, give no value.
    const double_case doubles[] = {
        {"25", 25.0}, {"25 celsius", 25.0}, {" 1.5 V", 1.5}, {"-0.25x", -0.25}, {"1e3mm", 1000.0},
        {"abc", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const double_case& c : doubles)
        EXPECT_EQ(parse_leading_double(c.text), c.value) << c.text;

    struct long_case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The limits are those of 32 bits: one step beyond either end gives no value and is not
    // clamped. "3.9" gives 3 because reading stops at the point, without rounding.
    const long_case longs[] = {
        {"40", 40}, {"40ms", 40}, {"-27 ", -27}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt}, {"ms", std::nullopt}, {"", std::nullopt}, {"3.9", 3},
    };
    for (const long_case& c : longs)
        EXPECT_EQ(parse_leading_long(c.text), c.value) << c.text;
}
