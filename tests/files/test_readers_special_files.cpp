// The readers of the files kept beside the data (the settings file, landmark tables, probe
// files, surfaces and their companions) against files that are no files to read: a FIFO, a
// link to an endless device, a socket, a broken link or loop, a folder. Each reader refuses
// the file at once, naming it and its kind, at a cost that does not grow with what the file
// would give, and keeps its own answer (false, no lines, no surface).
#include "resources/settings_store.h"
#include "segmentation/landmark_table.h"
#include "strain/probe_file_reader.h"
#include "surfaces/ply_reader.h"
#include "surfaces/wrl_object.h"
#include "tests/files/special_files.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tests/support/cost_meter.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct reader_case {
    const char* reader;
    const char* file_name;
    // Reads `path` as the program does; returns what the reader itself answered beside the log
    // (a PLY reader's error), and false when the reader took the file as read.
    std::function<bool(const std::string& path, std::string& answered)> refused;
    // Kinds the reader takes as no file at all: a settings link that leads nowhere gives the
    // file the settings will be written to.
    std::vector<std::string> taken_as_missing;
};

const std::vector<reader_case>& reader_cases()
{
    static const std::vector<reader_case> all = {
        {"settings file", "quorvane.ini",
         [](const std::string& path, std::string&) {
             open_settings_store(wxFileName(wxString::FromUTF8(path)).GetPath());
             close_settings_store();
             return true;
         },
         {"dangling link"}},
        {"landmark table", "marks.csv",
         [](const std::string& path, std::string&) {
             return !export_landmark_table(wxString::FromUTF8(path), landmarks{}, "scan.qv", {});
         },
         {}},
        {"probe file", "probe.cfg",
         [](const std::string& path, std::string&) {
             std::vector<wxString> lines;
             return !rf_utility::read_probe_file_lines(wxString::FromUTF8(path), lines) && lines.empty();
         },
         {}},
        {"surface", "model.ply",
         [](const std::string& path, std::string& answered) {
             ply_reader reader;
             const bool read = reader.open(path);
             answered = reader.error();
             return !read;
         },
         {}},
        {"surface companion", "model.wrl",
         [](const std::string& path, std::string&) { return !wrl_object().parse_wrl_file(wxString::FromUTF8(path)); },
         {}},
    };
    return all;
}

bool mentions(const captured_log& log, const std::string& answered, const std::string& text)
{
    for (const captured_log::record& r : log.records())
        if (r.level <= wxLOG_Warning && r.text.find(text) != std::string::npos)
            return true;
    return answered.find(text) != std::string::npos;
}

TEST(reader_special_files, every_reader_refuses_every_special_kind_naming_it)
{
    for (const reader_case& c : reader_cases())
        for (const qv_test::special_file& s : qv_test::special_files()) {
            SCOPED_TRACE(std::string(c.reader) + ", " + s.what);
            temp_folder folder;
            const std::string path = (folder.path() + "/").utf8_string() + c.file_name;
            ASSERT_TRUE(qv_test::make_special_file(s.what, path));
            captured_log log;
            std::string answered;
            const qv_test::cost_meter cost;
            const bool refused = c.refused(path, answered);
            EXPECT_LT(cost.cpu_seconds(), 1.0);
            EXPECT_TRUE(cost.peak_was_reset()) << "the peak of resident memory could not be set back";
            EXPECT_LT(cost.peak_growth_megabytes(), 100.0);
            if (std::find(c.taken_as_missing.begin(), c.taken_as_missing.end(), s.what) != c.taken_as_missing.end())
                continue;
            EXPECT_TRUE(refused);
            const std::string said = path + " is " + s.kind + ", not a file that can be read.";
            EXPECT_TRUE(mentions(log, answered, said)) << "not said: " << said;
        }
}

} // namespace
