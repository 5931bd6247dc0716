// Saving a set of files all or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files/safe_save.h"
#include "tests/files/temp_folder.h"

namespace {

TEST(safe_save, commit_replaces_every_staged_file_and_leaves_no_temporary_behind)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    {
        safe_save save;
        const wxString data = save.stage(folder.file("scan.qv"));
        const wxString frames = save.stage(folder.file("scan.qvi"));
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(save.stage(folder.file("scan.qv")), data);
        write_bytes(data, "new data");
        write_bytes(frames, "new frames");
        EXPECT_EQ(file_bytes(folder.file("scan.qv")), "old data");
        EXPECT_TRUE(save.commit());
    }
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "new data");
    EXPECT_EQ(file_bytes(folder.file("scan.qvi")), "new frames");
    EXPECT_EQ(folder.entry_count(), 2u);
}

TEST(safe_save, a_save_dropped_before_commit_leaves_the_old_files_alone)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "old data");
    {
        safe_save save;
        write_bytes(save.stage(folder.file("scan.qv")), "half writ");
        write_bytes(save.stage(folder.file("new.qvi")), "frames");
    }
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "old data");
    EXPECT_FALSE(wxFileName::Exists(folder.file("new.qvi")));
    EXPECT_EQ(folder.entry_count(), 1u);
}

TEST(safe_save, a_commit_that_cannot_complete_keeps_every_old_file)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    safe_save save;
    write_bytes(save.stage(folder.file("scan.qv")), "new data");
    // The image file's temporary vanishes before the commit (removed by another program).
    wxRemoveFile(save.stage(folder.file("scan.qvi")));
    EXPECT_FALSE(save.commit());
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "old data");
    EXPECT_EQ(file_bytes(folder.file("scan.qvi")), "old frames");
    EXPECT_EQ(folder.entry_count(), 2u);
}

TEST(safe_save, the_new_file_keeps_the_old_files_permissions)
{
    temp_folder folder;
    const wxString path = folder.file("scan.qv");
    write_bytes(path, "old");
    ::chmod(path.fn_str(), 0640);
    safe_save save;
    write_bytes(save.stage(path), "new");
    ASSERT_TRUE(save.commit());
    struct stat info {};
    ASSERT_EQ(::stat(path.fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(safe_save, staging_in_a_missing_folder_fails)
{
    safe_save save;
    EXPECT_TRUE(save.stage("/nonexistent-folder-of-quorvane/scan.qv").empty());
}

} // namespace
