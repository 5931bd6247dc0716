// Lines of data and template files written from the record: header and body order, and
// the line codecs hooked on the special lines.
#include "resource_record_fixture.h"

#include <wx/mstream.h>
#include <wx/txtstrm.h>

#include <map>

namespace {

// Reads the stream back as UTF-8 and cuts it at each line feed, which is dropped from the returned
// line. Text after the last line feed is not returned but fails the expectation at the end. An
// empty stream gives no lines and passes, since start and length are both 0.
std::vector<wxString> lines_of(wxMemoryOutputStream& out)
{
    const auto size = out.GetSize();
    std::string bytes(size, '\0');
    out.CopyTo(bytes.data(), size);
    std::vector<wxString> lines;
    const wxString text = wxString::FromUTF8(bytes);
    size_t start = 0;
    // For "a\nb\n" the feeds are found at 1 and 3, so start moves from 0 to 2 to 4, which equals
    // the length of the text.
    for (size_t end = text.find('\n'); end != wxString::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.length()) << "the last line ends with a line feed";
    return lines;
}

// A failed write is recorded without ending the test, so the lines that did get out are still
// returned and compared.
std::vector<wxString> written_lines(std::int32_t mask)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(base_res_t::write_out_to_file(out, mask));
    return lines_of(out);
}

// The Unix line ending keeps a line feed as one byte on every platform, and UTF-8 is the encoding
// lines_of decodes. With the native ending, Windows would leave a carriage return at the end of
// each line.
void write_line(wxOutputStream& out, const wxString& line)
{
    wxTextOutputStream text(out, wxEOL_UNIX, wxConvUTF8);
    text << line << '\n';
}

// Stand-ins for the data-file services' codecs of the header lines.
bool write_comment_lines(wxOutputStream& out)
{
    for (const wxString& line : *res->comment->read())
        write_line(out, "# " + line);
    return out.IsOk();
}

// An empty list writes no line and still reports success, so the header simply lacks this entry.
// Frames 3 and 7 give "RES_DICOM_FRAME_LIST 3 7".
bool write_frame_list(wxOutputStream& out)
{
    const std::vector<std::int32_t>& frames = *res->dicom_frame_list->read();
    if (frames.empty())
        return true;
    wxString line = "RES_DICOM_FRAME_LIST";
    for (std::int32_t frame : frames)
        line << ' ' << frame;
    write_line(out, line);
    return out.IsOk();
}

// A slot's writer receives only the stream, so the codec's id has to be a template argument: each
// instantiation is a separate function that knows its own resource.
template <line_codec_id id>
bool write_name_only(wxOutputStream& out)
{
    std::u16string_view name = line_codec_resource_name(id);
    write_line(out, text_of(name));
    return out.IsOk();
}

// Every codec but the two header stand-ins writes its resource's name alone.
template <std::size_t... index>
void install_name_writers(std::index_sequence<index...>)
{
    ((line_codec_slot(static_cast<line_codec_id>(index)).write =
          write_name_only<static_cast<line_codec_id>(index)>),
     ...);
}

class resource_record_files : public resource_record_test {
protected:
    void SetUp() override
    {
        resource_record_test::SetUp();
        install_name_writers(std::make_index_sequence<line_codec_count>{});
        line_codec_slot(line_codec_id::end_header).write = nullptr;
        line_codec_slot(line_codec_id::comment).write = write_comment_lines;
        line_codec_slot(line_codec_id::dicom_frame_list).write = write_frame_list;
    }
};

const std::vector<wxString> data_header_without_comments = {
    "RES_BUF_FRAMES 0", "RES_BUF_WIDTH 768", "RES_BUF_HEIGHT 576", "RES_POS_REC true",
    "RES_BUF_RF false", "RES_RF_VECTORS 127", "RES_RF_SAMPLES 1000", "RES_BUF_DICOM false",
    "RES_END_HEADER",
};

TEST_F(resource_record_files, data_header_begins_with_frames_and_ends_with_end_header)
{
    EXPECT_EQ(written_lines(res_flag_data_header), data_header_without_comments);
}

TEST_F(resource_record_files, data_header_carries_comments_first_and_frame_list_last)
{
    // read() hands out the record's own container, so filling it in place is enough for the writer
    // to see the remarks.
    res->comment->read()->assign({"first remark", "second remark"});
    res->dicom_frame_list->read()->assign({3, 7});

    const std::vector<wxString> expected = {
        "# first remark", "# second remark", "RES_BUF_FRAMES 0", "RES_BUF_WIDTH 768",
        "RES_BUF_HEIGHT 576", "RES_POS_REC true", "RES_BUF_RF false", "RES_RF_VECTORS 127",
        "RES_RF_SAMPLES 1000", "RES_BUF_DICOM false", "RES_DICOM_FRAME_LIST 3 7", "RES_END_HEADER",
    };
    EXPECT_EQ(written_lines(res_flag_data_header), expected);
}

// A template holds a set-up: neither the data set's comment nor its frames.
TEST_F(resource_record_files, template_header_has_no_comment_no_frame_count_and_no_frame_list)
{
    res->comment->read()->assign({"a recording"});
    res->dicom_frame_list->read()->assign({3, 7});

    const std::vector<wxString> expected = {
        "RES_BUF_WIDTH 768", "RES_BUF_HEIGHT 576", "RES_POS_REC true",
        "RES_BUF_RF false", "RES_RF_VECTORS 127", "RES_RF_SAMPLES 1000", "RES_BUF_DICOM false",
        "RES_END_HEADER",
    };
    EXPECT_EQ(written_lines(res_flag_template_header), expected);
}

TEST_F(resource_record_files, data_body_ends_with_the_lowest_declared_lines)
{

    const std::vector<wxString> lines = written_lines(res_flag_data_body);
    // The template body has 22 + 103 = 125 lines and the data body 43 more, 168 in all. The
    // assertion stops the test on a wrong count, so stepping back 8 lines from the end stays
    // inside the vector.
    ASSERT_EQ(lines.size(), 22u + 103u + 43u);
    const std::vector<wxString> tail(lines.end() - 8, lines.end());
    // These lines are bare names because write_name_only stands in for their codecs.
    const std::vector<wxString> expected = {
        "RES_BIN_IM_FILENAME", "IM", "SWEEPS", "LANDMARK", "FIDUCIAL", "OBJECT", "CONT", "CURVE",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(lines.front(), "RES_FLAP_PAIREDSCAN 0") << "the newest declared body resource";
}

TEST_F(resource_record_files, template_body_runs_from_newest_to_oldest_declared)
{

    const std::vector<wxString> lines = written_lines(res_flag_template_body);
    // Ends the test on a wrong count, before front(), lines[1] and back() touch a vector that
    // could be empty.
    ASSERT_EQ(lines.size(), 22u + 103u);
    EXPECT_EQ(lines.front(), "RES_BSCAN_OPACITY 1.000000");
    EXPECT_EQ(lines[1], "RES_VID_CARD");
    EXPECT_EQ(lines.back(), "RES_FLAP_RANGE 10");
}

TEST_F(resource_record_files, seventeen_codecs_are_hooked_on_their_resources)
{
    int readers = 0;
    int writers = 0;
    // The counts cover the entire registry, so a callback hooked on a resource the loop below does
    // not visit still shows up as a surplus. There is one writer fewer than there are readers
    // because end_header has no write callback.
    for (const base_res_t* r : registry_newest_first()) {
        readers += r->get_parse_callback() != nullptr ? 1 : 0;
        writers += r->get_write_callback() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(readers, 17);
    EXPECT_EQ(writers, 16);
    for (std::size_t i = 0; i < line_codec_count; ++i) {
        const auto id = static_cast<line_codec_id>(i);
        const base_res_t* r = base_res_t::find_resource(std::u16string_view(line_codec_resource_name(id)));
        // Must end the test on failure, as the next two expectations dereference the resource. For
        // end_header the write dispatcher has to be null too, since the resource's own write
        // callback is null.
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->get_parse_callback(), line_codec_parse_dispatcher(id)) << r->name_text();
        EXPECT_EQ(r->get_write_callback(), line_codec_write_dispatcher(id)) << r->name_text();
    }
    EXPECT_EQ(res->end_header->get_write_callback(), nullptr) << "the flag writes its own line";
}

// Kept outside the reader because a parse function returns only whether it accepts the value. The
// test looks here for the text it was handed.
wxString last_rf_display_text;
bool read_rf_display(const wxString& value)
{
    last_rf_display_text = value;
    return value == "PHASE";
}

TEST_F(resource_record_files, a_line_reaches_the_codec_in_its_slot)
{
    // The reader accepts "PHASE" alone, so the two results below show that its answer comes back
    // through the parser. The recorded text shows that the value arrives without the resource's
    // name.
    line_codec_slot(line_codec_id::rf_display).parse = read_rf_display;
    EXPECT_TRUE(base_res_t::parse_no_changeprocs("RES_RF_DISPLAY PHASE", res_flag_template_body));
    EXPECT_EQ(last_rf_display_text, "PHASE");
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_RF_DISPLAY 7", res_flag_template_body));
}

// Takes over as the active log target for as long as it lives and puts the former one back on
// destruction, so that wxWidgets is not left with a pointer to a dead object. Messages are
// counted, not passed on.
class error_counter : public wxLog {
public:
    error_counter() : previous(wxLog::SetActiveTarget(this)) {}
    ~error_counter() override { wxLog::SetActiveTarget(previous); }
    int errors = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        errors += level == wxLOG_Error ? 1 : 0;
    }

private:
    wxLog* previous;
};

TEST_F(resource_record_files, an_empty_slot_refuses_the_line_and_says_so)
{
    error_counter log;
    // SetUp fills only the writers of the slots, so this resource has no reader and its line is
    // refused with one error.
    EXPECT_FALSE(base_res_t::parse_no_changeprocs("RES_POS_DETECT POLARIS", res_flag_template_body));
    EXPECT_EQ(log.errors, 1);

    // Takes away one writer that SetUp installed. The counter is not reset in between, so the two
    // errors of the failed write bring the total from 1 to 3.
    line_codec_slot(line_codec_id::comment).write = nullptr;
    wxMemoryOutputStream out;
    EXPECT_FALSE(base_res_t::write_out_to_file(out, res_flag_data_header));
    EXPECT_EQ(log.errors, 3) << "one for the missing writer, one for the failed resource";
}

}  // namespace
