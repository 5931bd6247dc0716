/*
 * Checks how each kind of resource reads and writes its text, what it counts as a change, and
 * where a commit carries a new value. A write without change procedures marks the resource and may
 * queue it with a pending value; the commit makes that value current, keeps the previous one and,
 * according to the flags, updates the saved value, the settings file and the unsaved mark. The
 * queue and the switch that suppresses persistence are shared by all resources, so tests discard
 * pending writes or delete every resource between cases. The persistence fixture also keeps a
 * settings store open in a temporary folder.
 */
#include "resource_test_support.h"

#include <wx/fileconf.h>
#include <wx/mstream.h>
#include <wx/txtstrm.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

using calls_t = std::vector<std::string>;

// The line a kind's own writer produces, as UTF-8 bytes.
std::string line_of(base_res_t& r)
{
    wxMemoryOutputStream out;
    {
        // Unix line ends on every platform, so the expected strings can end in a plain newline.
        // The block ends the text stream before the bytes are read.
        wxTextOutputStream text(out, wxEOL_UNIX, wxConvUTF8);
        r.write_out_value(text);
    }
    const wxStreamBuffer* buffer = out.GetOutputStreamBuffer();
    // The stream's buffer has no closing null, so the length must come from the stream.
    return std::string(static_cast<const char*>(buffer->GetBufferStart()), out.GetSize());
}

// In the parse tables an empty optional marks a text that must be refused.
struct long_parse_case {
    const char* text;
    std::optional<std::int32_t> value;
};

struct bool_parse_case {
    const char* text;
    std::optional<bool> value;
};

struct double_parse_case {
    const char* text;
    std::optional<double> value;
};

struct double_format_case {
    double value;
    const char* text;
};

struct scale_points {
    double x1, y1, x2, y2;
    // Compares all four members, which lets the generic kind recognise an equal record as no
    // change.
    bool operator==(const scale_points&) const = default;
};

enum class probe_kind_t : std::int32_t { linear, curved };

// Calls the base class's own text operation, which only reports misuse.
class bare_res_t final : public base_res_t {
public:
    bare_res_t() : base_res_t(u"RES_BARE", 0, 12) {}
    bool commit_pending_write() override { return false; }
    bool parse_value_no_changeprocs(const wxString&) override { return false; }
    void write_out_value(wxTextOutputStream&) override {}
    void cancel_pending_write() override {}
    void restore_saved_value() override {}
    void save_current_value() override {}
};

using ResourceKinds = resource_test;

}  // namespace

// --- Text forms ------------------------------------------------------------------------------

TEST_F(ResourceKinds, LongParsesWholeDecimalIntegersWithin32Bits)
{
    // Blanks and a plus sign are accepted in front, but nothing may follow the digits. Leading
    // zeros do not mean octal, and one step past either 32-bit limit is refused, not clipped.
    const long_parse_case cases[] = {
        {" -7", -7},         {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647}, {"+12", 12},  {"007", 7},
        {"7 ", {}},          {"3.0", {}},  {"0x10", {}}, {"2147483648", {}}, {"-2147483649", {}},
        {"99999999999999999999", {}}, {"", {}},  {"-", {}},  {"12abc", {}},
    };
    // The table never yields 100, so a pending value of 100 proves that a refused text changed
    // nothing.
    auto* r = new long_res_t(100, u"RES_L", 0, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Takes back the previous row's write, so each row starts from 100 with no mark of having
        // been written.
        base_res_t::discard_pending_writes();
        EXPECT_EQ(r->parse_value_no_changeprocs(c.text), c.value.has_value());
        EXPECT_EQ(r->pending_value(), c.value.value_or(100));
        EXPECT_EQ(r->was_written(), c.value.has_value());  // a refused text leaves no mark
    }
}

TEST_F(ResourceKinds, LongTextIsWhatPrintfWritesForIt)
{
    for (const std::int32_t value : {0, 7, -7, 1000000, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::min()}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%i", static_cast<int>(value));
        auto* r = new long_res_t(value, u"RES_L", 0, 12);
        EXPECT_EQ(r->get_value_as_string(), expected);
        // Keeps two resources named RES_L from existing at once.
        delete r;
    }
}

TEST_F(ResourceKinds, BoolParsesByFirstLetterOrAsOneOrZero)
{
    // A word counts by its first letter in either case, so tomorrow is true and fish is false.
    // Otherwise the text is read as a number that must be 1 or 0, which is why 01 passes while 2
    // and -1 do not.
    const bool_parse_case cases[] = {
        {"TRUE", true},  {"t", true},      {"tomorrow", true}, {"false", false}, {"F", false},
        {"fish", false}, {"1", true},      {"01", true},       {"0", false},     {"2", {}},
        {"yes", {}},     {"", {}},         {"-1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Runs from both values, so a refused text is seen to keep whichever was there, and an
        // accepted one cannot pass merely because it matches the start.
        for (const bool start : {false, true}) {
            auto* r = new bool_res_t(start, u"RES_BOOL", 0, 12);
            EXPECT_EQ(r->parse_value_no_changeprocs(c.text), c.value.has_value());
            EXPECT_EQ(r->pending_value(), c.value.value_or(start));
            base_res_t::delete_all_resources();
        }
    }
}

TEST_F(ResourceKinds, DoubleParsesWhatStrtodConsumesWhole)
{
    // Text left over after the number is refused, even one blank, and so is 1e999, which overflows
    // a double. Blanks in front are allowed.
    const double_parse_case cases[] = {
        {"1234.5", 1234.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {" 2.5", 2.5}, {"0.000000", 0.0},
        {"2.5 ", {}},       {"2,5", {}},      {"abc", {}},     {"", {}},      {"1e999", {}},
    };
    auto* r = new double_res_t(42.0, u"RES_D", 0, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        base_res_t::discard_pending_writes();
        EXPECT_EQ(r->parse_value_no_changeprocs(c.text), c.value.has_value());
        EXPECT_EQ(r->pending_value(), c.value.value_or(42.0));
    }
}

TEST_F(ResourceKinds, StringParseTrimsWhiteSpaceAndAcceptsEmptyText)
{
    auto* r = new wxString_res_t("old", u"RES_S", 0, 12);
    // White space goes from both ends, while the blank between the words stays.
    EXPECT_TRUE(r->parse_value_no_changeprocs("\t two words \t\r\n"));
    EXPECT_EQ(r->pending_value(), "two words");
    EXPECT_TRUE(r->parse_value_no_changeprocs(""));
    EXPECT_EQ(r->pending_value(), "");
    // The two bytes form a no-break space, which trimming must leave alone. The letter x is not a
    // hexadecimal digit, so the escape before it ends in time.
    EXPECT_TRUE(r->parse_value_no_changeprocs(wxString::FromUTF8("\xc2\xa0x")));
    EXPECT_EQ(r->pending_value(), wxString::FromUTF8("\xc2\xa0x"));  // no space above code 126
}

TEST_F(ResourceKinds, TextFormsOfEachKind)
{
    auto* l = new long_res_t(-7, u"RES_L", 0, 12);
    auto* b = new bool_res_t(true, u"RES_B", 0, 12);
    auto* s = new wxString_res_t("a b", u"RES_S", 0, 12);
    auto* empty = new wxString_res_t("", u"RES_EMPTY", 0, 12);
    auto* flag = new flag_res_t(u"RES_END_HEADER", 1, 12);
    EXPECT_EQ(l->get_value_as_string(), "-7");
    EXPECT_EQ(line_of(*l), "RES_L -7\n");
    EXPECT_EQ(b->get_value_as_string(), "true");
    EXPECT_EQ(line_of(*b), "RES_B true\n");
    b->write(false);
    EXPECT_EQ(line_of(*b), "RES_B false\n");
    EXPECT_EQ(s->get_value_as_string(), "a b");
    EXPECT_EQ(line_of(*s), "RES_S a b\n");
    // The separating blank is written even when the value is empty.
    EXPECT_EQ(line_of(*empty), "RES_EMPTY \n");
    // A flag has no value to write, so its line is the bare name without a blank.
    EXPECT_EQ(line_of(*flag), "RES_END_HEADER\n");
}

TEST_F(ResourceKinds, DoubleTextHasExactlySixDecimals)
{
    // Fixed notation at both ends of the range: 0.0000001 is lost as 0.000000, and 1e20 is written
    // out in full without an exponent.
    const double_format_case cases[] = {
        {0.5, "0.500000"}, {0.0000001, "0.000000"}, {1234.5, "1234.500000"},
        {-2.0, "-2.000000"}, {1e20, "100000000000000000000.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto* r = new double_res_t(c.value, u"RES_D", 0, 12);
        EXPECT_EQ(r->get_value_as_string(), c.text);
        EXPECT_EQ(line_of(*r), std::string("RES_D ") + c.text + "\n");
        base_res_t::delete_all_resources();
    }
    // The longest texts, 309 digits before the point, as printf writes them.
    for (const double value : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
        // Sign, 309 digits, point and six decimals come to 317 characters, which fits with the
        // closing null.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", value);
        auto* r = new double_res_t(value, u"RES_D", 0, 12);
        EXPECT_EQ(r->get_value_as_string(), expected);
        base_res_t::delete_all_resources();
    }
}

// A string with a line break must not split its line; a tab stays.
TEST_F(ResourceKinds, StringLineWritesControlCharactersAsBlanks)
{
    // Each control character becomes one blank, so the carriage return and line feed together
    // leave two.
    auto* s = new wxString_res_t("one\ntwo\r\nthree\x01\tfour", u"RES_S", 0, 12);
    EXPECT_EQ(line_of(*s), "RES_S one two  three \tfour\n");
    EXPECT_EQ(s->get_value_as_string(), "one\ntwo\r\nthree\x01\tfour");  // the value itself is kept
}

TEST_F(ResourceKinds, KindsWithoutTextFormReportMisuse)
{
    auto* flag = new flag_res_t(u"RES_F", 0, 12);
    auto* gen = new gen_res_t<probe_kind_t>(probe_kind_t::linear, u"RES_TOOL", 0, 12);
    auto* genflag = new genflag_res_t<int*>(nullptr, u"RES_P", 0, 12);
    auto* bare = new bare_res_t;
    // Starts after the resources are made, so only messages from the calls below are recorded.
    log_capture log;

    EXPECT_EQ(flag->get_value_as_string(), "");
    EXPECT_EQ(gen->get_value_as_string(), "");
    EXPECT_EQ(genflag->get_value_as_string(), "");
    EXPECT_EQ(bare->get_value_as_string(), "");
    EXPECT_FALSE(gen->parse_value_no_changeprocs("1"));
    EXPECT_FALSE(genflag->parse_value_no_changeprocs("1"));
    // The misuse leaves nothing behind, not even the resource's name.
    EXPECT_EQ(line_of(*gen), "");
    EXPECT_EQ(line_of(*genflag), "");
    EXPECT_FALSE(gen->was_written());
    EXPECT_FALSE(genflag->is_queued());

    // Listed in the order of the calls above, since the records are compared one by one.
    const wxString expected[] = {
        "Use of the get_value_as_string in a flag resource.\n",
        "Use of the get_value_as_string in a template resource.\n",
        "Use of the get_value_as_string in a template resource.\n",
        "Use of the get_value_as_string in base resource.\n",
        "Use of the parse_value_no_changeprocs in a template resource.\n",
        "Use of the parse_value_no_changeprocs in a template flag resource.\n",
        "Use of the write_out_value in a template resource.\n",
        "Use of the write_out_value in a template flag resource.\n",
    };
    // Must stop the test on a mismatch, because the loop below indexes the records.
    ASSERT_EQ(log.records().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(log.records()[i].level, wxLOG_Error);
        EXPECT_EQ(log.records()[i].text, expected[i]);
    }
}

TEST_F(ResourceKinds, FlagLineRaisesWhateverFollows)
{
    auto* flag = new flag_res_t(u"RES_F", 0, 12);
    EXPECT_TRUE(flag->parse_value_no_changeprocs("anything at all"));
    // The flag already reads 1 while it is still queued, so it does not wait for the commit.
    EXPECT_EQ(flag->read(), 1u);
    EXPECT_TRUE(flag->is_queued());
}

// --- Equality: what counts as a change -------------------------------------------------------

TEST_F(ResourceKinds, NaNIsAlwaysAChangeAndNegativeZeroNever)
{
    calls_t calls;
    auto* d = new double_res_t(0.0, u"RES_D", 0, 12);
    std::vector<bool> changes;
    // Notes has_changed() while the change procedure runs, which is when such procedures would ask
    // for it.
    recording_proc p(calls, "P", [&] { changes.push_back(d->has_changed()); });
    d->add_proc(&p);
    // -0.0 compares equal to 0.0, so no procedure runs.
    d->write(-0.0);
    EXPECT_TRUE(calls.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d->write(nan);
    // NaN is unequal even to itself, so the second write counts as a change as well and the
    // procedure runs twice.
    d->write(nan);
    EXPECT_EQ(changes, (std::vector<bool>{true, true}));
    EXPECT_TRUE(std::isnan(d->read()));
}

TEST_F(ResourceKinds, WriteAndWriteBackInOneBatchQueuesOnceWithoutChange)
{
    auto* l = new long_res_t(1, u"RES_L", 0, 12);
    l->write_no_changeprocs(2);
    // The pending value is 2 by now, so writing 1 differs from it and is taken. The resource stays
    // queued, but the commit compares with the current value, also 1, and reports no change.
    l->write_no_changeprocs(1);
    EXPECT_TRUE(l->is_queued());
    EXPECT_EQ(l->pending_value(), 1);
    EXPECT_FALSE(l->commit_pending_write());
    EXPECT_EQ(l->read(), 1);
    EXPECT_FALSE(l->is_unsaved());
    base_res_t::discard_pending_writes();
}

// The generic kind drops an equal value before queueing, though the write still leaves its mark.
// The flag variant queues regardless and its commit reports a change, which suits a pointer whose
// target has been altered in place.
TEST_F(ResourceKinds, EqualPointerIsNoChangeForGenButAlwaysForGenflag)
{
    int object = 0;
    auto* gen = new gen_res_t<int*>(&object, u"RES_GEN", 0, 12);
    auto* genflag = new genflag_res_t<int*>(&object, u"RES_GENFLAG", 0, 12);
    gen->write_no_changeprocs(&object);
    genflag->write_no_changeprocs(&object);
    EXPECT_FALSE(gen->is_queued());
    EXPECT_TRUE(gen->was_written());
    EXPECT_TRUE(genflag->is_queued());
    EXPECT_TRUE(genflag->commit_pending_write());
    EXPECT_FALSE(gen->commit_pending_write());
    base_res_t::discard_pending_writes();
}

TEST_F(ResourceKinds, GenericKindsCompareRecordsAndEnumerationsByValue)
{
    auto* points = new gen_res_t<scale_points>({-10, -10, -10, -10}, u"RES_CALIB_SCALE_POINTS", 0, 12);
    auto* tool = new gen_res_t<probe_kind_t>(probe_kind_t::linear, u"RES_TOOL", 0, 12);
    // A separate record with equal members is no change, so comparison goes by content.
    points->write_no_changeprocs({-10, -10, -10, -10});
    tool->write_no_changeprocs(probe_kind_t::linear);
    EXPECT_FALSE(points->is_queued());
    EXPECT_FALSE(tool->is_queued());
    points->write({1, 2, 3, 4});
    tool->write(probe_kind_t::curved);
    EXPECT_EQ(points->read(), (scale_points{1, 2, 3, 4}));
    EXPECT_EQ(points->previous_value(), (scale_points{-10, -10, -10, -10}));
    EXPECT_EQ(tool->read(), probe_kind_t::curved);
}

TEST_F(ResourceKinds, FileNamesCompareAsTheSameFileSystemObject)
{
    const wxString cwd = wxGetCwd();
    wxFileName absolute(cwd, "data.qv");
    auto* file = new gen_res_t<wxFileName>(absolute, u"RES_ASCII_FILENAME", 0, 12);
    // A relative name is resolved against the working folder, so this is the same file as the
    // absolute one.
    file->write_no_changeprocs(wxFileName("data.qv"));
    // The step into sub and back out cancels, leaving data.qv in the working folder.
    file->write_no_changeprocs(wxFileName("./sub/../data.qv"));
    EXPECT_FALSE(file->is_queued());
    file->write_no_changeprocs(wxFileName("other.qv"));
    EXPECT_TRUE(file->is_queued());
    base_res_t::discard_pending_writes();
}

// --- Commits, persistence and saved values ---------------------------------------------------

namespace {

// One row gives the flags and the suppression switch, then whether the saved value follows the
// write, whether the settings file receives it, and whether the resource ends up marked unsaved.
struct persistence_case {
    std::uint32_t flags;
    bool suppressed;
    bool saved_follows;
    bool settings_written;
    bool unsaved;
};

}  // namespace

class ResourcePersistence : public resource_test {
protected:
    void SetUp() override { open_settings_store(folder.wx_path()); }
    void TearDown() override
    {
        // Resources go first, while the store is still open. The folder is a member, so it
        // outlives the closing of the store.
        base_res_t::delete_all_resources();
        close_settings_store();
    }
    temp_folder folder;
};

TEST_F(ResourcePersistence, CommitUpdatesSavedSettingsAndUnsavedByFlags)
{
    // The saved value follows for 10 (8 + 2), 5 (4 + 1) and 18 (16 + 2), but not for 2 or 16
    // alone. Flag 16 sends the value to the settings file, and a value stored there is not marked
    // unsaved. Suppression turns off all three effects.
    const persistence_case cases[] = {
        {0, false, false, false, true},  {2, false, false, false, true}, {10, false, true, false, true},
        {5, false, true, false, true},   {16, false, false, true, false}, {18, false, true, true, false},
        {10, true, false, false, false}, {18, true, false, false, false}, {16, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.suppressed ? " suppressed" : ""));
        auto* l = new long_res_t(1, u"RES_L", c.flags, 3);
        auto* d = new double_res_t(1.0, u"RES_D", c.flags, 3);
        auto* b = new bool_res_t(false, u"RES_B", c.flags, 3);
        auto* s = new wxString_res_t("one", u"RES_S", c.flags, 3);
        // The switch outlasts a row, so each row sets it anew before it writes.
        base_res_t::suppress_persistence(c.suppressed);
        l->write(2);
        d->write(2.718281828);
        b->write(true);
        s->write("two");
        EXPECT_EQ(l->previous_value(), 1);
        // Comparing first yields a bool, so one line serves rows where the saved value follows and
        // rows where it stays.
        EXPECT_EQ(l->saved_value() == 2, c.saved_follows);
        EXPECT_EQ(d->saved_value() == 2.718281828, c.saved_follows);
        EXPECT_EQ(b->saved_value(), c.saved_follows);
        EXPECT_EQ(s->saved_value() == "two", c.saved_follows);
        EXPECT_EQ(settings_store->Read("RES_L", "") == "2", c.settings_written);
        // The file holds six significant digits, while the saved value in memory keeps the full
        // double. A missing entry reads as empty text and so counts as not written.
        EXPECT_EQ(settings_store->Read("RES_D", "") == "2.71828", c.settings_written);
        // The file stores 1, not the word true that the resource's own text form uses.
        EXPECT_EQ(settings_store->Read("RES_B", "") == "1", c.settings_written);
        EXPECT_EQ(settings_store->Read("RES_S", "") == "two", c.settings_written);
        for (const base_res_t* r : std::initializer_list<const base_res_t*>{l, d, b, s})
            EXPECT_EQ(r->is_unsaved(), c.unsaved);
        base_res_t::delete_all_resources();
        // Without this the next row would find the old entries and take them for its own.
        settings_store->DeleteAll();
    }
}

TEST_F(ResourcePersistence, FlagCommitSetsUnsavedEvenWhenSuppressed)
{
    // The other kinds stay unmarked while persistence is suppressed; a flag does not.
    auto* flag = new flag_res_t(u"RES_F", 2, 0);
    base_res_t::suppress_persistence(true);
    flag->write();
    EXPECT_TRUE(flag->is_unsaved());
}

TEST_F(ResourcePersistence, GenericCommitsNeverTouchTheSettingsFile)
{
    int object = 0;
    // Flags 10 make the generic kind keep a saved value in memory, as they do for the plain kinds.
    auto* gen = new gen_res_t<int*>(nullptr, u"RES_GEN", 10, 3);
    auto* genflag = new genflag_res_t<int*>(nullptr, u"RES_GENFLAG", 2, 3);
    gen->write(&object);
    genflag->write(&object);
    EXPECT_EQ(gen->saved_value(), &object);
    EXPECT_TRUE(gen->is_unsaved());
    EXPECT_TRUE(genflag->is_unsaved());
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 0u);
}

TEST_F(ResourcePersistence, RestoreAndSaveOnlyWhereASavedValueIsKept)
{
    // Only the pair 8 + 2 keeps a saved value; the next two have one half of it each, so restoring
    // must leave them alone.
    auto* kept = new long_res_t(1, u"RES_KEPT", 10, 3);
    auto* body_only = new long_res_t(1, u"RES_BODY", 2, 3);
    auto* template_only = new long_res_t(1, u"RES_TEMPLATE", 8, 3);
    // With persistence suppressed the current value moves to 5 while the saved one stays at 1,
    // which leaves something to restore.
    base_res_t::suppress_persistence(true);  // as a data file is read
    kept->write(5);
    body_only->write(5);
    template_only->write(5);
    base_res_t::suppress_persistence(false);
    EXPECT_EQ(kept->saved_value(), 1);

    // Restoring only queues the saved value as a pending write; the current value changes when the
    // queue is processed below.
    kept->restore_saved_value();
    body_only->restore_saved_value();
    template_only->restore_saved_value();
    EXPECT_TRUE(kept->is_queued());
    EXPECT_FALSE(body_only->was_written());
    EXPECT_FALSE(template_only->was_written());
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(kept->read(), 1);
    EXPECT_EQ(body_only->read(), 5);

    base_res_t::suppress_persistence(true);
    kept->write(7);
    // The suppressed write left the saved value at 1, so the 7 can only come from this call.
    kept->save_current_value();
    EXPECT_EQ(kept->saved_value(), 7);
}

TEST_F(ResourcePersistence, GenflagRestoreAlwaysQueues)
{
    auto* comment = new genflag_res_t<int*>(nullptr, u"#", 5, 12);
    // Current and saved value are both null here, yet the resource is queued, because this kind
    // does not compare before queueing.
    comment->restore_saved_value();
    EXPECT_TRUE(comment->is_queued());
    base_res_t::discard_pending_writes();
}
