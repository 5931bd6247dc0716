// The real program opens a volume named on its command line through the import: a NIfTI file
// of float values with fractions, written by nibabel, is read with the notice of the step its
// values are held to, which the running program shows as a warning (the data-file reader would
// have shown an error; the command line used to leave such a file unopened, saying nothing).
// The program then closes cleanly.
#include "../app/running_program.h"

#include <wx/filename.h>

#include <cstdlib>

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

} // namespace
