// `quorvane dir=F -sc F/run.txt` whose script opens, with FILE_OPEN, a file that is no file to
// read (a FIFO, a device, a socket, a broken link, a folder) under a name the program reads:
// the run ends in time with exit status 1, its saved output naming the file and what it is.
// A FIFO opened as a file would hold the run for good.
#include "../app/running_program.h"
#include "script_test_files.h"
#include "../files/special_files.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const opened_names[] = {"scan.qv", "scan.nii", "scan.mha", "scan.nrrd", "scan.dcm", "scan.hdr", "scan.png"};

class script_opening_a_special_file : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv_script_special");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
    }
    void TearDown() override { std::filesystem::remove_all(folder.utf8_string()); }

    // The program's exit status, or -1 when it did not end in the time a busy machine allows.
    int run_program(const wxString& script)
    {
        std::vector<std::string> texts{QV_PROGRAM, ("dir=" + folder).utf8_string(), "-sc", script.utf8_string()};
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return -2;
        return qv_test::wait_for_exit(child, std::chrono::seconds(200));
    }

    wxString folder;
};

TEST_P(script_opening_a_special_file, fails_the_run_naming_the_file_and_its_kind)
{
    const qv_test::special_file& s = qv_test::special_files()[GetParam()];
    const wxString opened = folder + "/" + opened_names[GetParam() % std::size(opened_names)];
    SCOPED_TRACE(std::string(s.what) + " named " + opened.utf8_string());
    ASSERT_TRUE(qv_test::make_special_file(s.what, opened.utf8_string()));
    const wxString script = folder + "/run.txt";
    ASSERT_TRUE(wxFFile(script, "wb").Write("func FILE_OPEN " + opened + "\nfunc FILE_SAVE\n"));
    EXPECT_EQ(run_program(script), 1);
    const wxString output = read_text(folder + "/qv_debug.txt");
    EXPECT_TRUE(output.Contains(">> ERROR: FILE_OPEN could not read " + opened + ": " + opened + " is " +
                                wxString::FromUTF8(s.kind) + ", not a file that can be read."))
        << output;
}

INSTANTIATE_TEST_SUITE_P(every_kind, script_opening_a_special_file,
                         ::testing::Range(std::size_t(0), qv_test::special_files().size()));

} // namespace
