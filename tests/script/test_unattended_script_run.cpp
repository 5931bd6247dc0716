// `quorvane dir=F -sc F/run.txt`: the program runs the script with nobody at the machine,
// saves its output as qv_debug.txt beside the script and exits 0 on success, else 1.
#include "../app/running_program.h"
#include "script_test_files.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

class unattended_script_run : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv_unattended");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
    }
    void TearDown() override { std::filesystem::remove_all(folder.ToStdString()); }

    wxString write_script(const wxString& text)
    {
        const wxString path = folder + "/run.txt";
        wxFFile(path, "wb").Write(text);
        return path;
    }

    void make_phantom(const wxString& relative) { make_phantom_at(folder + "/" + relative); }

    // A phantom with its sphere model as sphere.ply beside it.
    void make_phantom_with_sphere(const wxString& relative)
    {
        const wxString path = folder + "/" + relative;
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const wxString sphere = wxFileName(path).GetPath() + "/sphere.ply";
        const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 10 --size 160x120 --icosphere '" + sphere +
                                 "' '" + path + "' >/dev/null";
        ASSERT_EQ(std::system(command.utf8_str()), 0);
    }

    // The program's exit status, or -1 when it did not end within a minute.
    int run_program(const wxString& script)
    {
        const std::string program = QV_PROGRAM;
        const std::string dir = ("dir=" + folder).ToStdString();
        const std::string script_path = script.ToStdString();
        std::string flag = "-sc";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(dir.c_str()), flag.data(),
                        const_cast<char*>(script_path.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            return -2;
        return qv_test::wait_for_exit(child, std::chrono::seconds(60));
    }

    wxString folder;
};

TEST_F(unattended_script_run, a_good_script_runs_every_data_set_and_exits_0)
{
    make_phantom("data/P01/scan.qv");
    make_phantom("data/P02/scan.qv");
    const wxString script = write_script("script_name run\nresults_dir " + folder +
                                         " -1\nwrite_header BUF_FRAMES\nopen " + folder +
                                         "/data\nfunc FILE_SAVEAS b\nwrite\n");
    EXPECT_EQ(run_program(script), 0);
    EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(">>  Successfully completed script.\n"));
    EXPECT_EQ(read_text(folder + "/log_run.txt"),
              "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES\n"
              "1," + folder + "/data/P01/scan_b.qv,P01_run_(none),(none),10\n"
              "2," + folder + "/data/P02/scan_b.qv,P02_run_(none),(none),10\n");
}

TEST_F(unattended_script_run, three_phantoms_give_pictures_rows_and_data_files_saved_after_a_param)
{
    for (const char* name : {"data/P01/scan.qv", "data/P02/scan.qv", "data/P03/scan.qv"})
        make_phantom_with_sphere(name);
    const wxString script = write_script("script_name run\nresults_dir " + folder +
                                         " -1\nwrite_header BUF_FRAMES XSCALE OUTLINE_ZOOM\nopen " + folder +
                                         "/data\nparam XSCALE 0.0125\nfunc ZOOM_3D up\nfunc SAVE_3D pic\n"
                                         "func SAVE_REVIEW pic\nfunc FILE_SAVEAS b\nwrite\nloop *\nwrite\nend\n");
    EXPECT_EQ(run_program(script), 0);
    EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(">>  Successfully completed script.\n"))
        << read_text(folder + "/qv_debug.txt");
    // Each data set's 3-D zoom (0.034756 in the phantom's file) after one notch up: / 0.95.
    EXPECT_EQ(read_text(folder + "/log_run.txt").utf8_string(),
              ("File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES,RES_XSCALE,"
               "RES_OUTLINE_ZOOM\n"
               "1," + folder + "/data/P01/scan_b.qv,P01_run_(none),(none),10,0.012500,0.036585\n"
               "2," + folder + "/data/P02/scan_b.qv,P02_run_(none),(none),10,0.012500,0.036585\n"
               "3," + folder + "/data/P03/scan_b.qv,P03_run_(none),(none),10,0.012500,0.036585\n")
                  .utf8_string());
    // Six pictures, numbered through the run, each showing something.
    for (int i = 0; i < 6; ++i) {
        const wxString picture = folder + wxString::Format("/pic%03i.png", i);
        EXPECT_GT(colours_in(picture), 1u) << picture;
    }
    // The saved data files hold the changed scale.
    EXPECT_TRUE(read_text(folder + "/data/P02/scan_b.qv").Contains("0.0125"));
    EXPECT_FALSE(read_text(folder + "/data/P02/scan.qv").Contains("0.0125"));
}

TEST_F(unattended_script_run, a_malformed_or_missing_script_exits_1_and_changes_no_data_file)
{
    make_phantom("data/scan.qv");
    const auto before = std::filesystem::last_write_time((folder + "/data/scan.qv").ToStdString());
    const wxString script = write_script("open " + folder + "/data\nFunc FILE_SAVE\n");
    EXPECT_EQ(run_program(script), 1);
    EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(">> ERROR: In line 2 of Script. Command not recognised."));
    EXPECT_EQ(std::filesystem::last_write_time((folder + "/data/scan.qv").ToStdString()), before);

    wxRemoveFile(folder + "/qv_debug.txt");
    EXPECT_EQ(run_program(folder + "/none.txt"), 1);
    EXPECT_FALSE(wxFileName::FileExists(folder + "/qv_debug.txt"));
}

}  // namespace
