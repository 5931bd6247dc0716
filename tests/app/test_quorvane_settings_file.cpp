// The real program started with a quorvane.ini the toolkit would warn of (a key given twice, a
// group name ending in a backslash): the user gets one warning of the program's own, which
// names the lines (its words are checked by the settings tests), and no box of the toolkit's
// after it; the settings file holds those lines no more.
#include "running_program.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using qv_test::request_close;
using qv_test::wait_for_exit;
using qv_test::wait_for_window;

class program_with_a_broken_settings_file : public qv_test::running_program {
protected:
    std::vector<std::string> extra_arguments() override
    {
        wxFFile(settings_file(), "w").Write("RES_THICKNESS_LINE=1.5\nRES_THICKNESS_LINE=2.5\n[abc\\]\nRES_SEE_MARK=1\n");
        return {};
    }
    // The warning comes before the About box: it is answered as a user would.
    void before_the_about_box() override
    {
        const unsigned long warning = wait_for_window("^Quorvane Warning$", 30s);
        ASSERT_NE(warning, 0u) << "no warning of the broken settings file";
        press_return_on(warning);
    }

    wxString settings_file() const { return wxFileName(folder, "quorvane.ini").GetFullPath(); }
};

TEST_F(program_with_a_broken_settings_file, warns_once_in_its_own_words_and_mends_the_file)
{
    EXPECT_EQ(wait_for_window("^Quorvane (Error|Warning)$", 3s), 0u) << "a second box came";
    request_close(main_window);
    EXPECT_EQ(wait_for_exit(child, 30s), 0) << program_errors();
    child = 0;
    wxString ini;
    wxFFile(settings_file(), "r").ReadAll(&ini);
    EXPECT_TRUE(ini.Contains("RES_THICKNESS_LINE=2.5\n")) << ini;
    EXPECT_FALSE(ini.Contains("RES_THICKNESS_LINE=1.5")) << ini;
    EXPECT_FALSE(ini.Contains("[abc")) << ini;
}

} // namespace
