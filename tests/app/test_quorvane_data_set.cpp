// The real program opens a data set named on its command line: a synthetic recording made by
// the generator. An intact recording is read without a complaint; one whose image file lacks
// frames is refused with the reader's error, which shows that the frames themselves are read.
// Either way the program then closes cleanly.
#include "running_program.h"

#include <wx/filename.h>

#include <cstdlib>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qv_test::find_window;
using qv_test::wait_for_no_window;
using qv_test::request_close;
using qv_test::wait_for_exit;
using qv_test::wait_for_window;

struct recording_case {
    const char* name;
    bool image_file_cut_short;
};

void PrintTo(const recording_case& recording, std::ostream* out)
{
    *out << recording.name;
}

const recording_case recording_cases[] = {
    {"intact", false},
    {"image_file_cut_short", true},
};

class program_with_recording : public qv_test::running_program,
                               public ::testing::WithParamInterface<recording_case> {
protected:
    std::vector<std::string> extra_arguments() override
    {
        const std::string data_file = wxFileName(folder, "phantom.qv").GetFullPath().utf8_string();
        const std::string command = std::string(QV_MAKE_PHANTOM) + " --frames 7 --size 64x48 '" + data_file +
                                    "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the generator failed";
        if (GetParam().image_file_cut_short)
            cut_to_half(data_file + "i");
        return {data_file};
    }

    static void cut_to_half(const std::string& path)
    {
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        ASSERT_EQ(truncate(path.c_str(), status.st_size / 2), 0);
    }
};

const char* const complaint_box = "^Quorvane (Error|Warning)$";

// The program reads the file named on its command line before its start-up box goes, and shows
// the reader's complaint when it is next idle: it comes in the time the machine takes.
TEST_P(program_with_recording, is_read_or_refused_and_the_program_closes_with_exit_code_0)
{
    if (GetParam().image_file_cut_short) {
        const unsigned long complaint = wait_for_window(complaint_box, 60s);
        ASSERT_NE(complaint, 0u) << "frames missing from the image file went unnoticed";
        press_return_on(complaint);
        EXPECT_TRUE(wait_for_no_window(complaint_box, 30s)) << "the complaint stayed after Enter";
    }
    // Up to its end, the program shows no complaint of an intact recording (a complaint waiting
    // for its answer would keep it from ending).
    bool complained = false;
    request_close(main_window);
    EXPECT_EQ(wait_for_exit(child, 30s, [&] { complained = complained || find_window(complaint_box) != 0; }), 0);
    child = 0;
    EXPECT_FALSE(complained) << "the recording was not read";
}

INSTANTIATE_TEST_SUITE_P(recordings, program_with_recording, ::testing::ValuesIn(recording_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
