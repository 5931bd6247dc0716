// Commit records that no save of their own files wrote (copied from another folder, forged,
// damaged on disk): opening or saving beside them changes no file but a save's leftovers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/safe_save.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tests/support/test_form.h"

namespace {

namespace fs = std::filesystem;

// A leftover of a save: ".NAME.saving-TOKEN" with one of the save's suffixes. Recovery may
// remove those of gone saves; every other entry must stay exactly as it was.
bool is_save_leftover(const std::string& name)
{
    const std::size_t at = name.rfind(".saving-");
    if (name.empty() || name[0] != '.' || at == std::string::npos)
        return false;
    const std::string rest = name.substr(at + 8);
    for (const char* suffix : {"", ".old", ".journal", ".restore"})
        if (rest.size() == 6 + std::string(suffix).size() && rest.compare(6, std::string::npos, suffix) == 0)
            return true;
    return false;
}

// Every entry below `root`, links not followed: its kind and its bytes or its link's target.
std::map<std::string, std::string> tree_of(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            tree[relative] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[relative] = "folder";
        else
            tree[relative] = "file " + file_bytes(wxString::FromUTF8(entry.path().string()));
    }
    return tree;
}

// What changed between two trees, apart from save leftovers that went.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string changed;
    for (const auto& [name, what] : before) {
        const auto now = after.find(name);
        if (now == after.end() && is_save_leftover(fs::path(name).filename().string()))
            continue;
        if (now == after.end())
            changed += " removed " + name + ";";
        else if (now->second != what)
            changed += " " + name + " became " + now->second + ";";
    }
    for (const auto& [name, what] : after)
        if (before.count(name) == 0)
            changed += " new " + name + ";";
    return changed;
}

void write_text(const std::string& path, const std::string& text)
{
    write_bytes(wxString::FromUTF8(path), text);
}

// A folder "study" holding a pair, files of other kinds, a folder, links and the leftovers of
// two saves of the pair (tokens AbC123 and XyZ789); a folder "outside" beside it.
struct hostile_folder {
    explicit hostile_folder(const std::string& root) : study(root + "/study"), outside(root + "/outside")
    {
        fs::create_directory(study);
        fs::create_directory(outside);
        write_text(study + "/scan.qv", "data");
        write_text(study + "/scan.qvi", "frames");
        write_text(study + "/notes.txt", "notes");
        write_text(study + "/other.txt", "other text");
        fs::create_directory(study + "/sub");
        write_text(study + "/sub/inner.txt", "inner");
        fs::create_symlink("notes.txt", study + "/link.txt");
        fs::create_symlink(outside + "/far.txt", study + "/far-link.txt");
        write_text(outside + "/far.txt", "far away");
        write_text(outside + "/scan.qv", "another study's data");
        for (const char* token : {"AbC123", "XyZ789"}) {
            write_text(study + "/.scan.qv.saving-" + token, std::string("new data ") + token);
            write_text(study + "/.scan.qv.saving-" + token + ".old", std::string("old data ") + token);
            write_text(study + "/.scan.qvi.saving-" + token + ".old", std::string("old frames ") + token);
        }
    }
    std::string study;
    std::string outside;
};

// The lines of a record a save of scan.qv and scan.qvi writes, with token AbC123.
std::vector<std::string> own_record_lines()
{
    return {"quorvane commit journal 2", "scan.qv", ".scan.qv.saving-AbC123", ".scan.qv.saving-AbC123.old",
            "scan.qvi", ".scan.qvi.saving-AbC123", ".scan.qvi.saving-AbC123.old"};
}

// Every text a save of `first` (with its image file, or alone; with old versions or without)
// writes as its record, with token AbC123.
std::set<std::string> own_record_texts(const std::string& first)
{
    // Under either token the foreign names hold: a record spoilt into the other one throughout
    // is a save's own record still.
    std::set<std::string> texts;
    for (const char* token : {"AbC123", "XyZ789"})
        for (int files = 1; files <= 2; ++files)
            for (int old_versions = 0; old_versions < 4; ++old_versions) {
                std::string text = "quorvane commit journal 2\n";
                for (int k = 0; k < files; ++k) {
                    const std::string name = k == 0 ? first : first + "i";
                    const std::string temporary = "." + name + ".saving-" + token;
                    text += name + "\n" + temporary + "\n" + ((old_versions >> k) & 1 ? temporary + ".old" : "") + "\n";
                }
                texts.insert(text);
            }
    return texts;
}

// Names a record must never be trusted with, in place of one of its own.
const char* const foreign_names[] = {
    "notes.txt", "other.txt", "sub", "link.txt", "far-link.txt", "..", ".", "../outside/scan.qv", "sub/inner.txt",
    "/etc/hostname", ".scan.qv.saving-XyZ789", ".scan.qv.saving-XyZ789.old", ".scan.qvi.saving-XyZ789",
    ".notes.txt.saving-AbC123", ".scan.qv.saving-AbC12", ".scan.qv.saving-AbC123.restore", "scan.qv", "scan.qvi",
    "scan.qv/"};



// One change to a record or to the files it names; together they make a record that its
// pair's own save could not have written.
using spoiling = std::function<std::string(std::mt19937&, std::vector<std::string>&, const hostile_folder&)>;

const spoiling spoilings[] = {
    // A name replaced by another file's, a folder's, a link's, another save's, a path's.
    [](std::mt19937& draw, std::vector<std::string>& lines, const hostile_folder&) {
        const std::size_t line = 1 + draw() % (lines.size() - 1);
        std::string name;
        do
            name = foreign_names[draw() % std::size(foreign_names)];
        while (name == lines[line]);
        lines[line] = name;
        return "line " + std::to_string(line) + " names \"" + name + "\"";
    },
    // The pair in the other order, or the image file's entry under another data file's name.
    [](std::mt19937& draw, std::vector<std::string>& lines, const hostile_folder&) {
        if (draw() % 2 == 0) {
            lines = {"quorvane commit journal 2", "scan.qvi", ".scan.qvi.saving-AbC123", ".scan.qvi.saving-AbC123.old",
                     "scan.qv", ".scan.qv.saving-AbC123", ".scan.qv.saving-AbC123.old"};
            return std::string("the image file first");
        }
        lines = own_record_lines();
        lines[4] = "notes.txti";
        lines[5] = ".notes.txti.saving-AbC123";
        lines[6] = ".notes.txti.saving-AbC123.old";
        return std::string("another data file's image file");
    },
    // A third file of the save's own form.
    [](std::mt19937&, std::vector<std::string>& lines, const hostile_folder&) {
        lines.insert(lines.end(), {"notes.txt", ".notes.txt.saving-AbC123", ""});
        return std::string("a third file");
    },
    // A damaged line: cut short, with a stray byte, or missing.
    [](std::mt19937& draw, std::vector<std::string>& lines, const hostile_folder&) {
        const std::size_t line = draw() % lines.size();
        switch (draw() % 3) {
        case 0:
            lines[line] = lines[line].empty() ? "x" : lines[line].substr(0, lines[line].size() / 2);
            return "line " + std::to_string(line) + " cut short";
        case 1:
            lines[line].insert(draw() % (lines[line].size() + 1), 1, char(1 + draw() % 255));
            return "line " + std::to_string(line) + " with a stray byte";
        default:
            lines.erase(lines.begin() + std::ptrdiff_t(line));
            return "line " + std::to_string(line) + " missing";
        }
    },
    // The first file's old version on disk is a folder, or its temporary is a link.
    [](std::mt19937& draw, std::vector<std::string>& lines, const hostile_folder& folder) {
        lines = own_record_lines();
        const bool as_folder = draw() % 2 == 0;
        const std::string name = as_folder ? lines[3] : lines[2];
        fs::remove(folder.study + "/" + name);
        if (as_folder) {
            fs::create_directory(folder.study + "/" + name);
            return name + " is a folder";
        }
        fs::create_symlink("notes.txt", folder.study + "/" + name);
        return name + " is a link to notes.txt";
    },
};

struct drawn_record {
    std::string text;
    std::string described;
};

std::string text_of(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A record of the save of `first`, spoilt by one to three changes, and by more while its text
// is still one its own save writes (changes may undo each other) and no file it names was
// spoilt on disk.
drawn_record draw_record(std::mt19937& draw, const hostile_folder& folder, const std::string& first)
{
    std::vector<std::string> lines = own_record_lines();
    // Half the records keep the pair's image file out of the save, or have no old versions.
    if (draw() % 2 == 0)
        lines.resize(4);
    if (draw() % 3 == 0)
        for (std::size_t line = 3; line < lines.size(); line += 3)
            lines[line].clear();
    // The first temporary is gone: the recovery would take the save for replaced and act on
    // the old versions the record names.
    fs::remove(folder.study + "/.scan.qv.saving-AbC123");
    drawn_record record;
    const std::set<std::string> own_texts = own_record_texts(first);
    const int changes = 1 + int(draw() % 3);
    bool on_disk = false;
    for (int k = 0; k < changes || (!on_disk && own_texts.count(text_of(lines)) != 0); ++k) {
        // Lines that went missing come back as text no save writes.
        if (lines.size() < 4)
            lines.resize(4, "x");
        const std::size_t which = draw() % std::size(spoilings);
        on_disk = on_disk || which + 1 == std::size(spoilings);
        record.described += spoilings[which](draw, lines, folder) + "; ";
    }
    record.text = text_of(lines);
    return record;
}

TEST(foreign_commit_records, opening_or_saving_beside_a_record_drawn_at_random_changes_no_file_but_save_leftovers)
{
    const unsigned first_seed = std::random_device{}();
    const int records = draws(2000, 150);
    for (int k = 0; k < records; ++k) {
        const unsigned seed = first_seed + unsigned(k);
        std::mt19937 draw(seed);
        const temp_folder root(temp_folder::place::memory);
        const hostile_folder folder(root.path().utf8_string());
        const std::string first = draw() % 4 == 0 ? "scan.qvi" : "scan.qv";
        const std::string record_name = "." + first + ".commit";
        const drawn_record record = draw_record(draw, folder, first);
        // Now and then the record is a link to a file holding its text, or the text a save of
        // scan.qv writes.
        const bool linked = draw() % 6 == 0;
        const std::string text = linked && draw() % 2 == 0 ? text_of(own_record_lines()) : record.text;
        if (linked) {
            write_text(folder.study + "/record.txt", text);
            fs::create_symlink("record.txt", folder.study + "/" + record_name);
        } else {
            write_text(folder.study + "/" + record_name, text);
        }
        const auto before = tree_of(root.path().utf8_string());
        const char* const opened = draw() % 2 == 0 ? "scan.qv" : "scan.qvi";
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": record " << record_name << (linked ? " (a link)" : "")
                                        << " with " << record.described
                                        << " opened through " << opened << "; the record:\n" << text);

        captured_log log;
        safe_save::recover(wxString::FromUTF8(folder.study + "/" + opened));
        EXPECT_EQ(changes(before, tree_of(root.path().utf8_string())), "");
        bool named = false;
        for (const captured_log::record& said : log.records())
            named = named || (said.level <= wxLOG_Warning && said.text.find(record_name) != std::string::npos);
        EXPECT_TRUE(named) << "nothing said of the record";

        // A save of another file of the folder looks at the record too.
        EXPECT_TRUE(safe_save::write_file(wxString::FromUTF8(folder.study + "/fresh.txt"), [](const wxString& temporary) {
            write_bytes(temporary, "fresh");
            return true;
        }));
        auto after_save = tree_of(root.path().utf8_string());
        EXPECT_EQ(after_save["study/fresh.txt"], "file fresh");
        after_save.erase("study/fresh.txt");
        EXPECT_EQ(changes(before, after_save), "");
        if (HasFailure())
            return;
    }
}

TEST(foreign_commit_records, a_record_naming_another_file_as_replaced_leaves_it_and_the_pair_opens)
{
    // The record of a save of p.qv that names notes.txt as a file it replaced, with no old
    // version, or as the old version of p.qv.
    const temp_folder folder;
    struct row {
        const char* what;
        const char* record;
    };
    const row rows[] = {
        {"notes.txt replaced", "quorvane commit journal 2\nnotes.txt\n.notes.txt.saving-AbC123\n\n"},
        {"other.txt as the old version",
         "quorvane commit journal 2\np.qv\n.p.qv.saving-AbC123\nother.txt\nnotes.txt\n.notes.txt.saving-AbC123\nother.txt\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_bytes(folder.file("p.qv"), "data");
        write_bytes(folder.file("notes.txt"), "notes");
        write_bytes(folder.file("other.txt"), "other");
        write_bytes(folder.file(".p.qv.commit"), r.record);
        captured_log log;
        EXPECT_TRUE(safe_save::recover(folder.file("p.qv")));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "The commit record " + folder.file(".p.qv.commit").utf8_string()
                                                     + " was ignored"));
        EXPECT_FALSE(log.contains(wxLOG_Warning, "restored"));
        EXPECT_EQ(file_bytes(folder.file("notes.txt")), "notes");
        EXPECT_EQ(file_bytes(folder.file("other.txt")), "other");
        EXPECT_EQ(file_bytes(folder.file("p.qv")), "data");
        EXPECT_EQ(file_bytes(folder.file(".p.qv.commit")), r.record);
    }
}

} // namespace
