// File > Open directory as a new user does it, under a display: the series choice and the sort
// question answered through the toolkit's modal-dialog hook; the frames loaded, their display
// images those of the window, shown so by the review view and again after a save and reopen.
#include "app/gl_attributes.h"
#include "files/data_set_io.h"
#include "files/gui/file_menu_commands.h"
#include "files/gui/file_menu_host.h"
#include "files/save_as_plan.h"
#include "import/dicom_display.h"
#include "import/dicom_import_services.h"
#include "import/gui/toolkit_import_ui.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/support/gui_test_support.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/choicdlg.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <GL/gl.h>

namespace {

// Answers the series dialog without showing it: the hook calls OnInvoked() in place of the modal
// loop, and what that returns is what ShowModal() gives the program.
class expect_series_choice : public wxExpectModalBase<wxSingleChoiceDialog, expect_series_choice> {
public:
    explicit expect_series_choice(int choice) : choice_(choice) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        // The hook matches dialogs by type alone, so the title tells this question from another
        // single choice. EXPECT lets the dialog be answered even when the title is wrong.
        EXPECT_EQ(dialog->GetTitle(), "Load data series");
        // Set before the return, since the program asks the dialog for its selection once
        // ShowModal() has come back with OK.
        dialog->SetSelection(choice_);
        return wxID_OK;
    }

private:
    int choice_;
};

// The main window as the File menu's commands see it.
class window_host final : public file_menu_host {
public:
    explicit window_host(wxWindow* window) : window_(window) {}
    wxWindow* dialog_parent() override { return window_; }
    void stop_record_and_live() override {}
    // Keeps the text in place of a status bar, for the test to compare.
    void show_data_file(const wxString& path) override { status = path; }
    void show_frame_count(long) override {}
    // Hands out a reference, so a command that changes the number changes the member.
    int& default_file_number() override { return file_number; }
    void before_template_save() override {}
    // The tests save what they change before they close or reopen: nothing is left to ask about.
    bool unsaved_changes_settled() override { return true; }

    wxString status;
    int file_number = 1;

private:
    // Borrowed from the fixture, which destroys the window in TearDown(), after the test's host is
    // gone.
    wxWindow* window_;
};

// Installs the real toolkit dialogs and import services for the length of a test. Both are
// registered as plain pointers to members of this fixture, so they must be withdrawn before it
// ends.
class open_directory_gui : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        // Made with new and never deleted here: a top-level window goes through Destroy().
        frame = new wxFrame(nullptr, wxID_ANY, "Open directory test");
        frame->Show();
        dialogs = std::make_unique<toolkit_import_ui>(frame);
        install_import_ui(dialogs.get());
        install_dicom_import(&services);
        res->ascii_filename->write(wxFileName(path("quorvane_data_1.qv")));
    }
    void TearDown() override
    {
        // Withdrawn first, while the window and the objects behind the pointers still exist; the
        // base fixture is taken down last, the reverse of SetUp().
        install_dicom_import(nullptr);
        install_import_ui(nullptr);
        frame->Destroy();
        // Destroy() only schedules a top-level window for deletion. The idle pass carries it out,
        // so no window is left over for the next test.
        wxTheApp->ProcessIdle();
        dicom_import_test::TearDown();
    }

    // A CT slice of 32 x 24: a bright disc on air, at height z.
    static dicom_builder ct_slice(const char* uid, double z, int step)
    {
        dicom_builder b;
        b.text(0x0008, 0x0060, "CS", "CT").text(0x0020, 0x000E, "UI", uid);
        // Rows along x and columns along y make an axial slice, so z alone sets the order of the
        // slices.
        b.text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(z)).text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
        b.text(0x0028, 0x0030, "DS", "0.7\\0.7").text(0x0028, 0x1050, "DS", "40").text(0x0028, 0x1051, "DS", "400");
        // A stored 24 is -1000 after the intercept, below the window of 40 / 400 (-160 to 240).
        // The disc's samples run from 909 to 983, or -115 to -41, inside the window, so air and
        // disc differ on the screen. The size is given as rows, then columns.
        b.text(0x0028, 0x1052, "DS", "-1024").text(0x0028, 0x1053, "DS", "1").image(24, 32, 16);
        std::vector<std::uint16_t> samples(24 * 32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = x - 16, dy = y - 12;
                // The disc spans x = 9 to 23, so a slice's samples differ by at most 14 while
                // slices are 20 apart: a sample tells both its slice and its column. A swapped
                // frame or a mirrored row therefore shows.
                samples[std::size_t(y) * 32 + x] = std::uint16_t(dx * dx + dy * dy < 64 ? 900 + 20 * step + x : 24);
            }
        return std::move(b.pixels16(samples));
    }

    // Four slices named against their heights, and a second, smaller series beside them.
    void write_study()
    {
        wxMkdir(path("study"));
        // By height the files come in the order ct3 (0), ct2 (10), ct0 (20), ct1 (30), which
        // differs from their order by name. A load that skipped the sort would fail.
        const double heights[] = {20, 30, 10, 0};
        for (int i = 0; i < 4; ++i)
            ct_slice("1.2.840.1", heights[i], i).save(path(wxString::Format("study/ct%d.dcm", i)).utf8_string());
        // Its own series UID sets it apart, which makes the program ask for a series. Mixed in
        // with the CT slices, it would make five frames.
        dicom_builder other;
        other.text(0x0020, 0x000E, "UI", "1.2.840.2").image(2, 2, 16).pixels16({1, 2, 3, 4});
        other.save(path("study/zz_scout.dcm").utf8_string());
    }

    wxFrame* frame = nullptr;
    std::unique_ptr<toolkit_import_ui> dialogs;
    dicom_import_services services;
};

TEST_F(open_directory_gui, a_ct_series_is_chosen_loaded_sorted_and_shown_through_the_window)
{
    write_study();

    window_host host(frame);
    // The expectations are met in this order: folder, series, sort. A dialog that is missing or
    // comes unexpectedly fails the test instead of waiting for a user.
    wxTEST_DIALOG(file_open_dir(host), expect_dir_dialog(path("study")), expect_series_choice(0),
                  expect_message("Sort DICOM frames", wxID_YES));

    ASSERT_EQ(res->buf_frames->current_value(), 4);
    EXPECT_EQ(host.status, res->ascii_filename->current_value().GetFullPath()) << "the status bar names the data set";
    ASSERT_EQ(frame_buffer->images.size(), 4u);
    // Sorted from the lowest slice up: files 3, 2, 0, 1.
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{3, 2, 0, 1}));
    const int steps[] = {3, 2, 0, 1};
    // Index 12 * 32 + 16 is the disc's centre. The four frames must have 976, 956, 916 and 936
    // there, from files 3, 2, 0 and 1.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(frame_buffer->images[std::size_t(k)].data16()[12 * 32 + 16], 900 + 20 * steps[k] + 16) << k;
    EXPECT_EQ(res->dicom_win_centre->current_value(), 40);
    // The file gives 0.7 mm between pixels and the program keeps centimetres.
    EXPECT_DOUBLE_EQ(res->xscale->current_value(), 0.07);

    // Each frame's display image is the conversion of its samples through the window.
    const std::uint8_t* shown = frame_buffer->images[0].image();
    ASSERT_NE(shown, nullptr);
    std::unique_ptr<std::uint8_t[]> expected;
    std::int32_t size = 0, stamp = -1;
    dicom_utility::dicom_to_display(frame_buffer->images[0].data16(), expected, size, stamp);
    // Checked before the comparison below, which reads this many bytes from both images.
    ASSERT_EQ(size, 24 * 32);
    EXPECT_TRUE(std::equal(shown, shown + size, expected.get()));
    EXPECT_EQ(shown[0], 1);  // padded air

    wxImage picture(32, 24);
    for (int i = 0; i < 24 * 32; ++i)
        picture.SetRGB(i % 32, i / 32, shown[i], shown[i], shown[i]);
    // wxImage cannot write PNG until a handler is registered, and it takes ownership of the
    // handler.
    wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(picture.SaveFile("open_directory_first_frame.png", wxBITMAP_TYPE_PNG));
}

// The loaded series in the review view, as the user sees it after Open directory.
class dicom_review_gui : public open_directory_gui {
protected:
    void SetUp() override
    {
        open_directory_gui::SetUp();
        // The attributes and the colour map are globals that the canvas and its drawing use, so
        // they are made before show_review() creates a canvas.
        gl_attributes = make_gl_attributes();
        global_cmap = new globcmap_t;
        res->lock_zoom->write(true);
    }
    void TearDown() override
    {
        // Null when a test ended before show_review(). The canvas is a child and goes with its
        // window.
        if (review_window)
            review_window->Destroy();
        // Lets the window's deletion finish while the colour map and attributes still exist; they
        // are freed only afterwards.
        qv_test::flush_events();
        delete global_cmap;
        global_cmap = nullptr;
        delete[] gl_attributes;
        gl_attributes = nullptr;
        open_directory_gui::TearDown();
    }

    void show_review()
    {
        review_window = new wxFrame(nullptr, wxID_ANY, "review", wxDefaultPosition, wxDefaultSize);
        canvas = new review_canvas(review_window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxHSCROLL | wxVSCROLL | wxWANTS_CHARS, "review_canvas");
        // Larger than the 32 x 24 image, so all of it is in view at a zoom of 1.
        review_window->SetClientSize(160, 120);
        review_window->Show();
        ASSERT_TRUE(qv_test::wait_until_shown(canvas));
        qv_test::flush_events();
    }

    // Draws frame `index` and reads the back buffer before any swap, bottom row first.
    std::vector<std::uint8_t> draw(long index)
    {
        res->buf_current_frame->write(index);
        // A write is only pending until this call; without it the canvas would draw the frame
        // chosen before.
        base_res_t::make_pending_writes_happen();
        canvas->render();
        const view_frame& state = canvas->state().frame;
        std::vector<std::uint8_t> rgb(std::size_t(state.client_width) * state.client_height * 3);
        glReadBuffer(GL_BACK);
        // The default alignment of 4 pads rows whose length is no multiple of it: 158 pixels are
        // 474 bytes and would take 476, shifting later rows and running past the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, state.client_width, state.client_height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    wxFrame* review_window = nullptr;
    review_canvas* canvas = nullptr;
};

TEST_F(dicom_review_gui, the_view_shows_the_window_conversion_and_a_reopened_set_shows_the_same)
{
    write_study();
    // The view is open before the data are loaded, so it must follow the load.
    show_review();
    window_host host(frame);
    wxTEST_DIALOG(file_open_dir(host), expect_dir_dialog(path("study")), expect_series_choice(0),
                  expect_message("Sort DICOM frames", wxID_YES));
    ASSERT_EQ(res->buf_frames->current_value(), 4);
    // Drawing once brings the view's state up to date for the two checks below. The probes need a
    // zoom of 1, at which an image pixel is one pixel of the view.
    canvas->render();
    ASSERT_EQ(canvas->state().frame.image_width, 32);
    ASSERT_EQ(canvas->state().frame.zoom_x, 1.0);

    // Air, the disc's edge and centre, and the far corner: the view shows the window conversion's
    // bytes through the colour map, as the resampler makes them.
    const int probes[][2] = {{0, 0}, {9, 12}, {16, 12}, {22, 10}, {31, 23}};
    const view_frame& view = canvas->state().frame;
    std::vector<std::vector<std::uint8_t>> shown;
    for (long k = 0; k < 4; ++k) {
        const std::vector<std::uint8_t> got = draw(k);
        // The image lies at the top of the view while the rows read back count from the bottom. In
        // a view 120 high, an image of 24 rows starts at row 96.
        const int bottom = view.client_height - view.zoomed_height;
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int32_t size = 0, stamp = -1;
        dicom_utility::dicom_to_display(frame_buffer->images[std::size_t(k)].data16(), bytes, size, stamp);
        ASSERT_EQ(size, 32 * 24);
        std::vector<std::uint8_t> want(std::size_t(view.viewport_width) * view.viewport_height * 3);
        // The same resampler as the view's, given the view's own origin and zoom. The negative
        // vertical zoom makes the rows run bottom first, like those read back.
        global_cmap->zoom_image_rgba(bytes.get(), 32, 24, want.data(), view.viewport_width, view.viewport_height,
                                     canvas->state().origin_x, canvas->state().origin_y, float(view.zoom_x),
                                     float(-view.zoom_y), review_state::holes_mode(), false, 1.0, nullptr);
        for (const auto& p : probes) {
            // Turns a row counted from the top into one counted from the bottom: of 24 rows, row
            // 12 becomes 11 and row 0 becomes 23.
            const int row = view.zoomed_height - 1 - p[1];
            // The two buffers differ in width: the view's rows span its client area and start
            // below the image, while the expected rows span the viewport alone.
            const std::size_t i = (std::size_t(bottom + row) * view.client_width + p[0]) * 3;
            const std::size_t w = (std::size_t(row) * view.viewport_width + p[0]) * 3;
            EXPECT_EQ((std::array<int, 3>{got[i], got[i + 1], got[i + 2]}),
                      (std::array<int, 3>{want[w], want[w + 1], want[w + 2]}))
                << "frame " << k << " at (" << p[0] << ", " << p[1] << ")";
        }
        // Flat air shows the colour map's entry for its byte itself.
        EXPECT_EQ(got[(std::size_t(view.client_height) - 1) * view.client_width * 3], global_cmap->red_byte(bytes[0]));
        shown.push_back(got);
    }

    wxImage picture(view.client_width, view.client_height);
    for (int y = 0; y < view.client_height; ++y)
        for (int x = 0; x < view.client_width; ++x) {
            // Rows are taken from the last to the first, since wxImage counts from the top.
            const std::size_t i = (std::size_t(view.client_height - 1 - y) * view.client_width + x) * 3;
            picture.SetRGB(x, y, shown[0][i], shown[0][i + 1], shown[0][i + 2]);
        }
    wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(picture.SaveFile("dicom_review_view.png", wxBITMAP_TYPE_PNG));

    // Saved, closed and reopened: the same frames in the same order, drawn the same.
    std::vector<std::vector<std::uint16_t>> samples;
    // Copies the samples themselves, because clear_data() discards the images that the pointers
    // lead into.
    for (const auto& image : frame_buffer->images)
        samples.emplace_back(image.data16(), image.data16() + 32 * 24);
    ASSERT_TRUE(save_data_set_as(plan_save_as(data_kind::dicom, 0, path("ct.qv"))));
    // Emptied first, so the frames compared below can only come from the saved file.
    clear_data();
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(try_read_quorvane_file(path("ct.qv")));
    ASSERT_EQ(frame_buffer->images.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint16_t* again = frame_buffer->images[k].data16();
        EXPECT_TRUE(std::equal(samples[k].begin(), samples[k].end(), again)) << "frame " << k;
        // Compared inside EXPECT_TRUE, so that a difference names the frame without printing two
        // whole buffers.
        EXPECT_TRUE(draw(long(k)) == shown[k]) << "frame " << k;
    }
}

} // namespace
