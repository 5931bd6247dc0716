// Saving a set of files all or nothing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <wx/debug.h>

#include "files/safe_save.h"
#include "tests/files/save_cutting.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

namespace {

using step = safe_save::commit_step;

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

TEST(safe_save, a_commit_whose_temporary_vanished_keeps_every_old_file)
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

// --- A commit cut short at any step --------------------------------------------------------

// What a folder holds as the pair scan.qv and scan.qvi: "old", "new", "none", or a
// description of the mismatch.
std::string pair_in(const temp_folder& folder)
{
    return pair_version(folder.path());
}

// One save of a data file and its image file over an old pair, or a first save with no old
// files, with the order in which the files are opened afterwards.
struct pair_save {
    const char* name;
    bool old_pair_on_disk;
    std::vector<const char*> open_order;
};

class commit_cut_short : public testing::TestWithParam<pair_save> {
protected:
    void SetUp() override
    {
        if (GetParam().old_pair_on_disk) {
            write_bytes(folder.file("scan.qv"), "old data");
            write_bytes(folder.file("scan.qvi"), "old frames");
        }
    }
    void TearDown() override { safe_save::observe_commit_steps(nullptr); }

    std::size_t old_file_count() const { return GetParam().old_pair_on_disk ? 2 : 0; }

    void stage_new_pair(safe_save& save) const
    {
        write_bytes(save.stage(folder.file("scan.qv")), "new data");
        write_bytes(save.stage(folder.file("scan.qvi")), "new frames");
    }

    std::string pair_on_disk() const { return pair_in(folder); }

    std::string old_pair() const { return GetParam().old_pair_on_disk ? "old" : "none"; }

    temp_folder folder;
};

std::vector<step> steps_seen;
void record_step(step s)
{
    steps_seen.push_back(s);
}

std::size_t stop_at_step = 0;
void die_at_chosen_step(step s)
{
    if (++stop_at_step == 0)
        ::_exit(100 + static_cast<int>(s));
}

TEST_P(commit_cut_short, leaves_the_old_or_the_new_pair_and_no_leftovers_once_opened_again)
{
    // The steps a whole commit takes, counted on a copy of the same save.
    std::vector<step> steps;
    {
        temp_folder scratch;
        if (GetParam().old_pair_on_disk) {
            write_bytes(scratch.file("scan.qv"), "old data");
            write_bytes(scratch.file("scan.qvi"), "old frames");
        }
        safe_save save;
        write_bytes(save.stage(scratch.file("scan.qv")), "new data");
        write_bytes(save.stage(scratch.file("scan.qvi")), "new frames");
        steps_seen.clear();
        safe_save::observe_commit_steps(record_step);
        ASSERT_TRUE(save.commit());
        steps = steps_seen;
    }
    // Once its last file is replaced the save is whole on disk, and is kept.
    const auto last_replacement = std::find(steps.rbegin(), steps.rend(), step::file_replaced);
    ASSERT_NE(last_replacement, steps.rend());
    const std::size_t steps_to_the_new_pair = std::size_t(steps.rend() - last_replacement);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), step::file_replaced), 2);
    EXPECT_EQ(std::size_t(std::count(steps.begin(), steps.end(), step::old_version_kept)), old_file_count());

    for (std::size_t cut = 1; cut <= steps.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "process killed after step " << cut << " of " << steps.size());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The saving process dies right after the chosen step, leaving the disk as it is.
            safe_save save;
            stage_new_pair(save);
            stop_at_step = std::size_t(0) - cut;
            safe_save::observe_commit_steps(die_at_chosen_step);
            save.commit();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 100 + static_cast<int>(steps[cut - 1]));

        // The next open of each file, in the order a case opens them: a data file naming this
        // image file may be opened before this data file.
        {
            captured_log log;
            for (const char* name : GetParam().open_order)
                EXPECT_TRUE(safe_save::recover(folder.file(name))) << name;
        }
        const bool committed = cut >= steps_to_the_new_pair;
        EXPECT_EQ(pair_on_disk(), committed ? "new" : old_pair()) << "the folder holds: " << folder.listing();
        EXPECT_EQ(folder.entry_count(), committed ? 2u : old_file_count())
            << "a commit left files behind: " << folder.listing();

        // Back to the state before the save for the next cut.
        std::remove(folder.file("scan.qv").fn_str());
        std::remove(folder.file("scan.qvi").fn_str());
        SetUp();
    }
}

// A rename that fails part-way through the replacements: the second new file's temporary
// vanishes just after the first new file took its place.
wxString second_temporary;
void remove_second_temporary_after_first_replacement(step s)
{
    if (s == step::file_replaced && !second_temporary.empty()) {
        wxRemoveFile(second_temporary);
        second_temporary.clear();
    }
}

TEST_P(commit_cut_short, a_failed_rename_rolls_every_replaced_file_back_at_once)
{
    captured_log log;
    {
        safe_save save;
        stage_new_pair(save);
        second_temporary = save.stage(folder.file("scan.qvi"));
        safe_save::observe_commit_steps(remove_second_temporary_after_first_replacement);
        EXPECT_FALSE(save.commit());
        // Checked before any recovery: the rollback alone must have put the old pair back.
        EXPECT_EQ(pair_on_disk(), old_pair());
        EXPECT_EQ(folder.entry_count(), old_file_count());
    }
    EXPECT_TRUE(log.contains(wxLOG_Error, "Cannot rename"));
    EXPECT_FALSE(log.contains(wxLOG_Error, "could not be restored"));
}

INSTANTIATE_TEST_SUITE_P(saves, commit_cut_short,
                         testing::Values(pair_save{"over_an_old_pair", true, {"scan.qv", "scan.qvi"}},
                                         pair_save{"first_save", false, {"scan.qv", "scan.qvi"}},
                                         pair_save{"over_an_old_pair_image_file_opened_first", true, {"scan.qvi", "scan.qv"}},
                                         pair_save{"first_save_image_file_opened_first", false, {"scan.qvi", "scan.qv"}},
                                         pair_save{"over_an_old_pair_only_the_image_file_opened", true, {"scan.qvi"}},
                                         pair_save{"first_save_only_the_image_file_opened", false, {"scan.qvi"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two saves of one pair, each killed after any step, with no open between: the second must
// not take the first one's half-replaced pair for its old versions. A case for each first cut,
// over an old pair or as a first save; every second cut in each.
class two_saves_cut_short : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(two_saves_cut_short, the_second_settles_the_first_so_that_the_pair_opens_whole)
{
    const auto [old_pair, first_cut] = GetParam();
    for (int second_cut = 0; second_cut <= 9; ++second_cut) {
        SCOPED_TRACE(testing::Message() << "cut after step " << first_cut << " then " << second_cut);
        const temp_folder folder(temp_folder::place::memory);
        if (old_pair) {
            write_bytes(folder.file("scan.qv"), "old data");
            write_bytes(folder.file("scan.qvi"), "old frames");
        }
        std::string expected = old_pair ? "old" : "none";
        if (save_killed_after(folder.path(), first_cut, "new").replaced_the_pair())
            expected = "new";
        if (save_killed_after(folder.path(), second_cut, "newer").replaced_the_pair())
            expected = "newer";
        {
            captured_log log;
            EXPECT_TRUE(safe_save::recover(folder.file("scan.qv")));
        }
        EXPECT_EQ(pair_in(folder), expected);
        EXPECT_EQ(folder.entry_count(), expected == "none" ? 0u : 2u) << folder.listing();
        if (HasFailure())
            return;
    }
}

std::string two_saves_name(const testing::TestParamInfo<std::tuple<bool, int>>& info)
{
    return std::string(std::get<0>(info.param) ? "over_an_old_pair" : "first_save") + "_first_cut_after_step_"
           + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(saves, two_saves_cut_short, testing::Combine(testing::Bool(), testing::Range(0, 10)),
                         two_saves_name);

TEST(safe_save, a_save_into_the_folder_removes_what_saves_cut_short_left_there_and_keeps_a_running_saves_files)
{
    const temp_folder folder(temp_folder::place::memory);
    // A first save cut short while it wrote its files: no record, no final file.
    ASSERT_TRUE(save_killed_after(folder.path(), 0, "lost").killed);
    ASSERT_EQ(folder.entry_count(), 2u) << folder.listing();
    safe_save running;
    write_bytes(running.stage(folder.file("other.qv")), "being written");
    ASSERT_EQ(folder.entry_count(), 3u);

    captured_log log;
    EXPECT_TRUE(safe_save::write_file(folder.file("notes.txt"), [](const wxString& temporary) {
        write_bytes(temporary, "notes");
        return true;
    }));
    EXPECT_EQ(folder.entry_count(), 2u) << "left: " << folder.listing();
    EXPECT_TRUE(running.commit());
    EXPECT_EQ(file_bytes(folder.file("other.qv")), "being written");
    EXPECT_EQ(folder.entry_count(), 2u) << folder.listing();
    EXPECT_EQ(log.count(wxLOG_Error), 0u);
}

TEST(safe_save, a_commit_record_whose_old_version_link_is_gone_restores_neither_file_and_says_so)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies once the data file was replaced, before the image file.
        safe_save::observe_commit_steps([](step s) {
            if (s == step::file_replaced)
                ::_exit(7);
        });
        safe_save save;
        write_bytes(save.stage(folder.file("scan.qv")), "new data");
        write_bytes(save.stage(folder.file("scan.qvi")), "new frames");
        save.commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // Another program removes the image file's old-version link.
    wxDir dir(folder.path());
    wxString link;
    ASSERT_TRUE(dir.GetFirst(&link, ".scan.qvi.saving-*.old", wxDIR_FILES | wxDIR_HIDDEN)) << folder.listing();
    ASSERT_TRUE(wxRemoveFile(folder.file(link)));
    const std::string before = folder.listing();
    captured_log log;
    EXPECT_FALSE(safe_save::recover(folder.file("scan.qvi")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "is gone; nothing was restored")) << folder.listing();
    EXPECT_EQ(pair_in(folder), "new data with old frames");
    EXPECT_EQ(folder.listing(), before) << "recovery changed the folder";
}

TEST(safe_save, a_save_that_cannot_be_put_back_refuses_its_own_files_only)
{
    const temp_folder folder(temp_folder::place::memory);
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    // Killed with the data file replaced and the image file not; the data file's old version
    // then goes.
    ASSERT_EQ(save_killed_after(folder.path(), 5, "new").steps.back(), step::file_replaced);
    wxDir dir(folder.path());
    wxString link;
    ASSERT_TRUE(dir.GetFirst(&link, ".scan.qv.saving-*.old", wxDIR_FILES | wxDIR_HIDDEN)) << folder.listing();
    ASSERT_TRUE(wxRemoveFile(folder.file(link)));
    write_bytes(folder.file("notes.qv"), "another data set");
    const std::string before = folder.listing();
    {
        captured_log log;
        EXPECT_TRUE(safe_save::recover(folder.file("notes.qv")));
        EXPECT_EQ(log.count(wxLOG_Error), 0u);
    }
    captured_log log;
    EXPECT_FALSE(safe_save::recover(folder.file("scan.qvi")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "is gone; nothing was restored"));
    EXPECT_EQ(folder.listing(), before);
}

TEST(safe_save, a_file_named_from_the_working_folder_has_its_leftovers_removed_too)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "data");
    write_bytes(folder.file(".scan.qv.saving-AbC123"), "half a save");
    write_bytes(folder.file(".scan.qv.saving-AbC123.old"), "data");
    const wxString working_folder = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(folder.path()));
    EXPECT_TRUE(safe_save::recover("scan.qv"));
    wxSetWorkingDirectory(working_folder);
    EXPECT_EQ(folder.entry_count(), 1u);
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "data");
}

void die_when_a_file_was_replaced(step s)
{
    if (s == step::file_replaced)
        ::_exit(7);
}

TEST(safe_save, opening_a_file_whose_name_holds_pattern_characters_keeps_the_leftovers_of_other_files)
{
    temp_folder folder;
    write_bytes(folder.file("ab.qv"), "old data");
    write_bytes(folder.file("ab.qvi"), "old frames");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies with the data file replaced and the image file not: the old data file is needed.
        safe_save::observe_commit_steps(die_when_a_file_was_replaced);
        safe_save save;
        write_bytes(save.stage(folder.file("ab.qv")), "new data");
        write_bytes(save.stage(folder.file("ab.qvi")), "new frames");
        save.commit();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // "?" and "*" name no other file: the cut-short commit of ab.qv keeps its old version.
    for (const char* name : {"a?.qv", "*.qv"}) {
        write_bytes(folder.file(name), "another data set");
        EXPECT_TRUE(safe_save::recover(folder.file(name))) << name;
    }
    EXPECT_TRUE(safe_save::recover(folder.file("ab.qv")));
    EXPECT_EQ(file_bytes(folder.file("ab.qv")), "old data");
    EXPECT_EQ(file_bytes(folder.file("ab.qvi")), "old frames");
}

TEST(safe_save, opening_a_name_holding_a_null_character_removes_nothing)
{
    temp_folder folder;
    write_bytes(folder.file(".settings"), "kept");
    write_bytes(folder.file(".scan.qv.saving-AbC123"), "half a save of another file");
    wxString name = folder.file("scan.qvi");
    name.insert(name.length() - 4, 1, wxUniChar(0));
    EXPECT_TRUE(safe_save::recover(name));
    EXPECT_EQ(folder.entry_count(), 2u);
}

TEST(safe_save, a_name_holding_a_line_break_or_a_null_character_is_refused_and_the_file_it_cuts_to_kept)
{
    // The system reads a name only up to a null character, so such a name would write over
    // the file its first part names; a line break cannot be kept in the commit record.
    struct row {
        const char* what;
        wxUniChar inserted;
        const char* message;
    };
    const row rows[] = {{"null character", wxUniChar(0), "null character"}, {"line break", wxUniChar('\n'), "line break"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_folder folder;
        write_bytes(folder.file("scan.qvi"), "old frames");
        wxString name = folder.file("scan.qvi");
        name.append(r.inserted).append("other");
        captured_log log;
        safe_save save;
        EXPECT_TRUE(save.stage(name).empty());
        EXPECT_TRUE(log.contains(wxLOG_Error, r.message));
        EXPECT_TRUE(save.commit());
        EXPECT_EQ(file_bytes(folder.file("scan.qvi")), "old frames");
        EXPECT_EQ(folder.entry_count(), 1u);
    }
}

void fail_on_assert(const wxString& file, int line, const wxString&, const wxString& condition, const wxString&)
{
    ADD_FAILURE() << "toolkit assertion " << condition << " at " << file << ":" << line;
}

TEST(safe_save, a_folder_in_place_of_the_commit_record_is_reported_as_unreadable)
{
    const wxAssertHandler_t earlier = wxSetAssertHandler(fail_on_assert);
    // On a memory file system a folder has no length at all; elsewhere it seems to have one.
    std::string pattern = wxDirExists("/dev/shm") ? "/dev/shm/qv-files-test-XXXXXX" : "/tmp/qv-files-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const wxString folder(pattern);
    write_bytes(folder + "/scan.qv", "data");
    ASSERT_TRUE(wxMkdir(folder + "/.scan.qv.commit"));
    captured_log log;
    EXPECT_FALSE(safe_save::recover(folder + "/scan.qv"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "cannot be read"));
    EXPECT_EQ(file_bytes(folder + "/scan.qv"), "data");
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    wxSetAssertHandler(earlier);
}

// While it lives, this process may take only `more` bytes of address space beyond what it has.
class address_space_cap {
public:
    explicit address_space_cap(long long more)
    {
        ::getrlimit(RLIMIT_AS, &earlier_);
        long long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlimit capped = earlier_;
        capped.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + more);
        if (pages > 0 && capped.rlim_cur < earlier_.rlim_max)
            ::setrlimit(RLIMIT_AS, &capped);
    }
    ~address_space_cap() { ::setrlimit(RLIMIT_AS, &earlier_); }
    address_space_cap(const address_space_cap&) = delete;
    address_space_cap& operator=(const address_space_cap&) = delete;

private:
    rlimit earlier_{};
};

// Entries in a record's place that no save writes: opening the pair neither waits on them
// nor reads them into memory (the process may take no more than twice such a file's size); they
// are unreadable records, and nothing is touched.
TEST(safe_save, a_pipe_or_an_outsized_file_in_place_of_the_commit_record_is_reported_as_unreadable)
{
    struct row {
        const char* what;
        std::function<bool(const std::string&)> make;
    };
    const row rows[] = {
        {"a pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        // Sparse: it takes no room on disk, but reading it whole would take all the memory.
        {"a file of 1 GiB",
         [](const std::string& path) {
             write_bytes(wxString::FromUTF8(path), "");
             return ::truncate(path.c_str(), 1LL << 30) == 0;
         }},
        {"a file just over 64 KiB holding the pair's own record",
         [](const std::string& path) {
             std::string text = "quorvane commit journal 2\nscan.qv\n.scan.qv.saving-AbC123\n\n";
             text += std::string(64 * 1024 + 1 - text.size(), '\n');
             write_bytes(wxString::FromUTF8(path), text);
             return true;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const temp_folder folder;
        write_bytes(folder.file("scan.qv"), "data");
        write_bytes(folder.file(".scan.qv.saving-AbC123"), "new data");
        const std::string record = folder.file(".scan.qv.commit").utf8_string();
        ASSERT_TRUE(r.make(record));
        struct stat before {};
        ASSERT_EQ(::lstat(record.c_str(), &before), 0);
        captured_log log;
        {
            const address_space_cap cap(2LL << 30);
            EXPECT_FALSE(safe_save::recover(folder.file("scan.qv")));
        }
        EXPECT_TRUE(log.contains(wxLOG_Error, "cannot be read"));
        EXPECT_EQ(file_bytes(folder.file("scan.qv")), "data");
        EXPECT_EQ(file_bytes(folder.file(".scan.qv.saving-AbC123")), "new data");
        struct stat after {};
        ASSERT_EQ(::lstat(record.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(safe_save, an_unreadable_commit_record_restores_nothing_and_says_so)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "new data");
    write_bytes(folder.file(".scan.qv.commit"), "not a journal");
    captured_log log;
    EXPECT_FALSE(safe_save::recover(folder.file("scan.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "cannot be read"));
    EXPECT_EQ(file_bytes(folder.file("scan.qv")), "new data");
}

TEST(safe_save, a_commit_record_naming_files_outside_its_folder_changes_nothing_there)
{
    // Another folder holds files a record could name: a file, its temporary and its old version.
    temp_folder root;
    const wxString outside = root.file("outside");
    const wxString study = root.file("study");
    wxMkdir(outside);
    wxMkdir(study);
    write_bytes(outside + "/scan.qv", "another study's data");
    write_bytes(outside + "/.scan.qv.saving-AbC123.old", "another study's old data");
    write_bytes(study + "/scan.qv", "new data");
    const std::string other = outside.utf8_string() + "/";
    struct row {
        const char* what;
        std::string record;
        const char* message;  // of the refusal; none when the file opens
    };
    const row rows[] = {
        {"names leading out of the folder", "quorvane commit journal 2\n../outside/scan.qv\n../outside/.scan.qv.saving-AbC123\n"
                                            "../outside/.scan.qv.saving-AbC123.old\n", "cannot be read"},
        {"absolute paths where names belong", "quorvane commit journal 2\n" + other + "scan.qv\n" + other
                                                  + ".scan.qv.saving-AbC123\n" + other + ".scan.qv.saving-AbC123.old\n",
         "cannot be read"},
        {"an earlier record's relative paths", "quorvane commit journal 1\n../outside/scan.qv\n../outside/.scan.qv.saving-AbC123\n"
                                               "../outside/.scan.qv.saving-AbC123.old\n", "cannot be read"},
        // An earlier version's record written in the other folder, then moved here: its files are
        // looked for here, where the one file it names was replaced, and the save is kept.
        {"an earlier record of another folder", "quorvane commit journal 1\n" + other + "scan.qv\n" + other
                                                    + ".scan.qv.saving-AbC123\n" + other + ".scan.qv.saving-AbC123.old\n",
         nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_bytes(study + "/.scan.qv.commit", r.record);
        captured_log log;
        EXPECT_EQ(safe_save::recover(study + "/scan.qv"), r.message == nullptr);
        if (r.message) {
            EXPECT_TRUE(log.contains(wxLOG_Error, r.message));
        } else {
            EXPECT_EQ(log.count(wxLOG_Error), 0u);
        }
        EXPECT_EQ(file_bytes(outside + "/scan.qv"), "another study's data");
        EXPECT_EQ(file_bytes(outside + "/.scan.qv.saving-AbC123.old"), "another study's old data");
        EXPECT_FALSE(wxFileExists(outside + "/.scan.qv.saving-AbC123"));
        EXPECT_EQ(file_bytes(study + "/scan.qv"), "new data");
    }
}

} // namespace

// A data file saved with an image file of a name of its own (the data set's image line names
// scan.qvi, its data file is renamed.qv): its record is not one the recovery acts on, so a
// save cut after any step leaves either a whole pair, or one that is refused, untouched.
TEST(safe_save, a_cut_save_whose_image_file_has_a_name_of_its_own_is_never_read_part_old_part_new)
{
    for (int cut = 1;; ++cut) {
        SCOPED_TRACE("cut after step " + std::to_string(cut));
        temp_folder folder;
        write_bytes(folder.file("renamed.qv"), "old data");
        write_bytes(folder.file("scan.qvi"), "old frames");
        const cut_save done = run_killed_after(cut, [&] {
            safe_save save;
            write_bytes(save.stage(folder.file("renamed.qv")), "new data");
            write_bytes(save.stage(folder.file("scan.qvi")), "new frames");
            save.commit();
        });
        const std::string data = file_bytes(folder.file("renamed.qv"));
        const std::string frames = file_bytes(folder.file("scan.qvi"));
        captured_log log;
        const bool whole = data.substr(0, 4) == frames.substr(0, 4);
        EXPECT_EQ(safe_save::recover(folder.file("renamed.qv")), whole) << data << " with " << frames;
        EXPECT_EQ(safe_save::recover(folder.file("scan.qvi")), whole) << data << " with " << frames;
        if (!whole) {
            EXPECT_TRUE(log.contains(wxLOG_Error, "names files that no save of"));
        }
        EXPECT_EQ(file_bytes(folder.file("renamed.qv")), data);
        EXPECT_EQ(file_bytes(folder.file("scan.qvi")), frames);
        if (!done.killed)
            break;
    }
}
