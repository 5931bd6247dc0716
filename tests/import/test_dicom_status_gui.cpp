// What the DICOM import took on trust, on the running program's status line: File > Open of
// an ultrasound image that gives no pixel size, and the reopen of a data set whose scales are
// not its DICOM files' (as data sets saved when Pixel Spacing was read the wrong way round).
#include "tests/app/program_window_test.h"
#include "tests/support/gui_test_support.h"

#include "files/save_as_plan.h"
#include "tests/import/dicom_builder.h"

#include <wx/statusbr.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class dicom_status_gui : public program_window_test {
protected:
    dicom_status_gui() : program_window_test("qv_dicom_status", true) {}

    wxString in_folder(const wxString& name) const { return wxFileName(folder, name).GetFullPath(); }

    // File > Close, then File > Open of `file`: Open is offered only with no data set loaded.
    void open(const wxString& file, int filter)
    {
        wxCommandEvent close(wxEVT_MENU, ID_FILE_CLOSE);
        frame->ProcessWindowEvent(close);
        wxCommandEvent event(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(event), expect_file_dialog(file, filter));
        qv_test::flush_events();
    }

    wxString status_line() const { return frame->GetStatusBar()->GetStatusText(1); }
};

dicom_builder ultrasound_image(const char* pixel_spacing)
{
    dicom_builder b;
    b.text(0x0008, 0x0060, "CS", "US").text(0x0020, 0x000E, "UI", "6.6.6");
    if (pixel_spacing)
        b.text(0x0028, 0x0030, "DS", pixel_spacing);
    return std::move(b.image(4, 6, 8).pixels8(std::vector<std::uint8_t>(24, 90)));
}

TEST_F(dicom_status_gui, an_assumed_pixel_size_and_a_scale_taken_from_the_files_are_said_on_the_status_line)
{
    ultrasound_image(nullptr).save(in_folder("nosize.dcm").utf8_string());
    open(in_folder("nosize.dcm"), 2);
    ASSERT_EQ(res->buf_frames->read(), 1);
    EXPECT_EQ(status_line(), "No pixel size in nosize.dcm: 0.1 mm x 0.1 mm assumed");

    // The oblong image opened and saved, its data file's scales swapped as the old reading
    // wrote them, then opened.
    ultrasound_image("0.8\\0.5").save(in_folder("oblong.dcm").utf8_string());
    open(in_folder("oblong.dcm"), 2);
    ASSERT_TRUE(save_data_set_as(plan_save_as(data_kind::dicom, 0, in_folder("oblong.qv"))));
    std::string text;
    {
        std::ifstream in(in_folder("oblong.qv").utf8_string());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const auto& [from, to] : {std::pair{"RES_XSCALE 0.050000", "RES_XSCALE 0.080000"},
                                   std::pair{"RES_YSCALE 0.080000", "RES_YSCALE 0.050000"}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::strlen(from), to);
    }
    std::ofstream(in_folder("oblong.qv").utf8_string()) << text;
    open(in_folder("oblong.qv"), 0);
    ASSERT_EQ(res->buf_frames->read(), 1);
    EXPECT_DOUBLE_EQ(res->xscale->read(), 0.05);
    EXPECT_DOUBLE_EQ(res->yscale->read(), 0.08);
    EXPECT_EQ(status_line(), "Pixel size taken from the DICOM files: 0.5 x 0.8 mm");
}

} // namespace
