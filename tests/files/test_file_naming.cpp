// The names the File menu and the exports give their files, and the check that a file can
// be written, which must never change a file that exists.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "files/file_naming.h"
#include "files/writable_check.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

namespace {

struct data_name_case {
    const char* chosen;
    const char* data_path;
    const char* image_path;
    const char* image_name;
};

TEST(data_set_names, append_qv_to_a_name_without_a_full_stop_and_i_for_the_image_file)
{
    // The image path is the finished data path plus an i, whatever the extension: scan.dat gives
    // scan.dati. The image name is the same without the folder.
    const data_name_case cases[] = {
        {"/d/scan", "/d/scan.qv", "/d/scan.qvi", "scan.qvi"},
        {"/d/scan.qv", "/d/scan.qv", "/d/scan.qvi", "scan.qvi"},
        {"/d/scan.dat", "/d/scan.dat", "/d/scan.dati", "scan.dati"},
        {"/d.x/scan", "/d.x/scan.qv", "/d.x/scan.qvi", "scan.qvi"},  // a full stop of the folder does not count
        {"/d/out", "/d/out.qv", "/d/out.qvi", "out.qvi"},
    };
    for (const data_name_case& c : cases) {
        const data_file_names names = data_set_names(c.chosen);
        EXPECT_EQ(names.data_path, c.data_path) << c.chosen;
        EXPECT_EQ(names.image_path, c.image_path) << c.chosen;
        EXPECT_EQ(names.image_name, c.image_name) << c.chosen;
    }
}

TEST(template_names, append_qvt_only_to_a_name_without_a_full_stop)
{
    EXPECT_EQ(template_path("/t/setup"), "/t/setup.qvt");
    EXPECT_EQ(template_path("/t/setup.qvt"), "/t/setup.qvt");
    EXPECT_EQ(template_path("/t.v2/setup"), "/t.v2/setup.qvt");
    // An unfamiliar extension is kept too; .qvt is not forced onto it.
    EXPECT_EQ(template_path("/t/setup.old"), "/t/setup.old");
}

TEST(picture_names, number_the_chosen_name_and_keep_a_typed_extension)
{
    // The number text brings its own full stop, so the extension can follow it directly: scan,
    // 0003. and png give scan0003.png.
    EXPECT_EQ(numbered_picture_path("/d/scan", "0003.", "png"), "/d/scan0003.png");
    EXPECT_EQ(numbered_picture_path("/d/scan", "0012.", "png"), "/d/scan0012.png");
    EXPECT_EQ(numbered_picture_path("/d/scan.jpg", "0003.", "png"), "/d/scan0003.jpg");
    // Only the part after the last full stop counts as the extension, so the number goes between
    // scan.a and b. The typed extension wins over tiff, and a number of more than four digits is
    // not cut.
    EXPECT_EQ(numbered_picture_path("/d/scan.a.b", "12345.", "tiff"), "/d/scan.a12345.b");
    EXPECT_EQ(numbered_picture_path("/d.e/scan", "0000.", "bmp"), "/d.e/scan0000.bmp");
}

// The existing files are listed by name without a folder; next_number is what the counter must
// hold afterwards, one past the number taken.
struct default_name_case {
    const char* name;
    std::set<wxString> existing;
    const char* data_name;
    const char* image_name;
    long next_number;
};

TEST(default_names, take_the_first_number_of_which_neither_file_exists)
{
    // In the second case 1 is ruled out by its data file and 2 by its image file, which leaves 3
    // and a next number of 4. A .txt file of the same name rules nothing out, and a gap before an
    // existing number is filled.
    const default_name_case cases[] = {
        {"empty folder", {}, "quorvane_data_1.qv", "quorvane_data_1.qvi", 2},
        {"data file 1 and image file 2 exist", {"quorvane_data_1.qv", "quorvane_data_2.qvi"}, "quorvane_data_3.qv",
         "quorvane_data_3.qvi", 4},
        {"an unrelated file", {"quorvane_data_1.txt"}, "quorvane_data_1.qv", "quorvane_data_1.qvi", 2},
        {"a gap", {"quorvane_data_2.qv"}, "quorvane_data_1.qv", "quorvane_data_1.qvi", 2},
    };
    for (const default_name_case& c : cases) {
        long number = 57;  // counting always starts again at 1
        // The existence test is passed in, so the cases need no files on disk. It receives full
        // paths, from which the lambda takes the name to look up in the set.
        const data_file_names names = default_data_set_names(
            "/d", "quorvane_data", number,
            [&c](const wxString& path) { return c.existing.count(wxFileName(path).GetFullName()) > 0; });
        EXPECT_EQ(names.data_path, wxFileName("/d", c.data_name).GetFullPath()) << c.name;
        EXPECT_EQ(names.image_path, wxFileName("/d", c.image_name).GetFullPath()) << c.name;
        EXPECT_EQ(names.image_name, c.image_name) << c.name;
        EXPECT_EQ(number, c.next_number) << c.name;
    }
}

class writable_check : public testing::Test {
protected:
    temp_folder folder;
    captured_log log;
};

TEST_F(writable_check, leaves_an_existing_file_exactly_as_it_was)
{
    const wxString path = folder.file("scan.qvi");
    write_bytes(path, "the frames of a data set");
    EXPECT_TRUE(can_write_file(path));
    // Opening the file in a mode that truncates would already have emptied it, so the contents are
    // compared and not just the result.
    EXPECT_EQ(file_bytes(path), "the frames of a data set");
}

TEST_F(writable_check, leaves_no_file_behind_when_it_created_one)
{
    EXPECT_TRUE(can_write_file(folder.file("new.qv")));
    EXPECT_FALSE(wxFileExists(folder.file("new.qv")));
    // The whole folder is counted, so a helper file left under some other name would be noticed
    // too.
    EXPECT_EQ(folder.entry_count(), 0u);
}

TEST_F(writable_check, never_creates_a_missing_file_at_its_own_name)
{
    // Another process's save may rename its new file to that name meanwhile: a check that
    // created and removed the name would remove that file.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch must be in place before the check runs, since only later events are queued.
    // Created names are recorded even if the file is removed again at once, which a look at the
    // folder afterwards would miss.
    ASSERT_GE(::inotify_add_watch(watch, folder.path().fn_str(), IN_CREATE), 0);
    EXPECT_TRUE(can_write_file(folder.file("new.qv")));
    std::vector<std::string> created;
    // The buffer is read as inotify_event structures, so it needs their alignment.
    alignas(inotify_event) char events[4096];
    // The descriptor is non-blocking: once the queue is empty read returns -1 and the loop ends
    // instead of waiting.
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (const char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            created.emplace_back(event->len > 0 ? event->name : "");
            // Events vary in length: the fixed part is followed by len bytes for the name,
            // including its padding, and the next event starts after them.
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(std::count(created.begin(), created.end(), "new.qv"), 0);
    // Guards the check above, which would also hold if the watch had reported nothing.
    EXPECT_FALSE(created.empty()) << "the check created nothing at all";
    EXPECT_EQ(folder.entry_count(), 0u);
}

TEST_F(writable_check, fails_for_a_missing_folder_a_folder_and_a_read_only_file)
{
    EXPECT_FALSE(can_write_file(folder.file("missing/new.qv")));
    wxMkdir(folder.file("sub"));
    EXPECT_FALSE(can_write_file(folder.file("sub")));
    const wxString read_only = folder.file("locked.qv");
    write_bytes(read_only, "kept");
    ::chmod(read_only.fn_str(), 0444);
    // Root may write to a file whatever its permission bits say, so the refusal can be expected
    // only of an ordinary user. The contents must be unchanged for both.
    if (::geteuid() != 0) {
        EXPECT_FALSE(can_write_file(read_only));
    }
    EXPECT_EQ(file_bytes(read_only), "kept");
}

TEST_F(writable_check, reports_the_first_file_that_cannot_be_written)
{
    write_bytes(folder.file("scan.qv"), "text");
    // The first file can be written and the second cannot, so the list fails as a whole, and the
    // file that passed must still hold its text.
    EXPECT_FALSE(can_write_files({folder.file("scan.qv"), folder.file("missing/scan.qvi")}));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for writing."));
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "text");
    // A missing file in an existing folder counts as writable, so a pair of which only the data
    // file exists passes.
    EXPECT_TRUE(can_write_files({folder.file("scan.qv"), folder.file("scan.qvi")}));
}

} // namespace
