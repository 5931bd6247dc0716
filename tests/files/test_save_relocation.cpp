// Saves cut short by a kill at a step of their commit, once or twice in a row, in a folder that
// is then moved, copied, renamed, reached through a link or through another mount, and opened
// the ways the program opens files: the pair opens whole, old or new, nothing outside the
// opened folder changes, and nothing of the saves is left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <wx/ffile.h>
#include <wx/log.h>

#include "files/safe_save.h"
#include "tests/files/child_process.h"
#include "tests/files/save_cutting.h"
#include "tests/support/captured_log.h"

namespace {

namespace fs = std::filesystem;

enum class relocation { moved, copied, renamed, through_a_link, another_mount };
enum class open_order { data_file, image_file, other_data_file_naming_the_image_file, another_data_set_of_the_folder };

const char* const relocation_names[] = {"moved", "copied", "renamed", "reached through a link",
                                        "reached through another mount"};
const char* const order_names[] = {"the data file", "the image file", "another data file naming the image file",
                                   "another data set of the folder"};

struct recovery_case {
    unsigned seed;
    relocation where;
    open_order order;
    bool old_pair;
    bool record_of_the_earlier_version;  // absolute paths, as the previous version wrote them
    std::vector<int> cuts;                // one per save, in order

    std::string described() const
    {
        std::ostringstream text;
        text << "seed " << seed << ": " << (old_pair ? "saves over an old pair" : "first save") << ", cut after step";
        for (int cut : cuts)
            text << " " << cut;
        text << (record_of_the_earlier_version ? ", record with absolute paths" : "") << ", folder "
             << relocation_names[int(where)] << ", opening " << order_names[int(order)];
        return text.str();
    }
};

// The highest step a cut is drawn from: a save over an old pair takes nine, a first save five;
// a cut beyond the last step lets the save finish.
constexpr int last_cut = 9;

void write_file(const std::string& path, const std::string& bytes)
{
    write_bytes(wxString::FromUTF8(path), bytes);
}

// The records the earlier version wrote named every file by its absolute path.
void rewrite_records_with_absolute_paths(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.size() < 8 || name[0] != '.' || name.substr(name.size() - 7) != ".commit")
            continue;
        std::istringstream lines(file_bytes(wxString::FromUTF8(entry.path().string())));
        std::string line, text;
        std::getline(lines, line);
        text = "quorvane commit journal 1\n";
        while (std::getline(lines, line))
            text += (line.empty() ? "" : folder + "/" + line) + "\n";
        write_file(entry.path().string(), text);
    }
}

// A copy as a file manager makes it: each file copied on its own, so a second link to a file
// becomes a file of its own.
void copy_folder(const std::string& from, const std::string& to)
{
    fs::create_directory(to);
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
}

// Another study takes the folder's old place, with files of the same names: a record that acted
// on the paths it names would change them.
void put_decoy_at(const std::string& old_place, const std::string& moved_to)
{
    fs::create_directory(old_place);
    for (const auto& entry : fs::directory_iterator(moved_to))
        write_file(old_place + "/" + entry.path().filename().string(), "another study's " + entry.path().filename().string());
}

// Whether this process may mount a folder at another path in a namespace of its own.
bool bind_mounts_available()
{
    static const bool available = [] {
        const temp_folder root(temp_folder::place::memory);
        const std::string a = root.file("a").utf8_string(), b = root.file("b").utf8_string();
        fs::create_directory(a);
        fs::create_directory(b);
        const auto [code, output] = run_in_child([&] {
            std::string why;
            const bool mounted = enter_private_mount_namespace(why) && bind_mount(a, b, false, why);
            std::printf("%s", why.c_str());
            return mounted ? 0 : 1;
        });
        if (code != 0)
            std::printf("Bind mounts cannot be made here (%s): a folder reached through a link to its parent "
                        "stands in for one reached through another mount.\n",
                        output.c_str());
        return code == 0;
    }();
    return available;
}

// Where the folder is after the relocation, as this process sees it, and the path the opening
// process reaches it by.
struct relocated {
    std::string real;
    std::string opened;
    bool mounted = false;  // `opened` is a mount of `real` in the opening process
};

relocated relocate(const std::string& root, relocation where)
{
    const std::string study = root + "/study";
    switch (where) {
    case relocation::moved:
        fs::create_directory(root + "/elsewhere");
        fs::rename(study, root + "/elsewhere/study");
        put_decoy_at(study, root + "/elsewhere/study");
        return {root + "/elsewhere/study", root + "/elsewhere/study"};
    case relocation::renamed:
        fs::rename(study, root + "/study-renamed");
        put_decoy_at(study, root + "/study-renamed");
        return {root + "/study-renamed", root + "/study-renamed"};
    case relocation::copied:
        copy_folder(study, root + "/copy");
        return {root + "/copy", root + "/copy"};
    case relocation::through_a_link:
        fs::create_directory_symlink("study", root + "/link");
        return {study, root + "/link"};
    case relocation::another_mount:
        if (!bind_mounts_available()) {
            fs::create_directory_symlink(".", root + "/parent-link");
            return {study, root + "/parent-link/study"};
        }
        fs::create_directory(root + "/mount");
        return {study, root + "/mount", true};
    }
    return {};
}

// Every entry under `root` except the folder `skipped`, with what it holds.
std::map<std::string, std::string> tree_outside(const std::string& root, const std::string& skipped)
{
    std::map<std::string, std::string> tree;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == skipped) {
            entry.disable_recursion_pending();
            continue;
        }
        const std::string key = entry->path().string();
        if (entry->is_symlink())
            tree[key] = "link to " + fs::read_symlink(entry->path()).string();
        else if (entry->is_directory())
            tree[key] = "folder";
        else
            tree[key] = file_bytes(wxString::FromUTF8(key));
    }
    return tree;
}

std::set<std::string> entries_of(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Opens the files the way the program does: a data file is read with its image file inside
// its reading. Prints one line per reading, "readable" or "refused", then the log.
int open_files(const std::string& folder, open_order order)
{
    captured_log log;
    const auto in = [&](const char* name) { return wxString::FromUTF8(folder + "/" + name); };
    std::vector<bool> readable;
    switch (order) {
    case open_order::data_file: {
        const safe_save::reading data(in("scan.qv"));
        const safe_save::reading frames(in("scan.qvi"));
        readable = {data.readable(), frames.readable()};
        break;
    }
    case open_order::image_file:
        readable = {safe_save::reading(in("scan.qvi")).readable()};
        break;
    case open_order::other_data_file_naming_the_image_file: {
        const safe_save::reading data(in("other.qv"));
        const safe_save::reading frames(in("scan.qvi"));
        readable = {data.readable(), frames.readable()};
        break;
    }
    case open_order::another_data_set_of_the_folder:
        readable = {safe_save::reading(in("unrelated.qv")).readable()};
        break;
    }
    for (bool r : readable)
        std::printf("%s\n", r ? "readable" : "refused");
    for (const captured_log::record& record : log.records())
        if (record.level <= wxLOG_Warning)
            std::printf("%s: %s\n", record.level == wxLOG_Warning ? "warning" : "error", record.text.c_str());
    return 0;
}

// Opens the files from another process, which sees the folder the way the case reaches it.
std::pair<int, std::string> open_in_another_process(const relocated& where, open_order order)
{
    return run_in_child([&] {
        std::string why;
        if (where.mounted && !(enter_private_mount_namespace(why) && bind_mount(where.real, where.opened, false, why))) {
            std::printf("%s\n", why.c_str());
            return no_mount_exit_code;
        }
        return open_files(where.opened, order);
    });
}

void run_case(const recovery_case& c)
{
    SCOPED_TRACE(c.described());
    // The saves flush every file: a memory file system spares the disk.
    const temp_folder scratch(temp_folder::place::memory);
    const std::string root = scratch.path().utf8_string();
    const std::string study = root + "/study";
    fs::create_directory(study);
    if (c.old_pair) {
        write_file(study + "/scan.qv", "old data");
        write_file(study + "/scan.qvi", "old frames");
    }
    write_file(study + "/other.qv", "another data file naming scan.qvi");
    write_file(study + "/unrelated.qv", "another data set");

    // The pair a case must open: the last save that replaced both files, or the one before all.
    std::string expected = c.old_pair ? "old" : "none";
    const char* const versions[] = {"new", "newer"};
    for (std::size_t k = 0; k < c.cuts.size(); ++k) {
        const cut_save save = save_killed_after(wxString::FromUTF8(study), c.cuts[k], versions[k]);
        ASSERT_TRUE(save.killed || c.cuts[k] > int(save.steps.size())) << "save " << k + 1 << " was not killed";
        if (save.replaced_the_pair())
            expected = versions[k];
    }
    if (c.record_of_the_earlier_version)
        rewrite_records_with_absolute_paths(study);
    std::string left_by_the_saves;
    for (const std::string& name : entries_of(study))
        left_by_the_saves += " " + name;

    const relocated where = relocate(root, c.where);
    const auto outside_before = tree_outside(root, where.real);
    const auto [code, output] = open_in_another_process(where, c.order);
    ASSERT_EQ(code, 0) << output;

    EXPECT_EQ(output.find("refused"), std::string::npos) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(pair_version(wxString::FromUTF8(where.real)), expected) << output;
    std::set<std::string> whole{"other.qv", "unrelated.qv"};
    if (expected != "none")
        whole.insert({"scan.qv", "scan.qvi"});
    EXPECT_EQ(entries_of(where.real), whole) << "the saves left:" << left_by_the_saves;
    EXPECT_EQ(tree_outside(root, where.real), outside_before) << "a file outside the opened folder changed";
}

// A case for each relocation and open order; every cut of the last save in each, the rest drawn
// from the case's seed.
class save_relocation : public testing::TestWithParam<std::tuple<relocation, open_order>> {
protected:
    // The first case that fails ends the run: its seed is printed.
    static void run_every_cut(unsigned first_seed, int saves)
    {
        const auto [where, order] = GetParam();
        unsigned seed = first_seed + 100 * unsigned(where) + 10 * unsigned(order);
        for (int last = 0; last <= last_cut; ++last, ++seed) {
            std::mt19937 draw(seed);
            std::uniform_int_distribution<int> cut(0, last_cut);
            recovery_case c{seed, where, order, draw() % 2 == 0, draw() % 2 == 0, {}};
            for (int k = 1; k < saves; ++k)
                c.cuts.push_back(cut(draw));
            c.cuts.push_back(last);
            run_case(c);
            if (HasFailure())
                return;
        }
    }
};

TEST_P(save_relocation, a_save_cut_short_opens_whole)
{
    run_every_cut(10000, 1);
}

TEST_P(save_relocation, two_saves_cut_short_in_a_row_open_whole)
{
    run_every_cut(20000, 2);
}

std::string relocation_test_name(const testing::TestParamInfo<std::tuple<relocation, open_order>>& info)
{
    const char* const places[] = {"moved", "copied", "renamed", "through_a_link", "another_mount"};
    const char* const orders[] = {"data_file", "image_file", "other_data_file", "another_data_set"};
    return std::string(places[int(std::get<0>(info.param))]) + "_opening_" + orders[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    folders, save_relocation,
    testing::Combine(testing::Values(relocation::moved, relocation::copied, relocation::renamed,
                                     relocation::through_a_link, relocation::another_mount),
                     testing::Values(open_order::data_file, open_order::image_file,
                                     open_order::other_data_file_naming_the_image_file,
                                     open_order::another_data_set_of_the_folder)),
    relocation_test_name);

} // namespace
