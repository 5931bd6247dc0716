// `quorvane dir=F -sc F/run.txt`: the program runs the script with nobody at the machine,
// saves its output as qv_debug.txt beside the script and exits 0 on success, else 1.
#include "../app/running_program.h"
#include "script_test_files.h"
#include "tests/resources/settings_file_trials.h"
#include "surfaces/wrl_object.h"
#include "tools/icosphere_ply.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

    // A 40-frame phantom whose images hold the whole sphere, its sphere model as sphere.ply beside it.
    void make_phantom_with_sphere(const wxString& relative)
    {
        const wxString path = folder + "/" + relative;
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const wxString sphere = wxFileName(path).GetPath() + "/sphere.ply";
        const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 40 --icosphere '" + sphere +
                                 "' '" + path + "' >/dev/null";
        ASSERT_EQ(std::system(command.utf8_str()), 0);
    }

    // `quorvane dir=F -sc script`, as the arguments of an exec call.
    struct program_command {
        std::vector<std::string> texts;
        std::vector<char*> argv;
    };
    program_command command_for(const wxString& script) const
    {
        program_command c{{QV_PROGRAM, ("dir=" + folder).ToStdString(), "-sc", script.ToStdString()}, {}};
        for (std::string& text : c.texts)
            c.argv.push_back(text.data());
        c.argv.push_back(nullptr);
        return c;
    }

    // The program's exit status, or -1 when it did not end in time. A run takes about 15 s alone;
    // the limit leaves room for a CI machine busy with other tests and stays under CTest's.
    static constexpr std::chrono::seconds time_limit{200};
    int run_program(const wxString& script)
    {
        program_command c = command_for(script);
        pid_t child = 0;
        if (posix_spawn(&child, c.argv[0], nullptr, nullptr, c.argv.data(), environ) != 0)
            return -2;
        return qv_test::wait_for_exit(child, time_limit);
    }

    // Runs the program with every file it writes limited to `bytes` (writes beyond fail as on a
    // full disk), within `limit`. Gives its exit status (-1 when it did not end in time) and
    // its stderr.
    int run_program_on_full_disk(const wxString& script, rlim_t bytes, std::string& errors,
                                 std::chrono::seconds limit = time_limit)
    {
        program_command c = command_for(script);
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            return -2;
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipe_ends[1], STDERR_FILENO);
            ::close(pipe_ends[0]);
            ::close(pipe_ends[1]);
            // A write past the limit then fails with an error instead of ending the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::execve(c.argv[0], c.argv.data(), environ);
            ::_exit(127);
        }
        ::close(pipe_ends[1]);
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
                errors.append(buffer, std::size_t(n));
        });
        const int status = child > 0 ? qv_test::wait_for_exit(child, limit) : -2;
        reader.join();
        ::close(pipe_ends[0]);
        return status;
    }

    // Runs the program with its stderr kept, as nobody at the machine would: the status and the
    // seconds it took are given.
    int run_program_keeping_errors(const wxString& script, std::string& errors, double& seconds,
                                   std::chrono::seconds limit = time_limit)
    {
        const auto start = std::chrono::steady_clock::now();
        const int status = run_program_on_full_disk(script, RLIM_INFINITY, errors, limit);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return status;
    }

    struct mesh_measure {
        std::size_t triangles = 0;
        double volume = 0;  // in the file's units cubed
    };
    // The triangles of a closed mesh and the volume they enclose (nothing when unreadable).
    static mesh_measure measure_mesh(const wxString& ply)
    {
        wrl_object mesh;
        if (!mesh.parse_ply_file(ply))
            return {};
        double six_volume = 0;
        for (const auto& t : mesh.triangles) {
            const auto& a = mesh.points[static_cast<std::size_t>(t[0])];
            const auto& b = mesh.points[static_cast<std::size_t>(t[1])];
            const auto& c = mesh.points[static_cast<std::size_t>(t[2])];
            six_volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                          a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
        return {mesh.triangles.size(), std::abs(six_volume) / 6};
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
    // Each copy names its own image file, written beside it with the original's frames.
    for (const char* set : {"P01", "P02"}) {
        const wxString data = folder + "/data/" + set;
        EXPECT_TRUE(read_text(data + "/scan_b.qv").Contains("\nRES_BIN_IM_FILENAME scan_b.qvi\n")) << set;
        ASSERT_TRUE(wxFileName::FileExists(data + "/scan_b.qvi")) << set;
        EXPECT_EQ(wxFileName::GetSize(data + "/scan_b.qvi"), wxFileName::GetSize(data + "/scan.qvi")) << set;
    }
}

TEST_F(unattended_script_run, three_phantoms_give_surfaces_pictures_rows_and_data_files_saved_after_a_param)
{
    for (const char* name : {"data/P01/scan.qv", "data/P02/scan.qv", "data/P03/scan.qv"})
        make_phantom_with_sphere(name);
    // The sphere is imported into contours, its surface rebuilt from them and saved, before the
    // scale changes; then one row per data set and one per surface of the loop.
    const wxString script = write_script("script_name run\nresults_dir " + folder +
                                         " -1\nwrite_header BUF_FRAMES XSCALE OUTLINE_ZOOM\nopen " + folder +
                                         "/data\nfunc IMPORT_SURFACE sphere\nfunc SURFACE_ALL\n"
                                         "func SAVE_CURRENT_SURFACE _built ply\n"
                                         "param XSCALE 0.0125\nfunc ZOOM_3D up\nfunc SAVE_3D pic\n"
                                         "func SAVE_REVIEW pic\nfunc FILE_SAVEAS b\nwrite\nloop *\nwrite\nend\n");
    EXPECT_EQ(run_program(script), 0);
    EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(">>  Successfully completed script.\n"))
        << read_text(folder + "/qv_debug.txt");
    // The 3-D zoom fitted to each data set with its sphere, the images centred on the probe's path
    // as the stored calibration puts them, in the 3-D view of the default window on a 1280 x 1024
    // screen, 403 x 434 pixels (0.539982; the fit follows the view's width), after one notch up: / 0.95.
    wxString rows = "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES,RES_XSCALE,"
                    "RES_OUTLINE_ZOOM\n";
    for (int i = 1; i <= 3; ++i) {
        const wxString file = wxString::Format("%i,%s/data/P%02i/scan_b.qv,P%02i_run_", i, folder, i, i);
        rows += file + "(none),(none),40,0.012500,0.568402\n";
        rows += file + "sphere,sphere,40,0.012500,0.568402\n";
    }
    EXPECT_EQ(read_text(folder + "/log_run.txt").utf8_string(), rows.utf8_string());
    // Each surface rebuilt from the sphere's contours (a mesh of its own) encloses the sphere's volume.
    for (const char* set : {"P01", "P02", "P03"}) {
        const wxString data = folder + "/data/" + set;
        const mesh_measure sphere = measure_mesh(data + "/sphere.ply");
        const mesh_measure built = measure_mesh(data + "/sphere_built.ply");
        EXPECT_NEAR(sphere.volume, 4.0 / 3.0 * M_PI * std::pow(phantom_icosphere_radius_mm, 3), 0.005 * sphere.volume);
        EXPECT_GT(built.triangles, 0u) << set;
        EXPECT_NE(built.triangles, sphere.triangles) << set;
        EXPECT_NEAR(built.volume, sphere.volume, 0.02 * sphere.volume) << set;
    }
    // Six pictures, numbered through the run, each showing something at the views' normal size
    // in the main window of its default size: on a 1280 x 1024 screen each upper view is at
    // least 400 pixels wide, and the review picture keeps the images' 4:3 shape.
    for (int i = 0; i < 6; ++i) {
        const wxString picture = folder + wxString::Format("/pic%03i.png", i);
        EXPECT_GT(colours_in(picture), 1u) << picture;
        const wxSize size = picture_size(picture);
        EXPECT_GE(size.x, 400) << picture;
        EXPECT_GE(size.y, 300) << picture;
    }
    // The saved data files hold the changed scale and the sphere's cuts as the renamed object's
    // contours: frames 7 to 32 of the sweep (z 0.5 to 6.5 cm) cross the sphere (z 1.5 to 5.5 cm).
    for (const char* set : {"P01", "P02", "P03"}) {
        const wxString saved = read_text(folder + "/data/" + set + "/scan_b.qv");
        EXPECT_TRUE(saved.Contains("\nRES_XSCALE 0.012500\n")) << set;
        EXPECT_TRUE(read_text(folder + "/data/" + set + "/scan.qv").Contains("\nRES_XSCALE 0.020000\n")) << set;
        EXPECT_TRUE(saved.Contains(" sphere\nOBJECT 1 ")) << set;
        int sphere_cuts = 0;
        for (int frame = 0; frame < 40; ++frame)
            sphere_cuts += saved.Contains(wxString::Format("\nCONT 0 %i ", frame)) ? 1 : 0;
        EXPECT_EQ(sphere_cuts, 26) << set;
        EXPECT_TRUE(saved.Contains("\nCONT 0 7 ") && saved.Contains("\nCONT 0 32 ")) << set;
    }
}

// A batch reslice: each recording of a folder on the Reslice view page, its plane turned and a
// picture of the reslice saved, with nobody at the machine.
TEST_F(unattended_script_run, a_batch_reslice_saves_a_reslice_picture_of_each_recording)
{
    for (const char* name : {"data/P01/scan.qv", "data/P02/scan.qv", "data/P03/scan.qv"})
        make_phantom_with_sphere(name);
    const wxString script = write_script("script_name run\nresults_dir " + folder + " -1\nwrite_header CURRENT_VISUAL_PAGE\nopen " +
                                         folder + "/data\nparam CURRENT_VISUAL_PAGE 2\nfunc ROTATE_RESLICE left\n"
                                         "func SAVE_RESLICE slice\nwrite\n");
    EXPECT_EQ(run_program(script), 0);
    const wxString output = read_text(folder + "/qv_debug.txt");
    EXPECT_TRUE(output.Contains(">>  Successfully completed script.\n")) << output;
    wxString rows = "File number,Full file name,Results file name,Current surface,RES_CURRENT_VISUAL_PAGE\n";
    for (int i = 1; i <= 3; ++i)
        rows += wxString::Format("%i,%s/data/P%02i/scan.qv,P%02i_run_(none),(none),2\n", i, folder, i, i);
    EXPECT_EQ(read_text(folder + "/log_run.txt"), rows);
    // The reslice takes the lower area's size when the page is first shown.
    for (int i = 0; i < 3; ++i) {
        const wxString picture = folder + wxString::Format("/slice%03i.png", i);
        EXPECT_GT(colours_in(picture), 1u) << picture;
        const wxSize size = picture_size(picture);
        EXPECT_GE(size.x, 400) << picture;
        EXPECT_GE(size.y, 300) << picture;
    }
}

// A second FILE_OPEN in one body closes the first data set and opens the next, as File > Open
// does; a file that cannot be read names the reason in the script's output.
TEST_F(unattended_script_run, file_open_of_a_second_data_set_replaces_the_first)
{
    make_phantom("data/a.qv");
    make_phantom_with_sphere("data/b.qv");
    const wxString script = write_script("script_name run\nresults_dir " + folder +
                                         " -1\nwrite_header BUF_FRAMES\nfunc FILE_OPEN " + folder +
                                         "/data/a.qv\nwrite\nfunc FILE_OPEN " + folder + "/data/b.qv\nwrite\n");
    EXPECT_EQ(run_program(script), 0) << read_text(folder + "/qv_debug.txt");
    EXPECT_EQ(read_text(folder + "/log_run.txt"),
              "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES\n" + folder +
                  "/data/a.qv,data_run_(none),(none),10\n" + folder + "/data/b.qv,data_run_(none),(none),40\n");

    wxRemoveFile(folder + "/data/b.qvi");
    EXPECT_EQ(run_program(script), 1);
    const wxString output = read_text(folder + "/qv_debug.txt");
    EXPECT_TRUE(output.Contains(">> ERROR: FILE_OPEN could not read " + folder + "/data/b.qv: ")) << output;
}

// Every file under the folder with its size and time of writing.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files_under(const wxString& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.ToStdString()))
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

TEST_F(unattended_script_run, a_failing_or_missing_script_exits_1_in_time_and_changes_no_data_file)
{
    make_phantom("data/scan.qv");
    const auto data_before = files_under(folder + "/data");
    const struct {
        const char* what;
        wxString script;  // empty: the script file does not exist
        wxString line;    // in the saved output
    } cases[] = {
        {"malformed", "open " + folder + "/data\nFunc FILE_SAVE\n",
         ">> ERROR: In line 2 of Script. Command not recognised."},
        {"missing data folder", "open " + folder + "/none\nwrite\n",
         ">> ERROR: In line 1 of Script. Directory path doesn't exist." + folder + "/none"},
        {"missing data file", "func FILE_OPEN " + folder + "/data/none.qv\nfunc FILE_SAVE\n",
         ">> ERROR: Failed to open file." + folder + "/data/none.qv"},
        {"unsafe file name", "open " + folder + "/data\nfunc FILE_SAVEAS ../x\n",
         ">> ERROR: FILE_SAVEAS suffix '../x' cannot be part of a file name."},
        {"missing script", "", ""},
    };
    for (const auto& c : cases) {
        wxRemoveFile(folder + "/qv_debug.txt");
        const wxString script = c.script.empty() ? folder + "/none.txt" : write_script(c.script);
        EXPECT_EQ(run_program(script), 1) << c.what;
        if (c.line.empty())
            EXPECT_FALSE(wxFileName::FileExists(folder + "/qv_debug.txt")) << c.what;
        else
            EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(c.line)) << c.what << "\n"
                                                                             << read_text(folder + "/qv_debug.txt");
        EXPECT_EQ(files_under(folder + "/data"), data_before) << c.what;
    }
}

TEST_F(unattended_script_run, a_full_disk_fails_the_save_and_the_settings_and_exits_1_without_a_dialog)
{
    make_phantom("data/scan.qv");
    const auto data_before = files_under(folder + "/data");
    const wxString script = write_script("open " + folder + "/data\nfunc FILE_SAVEAS b\n");
    std::string errors;
    // Room for small files only: the data set and the settings file do not fit.
    EXPECT_EQ(run_program_on_full_disk(script, 1024, errors), 1) << "(-1: the program hung)\n" << errors;
    EXPECT_NE(errors.find("The settings could not be written to quorvane.ini."), std::string::npos) << errors;
    EXPECT_EQ(files_under(folder + "/data"), data_before) << "the failed save left files behind";
}

// quorvane.ini files on which the toolkit showed a warning box that an unattended run waited on
// for ever: each run ends on its own with the script's status, its stderr names the line and
// what became of it, and the file holds such a line no more. The time of each run is printed.
TEST_F(unattended_script_run, a_settings_file_the_toolkit_would_warn_of_never_stops_a_run)
{
    const struct {
        const char* what;
        const char* ini;
        const char* told;
    } cases[] = {
        {"a key given twice", "RES_THICKNESS_LINE=1.5\nRES_THICKNESS_LINE=1.5\n",
         "line 1 \"RES_THICKNESS_LINE=1.5\": set again on line 2, whose value is used; left out"},
        {"\"..\" above the top", "[a/../..]\nRES_THICKNESS_LINE=1.5\n",
         "line 1 \"[a/../..]\": \"..\" above the top group; now \"[/]\""},
        {"a group name ending in a backslash", "[abc\\]\nRES_THICKNESS_LINE=1.5\n",
         "line 1 \"[abc\\]\": a group name without its closing \"]\"; left out"},
    };
    const wxString script = write_script("script_name run\nparam XSCALE 0.0125\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wxFFile(folder + "/quorvane.ini", "wb").Write(wxString(c.ini));
        std::string errors;
        double seconds = 0;
        EXPECT_EQ(run_program_keeping_errors(script, errors, seconds), 0) << "(-1: the program hung)\n" << errors;
        std::printf("%s: the run ended after %.1f s\n", c.what, seconds);
        EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
        EXPECT_TRUE(read_text(folder + "/qv_debug.txt").Contains(">>  Successfully completed script.\n"));
        const wxString ini = read_text(folder + "/quorvane.ini");
        EXPECT_TRUE(ini.Contains("RES_THICKNESS_LINE=1.5\n")) << ini;
        EXPECT_EQ(ini.find("RES_THICKNESS_LINE"), ini.rfind("RES_THICKNESS_LINE")) << ini;
        EXPECT_FALSE(ini.Contains("[a/") || ini.Contains("[abc")) << ini;
    }
}

// Random settings files (a case a seed: each is a run of the real program, and eight in one
// case took 200 s on a busy machine) through the real program: each run ends on its own with its
// status; what the settings loading says is on stderr, never in a box. The thousand-file table
// runs through the same loading in-process (the record's settings tests).
class random_settings_file : public unattended_script_run, public ::testing::WithParamInterface<unsigned> {};

TEST_P(random_settings_file, never_stops_a_run)
{
    const wxString script = write_script("script_name run\nparam XSCALE 0.0125\n");
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string bytes = random_settings_bytes(random);
    wxFFile(folder + "/quorvane.ini", "wb").Write(bytes.data(), bytes.size());
    std::string errors;
    double seconds = 0;
    EXPECT_EQ(run_program_keeping_errors(script, errors, seconds), 0) << "(-1: the program hung)\n" << errors;
    std::printf("seed %u: the run ended after %.1f s\n", seed, seconds);
}

INSTANTIATE_TEST_SUITE_P(seeds, random_settings_file, ::testing::Range(1u, 9u));

// A script that leaves a data set with changes unsaved: the run asks nothing, and its stderr
// names the data file and what it did not save; the file stays as it was.
TEST_F(unattended_script_run, unsaved_changes_are_named_in_the_log_and_nothing_is_asked)
{
    make_phantom("data/scan.qv");
    const auto data_before = files_under(folder + "/data");
    const wxString script = write_script("func FILE_OPEN " + folder + "/data/scan.qv\nparam XSCALE 0.0125\n");
    std::string errors;
    double seconds = 0;
    EXPECT_EQ(run_program_keeping_errors(script, errors, seconds), 0) << "(-1: the program hung)\n" << errors;
    EXPECT_NE(errors.find("Closing without saving the changes of " + (folder + "/data/scan.qv").utf8_string() +
                          " for:\n - Calibration parameters"),
              std::string::npos)
        << errors;
    EXPECT_EQ(files_under(folder + "/data"), data_before);
}

// A script that closes or replaces a data set it changed, with nobody to ask: the changes go to a
// new pair beside the data file, whose reader opens them, the log names it, and the data sets on
// disk stay as they were.
TEST_F(unattended_script_run, a_data_set_closed_with_unsaved_changes_is_kept_in_a_new_pair)
{
    make_phantom("data/a.qv");
    make_phantom("data/b.qv");
    const wxString pair = folder + "/data/a_unsaved_1.qv";
    for (const wxString& closing : {wxString("func FILE_CLOSE\n"), "func FILE_OPEN " + folder + "/data/b.qv\n"}) {
        SCOPED_TRACE(closing);
        wxRemoveFile(pair);
        wxRemoveFile(pair + "i");
        const auto data_before = files_under(folder + "/data");
        const wxString script =
            write_script("func FILE_OPEN " + folder + "/data/a.qv\nparam XSCALE 0.0125\n" + closing + "func FILE_CLOSE\n");
        std::string errors;
        double seconds = 0;
        EXPECT_EQ(run_program_keeping_errors(script, errors, seconds), 0) << "(-1: the program hung)\n" << errors;
        EXPECT_NE(errors.find("closed the data set in an unattended run, so the unsaved changes for:\n - Calibration "
                              "parameters\nwere saved as " + pair.utf8_string()),
                  std::string::npos)
            << errors;
        wxString kept;
        EXPECT_TRUE(wxFFile(pair).ReadAll(&kept));
        EXPECT_TRUE(kept.Contains("RES_XSCALE 0.012500\n")) << kept;
        EXPECT_EQ(std::filesystem::file_size((pair + "i").ToStdString()),
                  std::filesystem::file_size((folder + "/data/a.qvi").ToStdString()));
        auto data_after = files_under(folder + "/data");
        data_after.erase((pair).ToStdString());
        data_after.erase((pair + "i").ToStdString());
        EXPECT_EQ(data_after, data_before);
    }
}

}  // namespace
