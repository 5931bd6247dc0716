// The gate every reader opens files through: each kind of file that is not a regular one is
// told by name before anything could block on it; regular files and links to them open; a
// header read stops at its bound however long the file.
#include "files/file_gate.h"
#include "tests/files/special_files.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tests/support/cost_meter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

class file_gate_test : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (folder.path() + "/" + name).utf8_string(); }
    temp_folder folder;
};

// A FIFO without a writer would hold a blocking open for good: this test would then never end.
TEST_F(file_gate_test, every_special_kind_is_named_and_never_opened)
{
    for (const qv_test::special_file& s : qv_test::special_files()) {
        SCOPED_TRACE(s.what);
        const std::string name = path(std::string("scan ") + s.what + ".nii");
        ASSERT_TRUE(qv_test::make_special_file(s.what, name));
        EXPECT_EQ(file_gate::special_kind(name), s.kind);
        wxString why;
        EXPECT_FALSE(file_gate::open_for_reading(name, &why));
        EXPECT_EQ(why, wxString::FromUTF8(name + " is " + s.kind + ", not a file that can be read."));
        EXPECT_FALSE(file_gate::read_head(name));
        captured_log log;
        EXPECT_TRUE(file_gate::refuse_logged(wxString::FromUTF8(name)));
        EXPECT_TRUE(log.contains(wxLOG_Error, why.utf8_string()));
    }
}

TEST_F(file_gate_test, regular_files_and_links_to_them_open_and_a_missing_one_is_said_to_be_missing)
{
    std::ofstream(path("a.mha")) << "ObjectType = Image\n";
    ASSERT_EQ(::symlink(path("a.mha").c_str(), path("link.mha").c_str()), 0);
    ASSERT_EQ(::symlink("link.mha", path("link to link.mha").c_str()), 0);
    for (const char* name : {"a.mha", "link.mha", "link to link.mha"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_gate::special_kind(path(name)), "");
        EXPECT_TRUE(file_gate::open_for_reading(path(name)));
        EXPECT_EQ(file_gate::read_head(path(name)), "ObjectType = Image\n");
        EXPECT_EQ(file_gate::read_head(path(name), 6), "Object");
        EXPECT_FALSE(file_gate::refuse_logged(wxString::FromUTF8(path(name))));
    }
    wxString why;
    EXPECT_EQ(file_gate::special_kind(path("none.mha")), "") << "each reader says a file is missing in its words";
    EXPECT_FALSE(file_gate::open_for_reading(path("none.mha"), &why));
    EXPECT_TRUE(why.StartsWith(wxString::FromUTF8(path("none.mha")) + " cannot be opened: ")) << why;
}

// A file of 3 GB without a line break (sparse: no disk is used) costs no more than the bound.
TEST_F(file_gate_test, a_header_read_stops_at_its_bound_in_bytes)
{
    ASSERT_TRUE(qv_test::make_unbroken_file(path("long.nrrd"), "NRRD0004 ", 3LL << 30));
    const qv_test::cost_meter cost;
    const std::optional<std::string> head = file_gate::read_head(path("long.nrrd"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), file_gate::header_bytes_limit);
    EXPECT_EQ(head->substr(0, 9), "NRRD0004 ");
    EXPECT_TRUE(cost.peak_was_reset()) << "the peak of resident memory could not be set back";
    EXPECT_LT(cost.peak_growth_megabytes(), 16);
}

} // namespace

// A NRRD header with its data attached: the read ends in the chunk of the first empty line
// (which may straddle two chunks), never in the data; without one it runs to the bound.
TEST_F(file_gate_test, a_header_read_to_its_blank_line_leaves_the_data_unread)
{
    const std::string data(8 << 20, '\x01');
    struct case_t {
        const char* name;
        std::string header;
    };
    const std::vector<case_t> cases = {
        {"lf.nrrd", "NRRD0004\ntype: short\n\n"},
        {"crlf.nrrd", "NRRD0004\r\ntype: short\r\n\r\n"},
        // 16 KB chunks: the first ends between the two line feeds.
        {"straddling.nrrd", "NRRD0004\n# " + std::string((1 << 14) - 12, 'x') + "\n\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path(c.name), std::ios::binary) << c.header << data;
        const std::optional<std::string> head = file_gate::read_head_to_blank_line(path(c.name));
        ASSERT_TRUE(head);
        EXPECT_EQ(head->substr(0, c.header.size()), c.header);
        EXPECT_LE(head->size(), c.header.size() + (1 << 14));
    }
    std::ofstream(path("unended.nrrd"), std::ios::binary) << "NRRD0004\ntype: short\n" << data;
    EXPECT_EQ(file_gate::read_head_to_blank_line(path("unended.nrrd"))->size(), file_gate::header_bytes_limit);
}
