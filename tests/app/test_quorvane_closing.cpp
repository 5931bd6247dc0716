// The real program with a data set changed and not saved (a script run with "-s" opened it and
// changed its scale): the window's close box asks, Escape keeps the program open and Enter
// saves; SIGTERM, how the end of the desktop session reaches a program here, keeps the changes
// in a new file pair beside the data set and ends the program.
#include "running_program.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using qv_test::find_window;
using qv_test::request_close;
using qv_test::wait_for_exit;
using qv_test::wait_for_window;

std::string file_text(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class program_with_unsaved_changes : public qv_test::running_program {
protected:
    std::vector<std::string> extra_arguments() override
    {
        const std::string command = std::string(QV_MAKE_PHANTOM) + " --frames 7 --size 64x48 '" +
                                    phantom().utf8_string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the generator failed";
        original = file_text(phantom());
        const wxString script = wxFileName(folder, "run.txt").GetFullPath();
        wxFFile(script, "w").Write("func FILE_OPEN " + phantom() + "\nparam XSCALE 0.0125\n");
        return {"-s", script.utf8_string()};
    }

    wxString phantom() const { return wxFileName(folder, "phantom.qv").GetFullPath(); }

    // The close box's question, or 0 when none came. The script runs after the start-up
    // progress box has gone, and has run once its output is written: a close before it would
    // find nothing unsaved.
    unsigned long close_and_wait_for_the_question()
    {
        const wxString output = wxFileName(folder, "qv_debug.txt").GetFullPath();
        for (auto end = std::chrono::steady_clock::now() + 30s;
             !wxFileName::FileExists(output) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(wxFileName::FileExists(output)) << "the script did not run";
        request_close(main_window);
        return wait_for_window("^Unsaved changes$", 20s);
    }

    std::string original;
};

TEST_F(program_with_unsaved_changes, escape_keeps_it_open_and_the_session_end_keeps_the_changes)
{
    const unsigned long question = close_and_wait_for_the_question();
    ASSERT_NE(question, 0u) << program_errors();
    press_key_on(question, "Escape");
    for (auto end = std::chrono::steady_clock::now() + 10s;
         find_window("^Unsaved changes$") != 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(find_window("^Unsaved changes$"), 0u);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the program ended after Cancel";

    ::kill(child, SIGTERM);
    EXPECT_EQ(wait_for_exit(child, 60s), 0) << program_errors();
    child = 0;
    const wxString copy = wxFileName(folder, "phantom_unsaved_1.qv").GetFullPath();
    EXPECT_NE(file_text(copy).find("RES_XSCALE 0.012500\n"), std::string::npos) << program_errors();
    EXPECT_EQ(file_text(copy + "i").size(), 7u * 64u * 48u);
    EXPECT_EQ(file_text(phantom()), original);
    EXPECT_NE(program_errors().find("were saved as " + copy.utf8_string()), std::string::npos) << program_errors();
}

TEST_F(program_with_unsaved_changes, enter_saves_and_ends_the_program)
{
    const unsigned long question = close_and_wait_for_the_question();
    ASSERT_NE(question, 0u) << program_errors();
    press_return_on(question);
    EXPECT_EQ(wait_for_exit(child, 60s), 0) << program_errors();
    child = 0;
    EXPECT_NE(file_text(phantom()).find("RES_XSCALE 0.012500\n"), std::string::npos);
    EXPECT_FALSE(wxFileName::FileExists(wxFileName(folder, "phantom_unsaved_1.qv").GetFullPath()));
}

} // namespace
