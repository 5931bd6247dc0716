// Data sets whose save was cut short, opened by the program's reader: moved to another folder,
// with an old version gone, on a read-only medium. The reader opens the old or the new data
// set whole, or refuses it with a message; it never reads a pair part old, part new.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "files/data_set_io.h"
#include "tests/files/child_process.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/save_cutting.h"
#include "tools/synthetic_recording.h"

namespace {

namespace fs = std::filesystem;

// A user's sizes scaled down: the versions differ in frame count and frame size, and the new
// data file's frames fit in the old image file, so that a reader given the new data file with
// the old image file reads frames without noticing anything.
const synthetic_recording_options old_recording{.frames = 40, .width = 20, .height = 15};
const synthetic_recording_options new_recording{.frames = 5, .width = 32, .height = 24};

// A whole data set on disk: its two files' bytes.
struct data_set_files {
    std::string text;
    std::string frames;
    bool operator==(const data_set_files&) const = default;
};

data_set_files files_in(const wxString& folder)
{
    return {file_bytes(folder + "/scan.qv"), file_bytes(folder + "/scan.qvi")};
}

class data_set_recovery : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        old_files = saved_as_reference("old", old_recording);
        new_files = saved_as_reference("new", new_recording);
    }

    data_set_files saved_as_reference(const char* name, const synthetic_recording_options& options)
    {
        wxMkdir(path(name));
        EXPECT_TRUE(write_synthetic_recording(path(name) + "/scan.qv", options));
        return files_in(path(name));
    }

    // The old data set in `folder`, then the new one saved over it by a process killed right
    // after commit step `cut`.
    cut_save old_data_set_saved_over_and_cut(const wxString& folder, int cut)
    {
        wxMkdir(folder);
        write_bytes(folder + "/scan.qv", old_files.text);
        write_bytes(folder + "/scan.qvi", old_files.frames);
        make_synthetic_recording(new_recording);
        const cut_save save = run_killed_after(cut, [&] { write_current_recording(folder + "/scan.qv"); });
        EXPECT_TRUE(save.killed) << "cut after step " << cut;
        return save;
    }

    // Reads the data set into an emptied one; false when the reader refused it.
    bool read_data_set(const wxString& data_file)
    {
        clear_data();
        res->buf_frames->write(0);
        return try_read_quorvane_file(data_file);
    }

    // The size of the data set in memory matches the files' version.
    static void expect_loaded(const synthetic_recording_options& o)
    {
        EXPECT_EQ(res->buf_frames->current_value(), o.frames);
        EXPECT_EQ(res->buf_width->current_value(), o.width);
        EXPECT_EQ(res->buf_height->current_value(), o.height);
        EXPECT_EQ(frame_buffer->images.size(), std::size_t(o.frames));
    }

    data_set_files old_files;
    data_set_files new_files;
};

// Every file under `root` with its bytes.
std::map<std::string, std::string> files_under(const wxString& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.utf8_string()))
        if (entry.is_regular_file())
            files[entry.path().string()] = file_bytes(wxString::FromUTF8(entry.path().string()));
    return files;
}

TEST_F(data_set_recovery, a_save_cut_short_and_moved_to_another_folder_opens_as_the_old_or_the_new_data_set)
{
    // Over an old pair a commit takes nine steps.
    for (int cut = 1; cut <= 9; ++cut) {
        SCOPED_TRACE(testing::Message() << "saving process killed after commit step " << cut);
        const wxString study = path(wxString::Format("study-%d", cut));
        const bool replaced = old_data_set_saved_over_and_cut(study, cut).replaced_the_pair();
        // The study moves (another computer mounts it elsewhere), and another study with files
        // of the same names takes its place.
        const wxString moved = path(wxString::Format("moved-%d", cut));
        ASSERT_TRUE(wxRenameFile(study, moved));
        wxMkdir(study);
        for (const char* name : {"scan.qv", "scan.qvi"})
            write_bytes(study + "/" + name, "another study");
        const auto other_study = files_under(study);

        captured_log log;
        ASSERT_TRUE(read_data_set(moved + "/scan.qv"));
        expect_loaded(replaced ? new_recording : old_recording);
        EXPECT_TRUE(files_in(moved) == (replaced ? new_files : old_files));
        EXPECT_EQ(files_under(moved).size(), 2u) << "the save's leftovers stayed";
        EXPECT_EQ(files_under(study), other_study) << "the other study changed";
        EXPECT_EQ(log.count(wxLOG_Error), 0u);
    }
}

TEST_F(data_set_recovery, a_pair_whose_old_version_is_gone_is_refused_by_every_reader_and_kept_as_it_is)
{
    // Killed with the data file replaced and the image file not; then the data file's old
    // version goes (removed by another program), so the pair cannot be put back.
    const wxString study = path("study");
    ASSERT_FALSE(old_data_set_saved_over_and_cut(study, 5).replaced_the_pair());
    bool removed = false;
    for (const auto& entry : fs::directory_iterator(study.utf8_string()))
        if (const std::string name = entry.path().filename(); name.rfind(".scan.qv.saving-", 0) == 0 && name.size() > 22
                                                             && name.substr(name.size() - 4) == ".old")
            removed = fs::remove(entry.path());
    ASSERT_TRUE(removed);
    write_bytes(study + "/other.qv", old_files.text);  // another data file naming scan.qvi
    const auto before = files_under(study);

    for (const char* data_file : {"scan.qv", "other.qv"}) {
        SCOPED_TRACE(data_file);
        captured_log log;
        EXPECT_FALSE(read_data_set(study + "/" + data_file));
        EXPECT_TRUE(log.contains(wxLOG_Error, "the previous version of one of its files is gone; nothing was restored"));
        EXPECT_TRUE(log.contains(wxLOG_Error, "its last save was cut short and could not be undone"));
        EXPECT_TRUE(frame_buffer->images.empty());
        EXPECT_EQ(files_under(study), before);
    }
}

struct read_only_case {
    const char* name;
    int cut;
    const synthetic_recording_options* opens;  // none: the pair is refused
    const char* message;
};

class read_only_recovery : public data_set_recovery, public testing::WithParamInterface<read_only_case> {};

TEST_P(read_only_recovery, opens_a_whole_pair_without_a_word_and_refuses_a_mixed_one)
{
    const read_only_case& c = GetParam();
    const wxString study = path("study");
    old_data_set_saved_over_and_cut(study, c.cut);
    const auto before = files_under(study);
    const std::string folder = study.utf8_string();
    const auto [code, output] = run_in_child([&] {
        std::string why;
        if (!enter_private_mount_namespace(why) || !bind_mount(folder, folder, true, why) || !refuses_writes(folder)) {
            std::printf("%s\n", why.c_str());
            return no_mount_exit_code;
        }
        captured_log log;
        const bool read = read_data_set(study + "/scan.qv");
        std::printf("%s %ld frames of %ld x %ld\n", read ? "read" : "refused", long(res->buf_frames->current_value()),
                    long(res->buf_width->current_value()), long(res->buf_height->current_value()));
        for (const captured_log::record& record : log.records())
            if (record.level <= wxLOG_Warning)
                std::printf("%s\n", record.text.c_str());
        return 0;
    });
    if (code == no_mount_exit_code)
        GTEST_SKIP() << "no read-only medium can be made here: " << output;
    ASSERT_EQ(code, 0) << output;
    if (c.opens) {
        EXPECT_EQ(output, wxString::Format("read %d frames of %d x %d\n", c.opens->frames, c.opens->width,
                                           c.opens->height).utf8_string());
    } else {
        EXPECT_EQ(output.rfind("refused", 0), 0u) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_EQ(files_under(study), before);
}

INSTANTIATE_TEST_SUITE_P(
    cuts, read_only_recovery,
    testing::Values(read_only_case{"before_any_file_was_replaced", 4, &old_recording, nullptr},
                    read_only_case{"after_every_file_was_replaced", 6, &new_recording, nullptr},
                    read_only_case{"between_the_replacements", 5, nullptr,
                                   "its previous version cannot be restored in a folder that cannot be written"}),
    [](const testing::TestParamInfo<read_only_case>& info) { return std::string(info.param.name); });

} // namespace
