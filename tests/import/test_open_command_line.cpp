// The real program opens a volume named on its command line through the import: a NIfTI file
// of float values with fractions, written by nibabel, is read with the notice of the step its
// values are held to, which the running program shows as a warning (the data-file reader would
// have shown an error; the command line used to leave such a file unopened, saying nothing).
// The program then closes cleanly.
#include "../app/running_program.h"
#include "../files/special_files.h"

#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

using namespace std::chrono_literals;

class volume_on_the_command_line : public qv_test::running_program {
protected:
    std::vector<std::string> extra_arguments() override
    {
        const std::string file = wxFileName(folder, "fractions.nii.gz").GetFullPath().utf8_string();
        const std::string command = "/usr/bin/python3 -c \"import numpy as np, nibabel as nib\n"
                                    "v = np.arange(60, dtype=np.float32).reshape((5, 4, 3)) * 1.25 + 0.1\n"
                                    "nib.save(nib.Nifti1Image(v, np.diag([0.5, 0.5, 2, 1])), '" + file + "')\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << "nibabel wrote the file (python3-nibabel, tools/install-deps)";
        return {file};
    }
};

TEST_F(volume_on_the_command_line, is_read_by_the_import_and_its_notice_shown)
{
    EXPECT_NE(qv_test::wait_for_window("^Quorvane Warning$", 10s), 0u)
        << "no notice of the steps the values are held to: " << program_errors();
    EXPECT_EQ(qv_test::find_window("^Quorvane Error$"), 0u) << "the data-file reader was given the volume";
    if (const unsigned long notice = qv_test::find_window("^Quorvane Warning$"))
        press_return_on(notice);
    qv_test::request_close(main_window);
    EXPECT_EQ(qv_test::wait_for_exit(child, 30s), 0);
    child = 0;
}

// A file that is no file to read, named on the command line under a name the program reads:
// the program comes up, shows an error (which names the file: the import's tests read its
// words) and closes cleanly. Each kind is tried under two names, every name at least once.
const char* const command_line_names[] = {"scan.nii", "scan.mha", "scan.nrrd", "scan.img",  "scan.dcm",  "scan.dat",
                                          "scan.qv",  "scan.qvt", "scan.nhdr", "scan.hdr", "scan.nii.gz", "scan.png",
                                          "scan.vol", "scan.tif"};

class special_file_on_the_command_line : public qv_test::running_program,
                                         public ::testing::WithParamInterface<std::size_t> {
protected:
    std::vector<std::string> extra_arguments() override
    {
        const qv_test::special_file& s = qv_test::special_files()[GetParam() % qv_test::special_files().size()];
        const std::string name = wxFileName(folder, command_line_names[GetParam() % std::size(command_line_names)])
                                     .GetFullPath()
                                     .utf8_string();
        EXPECT_TRUE(qv_test::make_special_file(s.what, name)) << s.what << " " << name;
        std::printf("%s named %s\n", s.what, name.c_str());
        return {name};
    }
};

TEST_P(special_file_on_the_command_line, is_refused_with_an_error_and_the_program_closes_cleanly)
{
    const unsigned long error = qv_test::wait_for_window("^Quorvane Error$", 30s);
    EXPECT_NE(error, 0u) << "no error shown: " << program_errors();
    if (error)
        press_return_on(error);
    EXPECT_TRUE(qv_test::wait_for_no_window("^Quorvane Error$", 10s));
    qv_test::request_close(main_window);
    EXPECT_EQ(qv_test::wait_for_exit(child, 30s), 0);
    child = 0;
}

INSTANTIATE_TEST_SUITE_P(kinds_and_names, special_file_on_the_command_line,
                         ::testing::Range(std::size_t(0), std::size(command_line_names)));

} // namespace
