/*
 * Drives DICOM loading from start to finish against small files that each test writes into its own
 * folder, then checks the frames, the per-frame tables, the log and the dialogs. A scripted user
 * interface stands in for the dialogs: a test sets its answers before the load and reads
 * afterwards what was asked. The first fixture calls the loader directly, so most of its checks
 * read pending values. The fixtures built on it install the import services and go through
 * opening, saving and reopening, where values are current once pending writes have been carried
 * out. Poses and scales are held in cm while the files give mm, so a slice at 20 mm is expected at
 * 2.0.
 */
#include "files/data_set_io.h"
#include "files/export_rollback.h"
#include "files/frame_export.h"
#include "files/frame_selection.h"
#include "files/save_as_plan.h"
#include "import/dicom_frame_order.h"
#include "import/dicom_import_services.h"
#include "import/dicom_series_loading.h"
#include "import/import_ui.h"
#include "tests/files/data_set_state.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/volume_writers.h"

#include "resources/mtx.h"

#include <wx/filefn.h>
#include <wx/utils.h>

#include <fstream>
#include <iterator>


namespace {

// Answers each dialog from a field the test sets beforehand and records what was shown. The
// defaults let a load run through: first choice, yes to questions, no cancelling.
class scripted_import_ui final : public import_ui {
public:
    class progress final : public import_progress {
    public:
        // Writes into the ui's own counters and lists, so the ui must outlive each progress it
        // hands out.
        explicit progress(scripted_import_ui& ui) : ui_(ui) {}
        bool pulse(const wxString& message) override
        {
            ui_.pulses.push_back(message);
            // False asks the search to stop, so with cancel_search set the very first pulse ends
            // it.
            return !ui_.cancel_search;
        }
        bool update(int, const wxString&) override
        {
            ++ui_.updates;
            // The count is raised before the comparison, so a limit of 2 lets calls 1 and 2 pass
            // and the third returns false.
            return ui_.updates <= ui_.cancel_after_updates;
        }

    private:
        scripted_import_ui& ui_;
    };
    std::unique_ptr<import_progress> open_progress(const import_progress_request& request) override
    {
        titles.push_back(request.title);
        // A slow dialog: the search's first look at its clock finds 100 ms gone.
        if (cancel_search)
            wxMilliSleep(120);
        return std::make_unique<progress>(*this);
    }
    int choose(const wxString& title, const wxString&, const std::vector<wxString>& shown) override
    {
        choice_title = title;
        lines = shown;
        // An index into the shown lines counted from 0; -1 stands for a dialog closed without a
        // choice.
        return answer;
    }
    bool ask_yes_no(const wxString&, const wxString& title) override
    {
        questions.push_back(title);
        return yes;
    }
    int answer = 0;
    bool yes = true;
    bool cancel_search = false;
    int updates = 0;
    // Far above the number of updates these small loads make, so a load is not cancelled unless a
    // test lowers it.
    int cancel_after_updates = 1 << 30;
    std::vector<wxString> pulses;
    std::vector<wxString> titles;
    wxString choice_title;
    std::vector<wxString> lines;
    std::vector<wxString> questions;
};

// Tests that call dicom_utility directly. Sample values, heights and content times differ between
// slices, so an expected list shows which file each frame came from.
class dicom_loading_test : public with_import_ui<dicom_import_test, scripted_import_ui> {
protected:

    // One slice of a CT series: 2 x 2 samples all equal to `value`, at height z (mm); the
    // rescale values that are given.
    static dicom_builder slice(const char* uid, double z, std::uint16_t value, int content_time = 0,
                               const char* description = nullptr, const char* spacing = "0.5\\0.5",
                               const char* slope = nullptr, const char* intercept = nullptr)
    {
        dicom_builder b;
        b.text(0x0008, 0x0033, "TM", std::to_string(content_time)).text(0x0008, 0x0060, "CS", "CT");
        if (description)
            b.text(0x0008, 0x103E, "LO", description);
        // The position has x and y at 0, so height alone sets the slices apart. A backslash
        // separates the values of a DICOM element, and z is in mm.
        b.text(0x0020, 0x000E, "UI", uid).text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(z));
        // Rows run along x and columns along y, which makes the slice axial.
        b.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0").text(0x0028, 0x0030, "DS", spacing);
        b.image(2, 2, 16);
        // The intercept goes before the slope although the parameters come the other way round:
        // DICOM stores elements in ascending tag order, and 0x1052 is below 0x1053.
        if (intercept)
            b.text(0x0028, 0x1052, "DS", intercept);
        if (slope)
            b.text(0x0028, 0x1053, "DS", slope);
        // The second sample is one higher than the others, so a slice is not uniform: slice(...,
        // 100) holds 100, 101, 100, 100. Expected sample lists and value ranges below count on
        // this.
        return std::move(b.pixels16({value, std::uint16_t(value + 1), value, value}));
    }

    // Makes one level only, so for a nested name such as "scans/ct" the parent folder must be made
    // first.
    wxString folder(const wxString& name)
    {
        wxMkdir(path(name));
        return path(name);
    }

    void put(const wxString& dir, const wxString& name, const dicom_builder& b)
    {
        b.save((dir + "/" + name).utf8_string());
    }

    // Takes the sample at index 1 of each frame, the one that slice() raises by one. A slice
    // written with value 20 therefore shows up as 21, and the list gives the frames in buffer
    // order.
    std::vector<std::uint16_t> first_samples() const
    {
        std::vector<std::uint16_t> values;
        for (const image_handle& image : frame_buffer->images)
            values.push_back(image.data16()[1]);
        return values;
    }

};

// With a single series there is nothing to choose, so the load goes straight from the search to
// reading the frames.
TEST_F(dicom_loading_test, one_series_beside_a_stray_image_loads_without_a_choice)
{
    const wxString dir = folder("series");
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("im%d.dcm", i), slice("1.2.3", 10.0 * i, std::uint16_t(100 * i)));
    // A plain file that is no DICOM: found by nothing, offered as nothing.
    std::ofstream(path("series/stray.jpg").utf8_string()) << "\xFF\xD8\xFF\xE0 not really a picture";
    std::ofstream(path("series/model.ply").utf8_string()) << "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n";
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    // Files that are no DICOM are passed over without a word.
    EXPECT_FALSE(log.contains(wxLOG_Warning, "Ignored a further"));
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    // Counts samples, not bytes: 2 x 2 gives 4, while the 16-bit data take 8 bytes.
    EXPECT_EQ(res->frame_size->pending_value(), 4);
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{1, 101, 201}));
    // Indices of the loaded files within the folder, in frame order; a reopened data set uses this
    // list to find its frames again.
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(res->bin_im_filename->pending_value(), "series");
    // The data file is proposed beside the series folder, named after it, not inside it.
    EXPECT_EQ(res->ascii_filename->pending_value().GetFullPath(), path("series.qv"));
    ASSERT_EQ(frame_buffer->positions.size(), 3u);
    // The third slice lies at 10.0 * 2 = 20 mm, which is 2.0 in the buffer's cm.
    EXPECT_NEAR(frame_buffer->positions[2].pose()->z, 2.0, 1e-6);
    EXPECT_EQ(ui.titles, (std::vector<wxString>{"Directory search", "File Open"}));
}

TEST_F(dicom_loading_test, opening_a_dicomdir_opens_the_series_of_its_folder)
{
    const wxString dir = folder("disc");
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("IM%d", i), slice("7.7", 2.0 * i, std::uint16_t(10 * i)));
    // A directory record sequence naming nothing this loader needs: the folder is searched.
    dicom_builder dicomdir;
    dicomdir.text(0x0004, 0x1130, "CS", "DISC");
    // A length of 0xFFFFFFFF means undefined: the sequence runs until a delimiter, which has to be
    // added after its last item.
    dicomdir.bytes(dicomdir.header(0x0004, 0x1220, "SQ", 0xFFFFFFFF));
    // Built apart from the directory because the item header in front of it must state its length
    // in bytes.
    dicom_builder record(dicom_syntax::explicit_little, false);
    record.text(0x0004, 0x1430, "CS", "IMAGE").text(0x0004, 0x1500, "CS", "IM0");
    dicomdir.bytes(dicomdir.item(0xFFFE, 0xE000, std::uint32_t(record.data().size()))).bytes(record.data());
    // The item (FFFE,E0DD) of length 0 closes the sequence of undefined length opened above.
    put(dir, "DICOMDIR", dicomdir.bytes(dicomdir.item(0xFFFE, 0xE0DD, 0)));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("disc/DICOMDIR"))));
    // The record names IM0 alone, yet all three slices are loaded, in file order.
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{1, 11, 21}));
    EXPECT_EQ(res->bin_im_filename->pending_value(), "disc");
    // The DICOMDIR lies in the searched folder too, but does not count as an ignored frame.
    EXPECT_FALSE(log.contains(wxLOG_Warning, "Ignored a further"));
}

TEST_F(dicom_loading_test, a_series_without_a_window_is_shown_through_the_window_of_its_values)
{
    const wxString dir = folder("nowindow");
    // CT without rescale values: HU = sample, so 500 to 541 HU, above the default window's centre.
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("im%d.dcm", i), slice("4.5", i, std::uint16_t(500 + 20 * i)));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    // The lowest sample is 500 and the highest 540 + 1 = 541, which gives a centre of 520.5 and a
    // width of 41.
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), (500 + 541) / 2.0);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 41);
}

// A CT rescale with one of its two values: the other keeps its identity value (slope 1,
// intercept 0), as GDCM reads it; no value is made up.
TEST_F(dicom_loading_test, a_rescale_with_one_value_keeps_the_other_s_identity_value)
{
    struct half_rescale {
        const char* slope;
        const char* intercept;
        double value_of_700;
    };
    // With a slope of 2 and no intercept, 700 becomes 2 * 700 + 0 = 1400; with an intercept of
    // -1024 and no slope it becomes 1 * 700 - 1024 = -324.
    const half_rescale cases[] = {
        {"1", nullptr, 700},
        {"2", nullptr, 1400},
        {nullptr, "-1024", -324},
        {"1", "0", 700},
    };
    int n = 0;
    for (const half_rescale& c : cases) {
        SCOPED_TRACE(testing::Message() << "slope " << (c.slope ? c.slope : "absent") << ", intercept "
                                        << (c.intercept ? c.intercept : "absent"));
        // A folder for each case, so that the search finds this case's file and no earlier one.
        const wxString dir = folder(wxString::Format("half%d", n++));
        put(dir, "im0.dcm", slice("4.6", 0, 700, 0, nullptr, "0.5\\0.5", c.slope, c.intercept));
        // Emptied so that the count of 1 below can only come from this case's load.
        frame_buffer->images.clear();
        ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
        ASSERT_EQ(frame_buffer->images.size(), 1u);
        // Checks the value a sample stands for, not the stored sample: the loader may hold the
        // data on any scale as long as sample * hum + hub gives the same result.
        EXPECT_DOUBLE_EQ(frame_buffer->images[0].data16()[0] * res->dicom_hum->pending_value()
                             + res->dicom_hub->pending_value(),
                         c.value_of_700);
    }
}

// A rescale value that is no finite number gives no values at all: the file is refused by
// name, not loaded with values that are not numbers.
TEST_F(dicom_loading_test, a_rescale_that_is_not_a_finite_number_is_refused_by_name)
{
    struct odd_rescale {
        const char* slope;
        const char* intercept;
    };
    // The last two are written as ordinary numbers but lie beyond the range of a double, which
    // ends near 1.8e308, so a check for the words "nan" and "inf" would not catch them.
    const odd_rescale cases[] = {{"nan", "0"}, {"1", "inf"}, {"-inf", "0"}, {"1e999", "0"}, {"1", "-1e400"}};
    int n = 0;
    for (const odd_rescale& c : cases) {
        SCOPED_TRACE(testing::Message() << "slope " << c.slope << ", intercept " << c.intercept);
        const wxString dir = folder(wxString::Format("odd%d", n++));
        put(dir, "im0.dcm", slice("4.7", 0, 700, 0, nullptr, "0.5\\0.5", c.slope, c.intercept));
        // Marks the end of the log so far, so a message from an earlier case cannot satisfy this
        // one.
        const std::size_t logged = log.records().size();
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
        std::string said;
        for (std::size_t k = logged; k < log.records().size(); ++k)
            said += log.records()[k].text + "\n";
        EXPECT_NE(said.find("im0.dcm: its Rescale Slope or Rescale Intercept is not a finite number"), std::string::npos)
            << said;
    }
}

// Covers the choice between series, the name given to the chosen one, the refusal to convert it
// twice, and a choice that is cancelled.
TEST_F(dicom_loading_test, two_series_offer_a_choice_and_load_only_the_chosen_one)
{
    const wxString dir = folder("mixed");
    // The series interleave by name: a1 b1 a2 b2 a3.
    put(dir, "a1.dcm", slice("1.1", 0, 10, 0, "Head"));
    put(dir, "b1.dcm", slice("2.2", 0, 20));
    put(dir, "c2.dcm", slice("1.1", 5, 11, 0, "Head"));
    put(dir, "d2.dcm", slice("2.2", 5, 21));
    put(dir, "e3.dcm", slice("1.1", 10, 12, 0, "Head"));
    // Picks the second line shown, the series of b1 and d2.
    ui.answer = 1;
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    EXPECT_EQ(ui.choice_title, "Load data series");
    // The description in brackets appears only for the series whose files have one. The file named
    // is the first of each series.
    EXPECT_EQ(ui.lines, (std::vector<wxString>{"mixed: DICOM series of 3 frames, file 'a1.dcm', size 2 x 2 (Head).",
                                                "mixed: DICOM series of 2 frames, file 'b1.dcm', size 2 x 2."}));
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{21, 22}));
    // The indices count all files of the folder, not those of the series: a1 is 0, b1 is 1, c2 is
    // 2, d2 is 3 and e3 is 4.
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{1, 3}));
    // In a folder with several series the name also carries a number, so that their data files do
    // not overwrite each other; the single series in an earlier test got the plain folder name.
    EXPECT_EQ(res->ascii_filename->pending_value().GetFullPath(), path("mixed_1.qv"));

    // Once converted, the same choice reports the data set and loads nothing.
    std::ofstream(path("mixed_1.qv").utf8_string()) << "RES_END_HEADER\n";
    // Removes the frames of the first load, so that an empty buffer afterwards proves the second
    // one loaded nothing.
    frame_buffer->erase_frames(0, 0);
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "already been converted to Quorvane format. Please load 'mixed_1.qv'"));
    EXPECT_TRUE(frame_buffer->images.empty());

    // Closing the choice without picking a line ends the load as a failure.
    ui.answer = -1;
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
}

// Opening one file from the middle of a numbered run takes in its neighbours on both sides, up to
// the first missing number.
TEST_F(dicom_loading_test, a_numbered_file_loads_its_whole_run)
{
    const wxString dir = folder("run");
    for (int n = 5; n <= 12; ++n)
        put(dir, wxString::Format("ct%04d.dcm", n), slice("9.9", n, std::uint16_t(n)));
    // Belongs to the same series, but number 13 is missing before it, so the run ends at 12 and
    // this file stays out.
    put(dir, "ct0014.dcm", slice("9.9", 14, 14));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("run/ct0007.dcm"))));
    // Files 5 to 12 make 8 frames. Their samples run from 5 + 1 to 12 + 1, although file 7 was the
    // one opened.
    EXPECT_EQ(res->buf_frames->pending_value(), 8);
    EXPECT_EQ(first_samples().front(), 6);
    EXPECT_EQ(first_samples().back(), 13);
    // The data set is named after the first file of the run, not the file that was opened.
    EXPECT_EQ(res->bin_im_filename->pending_value(), "ct0005.dcm");
}

// Two of four files drop out in the middle of the load. Each table must close the gap, or the
// entries of the last file would sit at an index that no longer matches its frame.
TEST_F(dicom_loading_test, refused_and_poseless_frames_are_skipped_and_the_tables_compacted)
{
    const wxString dir = folder("gaps");
    put(dir, "a.dcm", slice("1.1", 0, 10));
    put(dir, "b.dcm", slice("1.1", 3, 70, 0, nullptr, "0.7\\0.7"));  // another scale
    dicom_builder no_pose;
    // Has the series and spacing of a.dcm but no position or orientation, so it is left out for
    // lack of a pose and not for its scale.
    no_pose.text(0x0020, 0x000E, "UI", "1.1").text(0x0028, 0x0030, "DS", "0.5\\0.5").image(2, 2, 16).pixels16({1, 2, 3, 4});
    put(dir, "c.dcm", no_pose);
    put(dir, "d.dcm", slice("1.1", 20, 30, 77));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    EXPECT_EQ(res->buf_frames->pending_value(), 2);
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{11, 31}));
    ASSERT_EQ(dicom_utility::content_time.size(), 2u);
    EXPECT_EQ(dicom_utility::content_time[1], 77);
    // Poses take six numbers a frame, with z third, so 6 + 2 is the z of the second frame: d.dcm
    // at 20 mm, now directly behind a.dcm.
    EXPECT_NEAR(dicom_utility::frame_pose[6 + 2], 2.0, 1e-6);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Loaded 2 frames of data with size 2 x 2.\nIgnored a further 2 frames"));
}

TEST_F(dicom_loading_test, a_cancelled_search_loads_nothing_and_changes_nothing)
{
    const wxString dir = folder("big");
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("im%d.dcm", i), slice("1.2.3", i, 5));
    // Kept to show that a cancelled search does not even propose a new file name.
    const wxFileName before = res->ascii_filename->pending_value();
    ui.cancel_search = true;
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
    // A single pulse, sent after one file had been looked at: the search stopped there and did not
    // go on to the other two.
    EXPECT_EQ(ui.pulses, (std::vector<wxString>{"Searching directory 1 of 1, 1 files, found 1 series"}));
    EXPECT_EQ(res->ascii_filename->pending_value(), before);
    EXPECT_EQ(res->buf_frames->pending_value(), 0);
    EXPECT_TRUE(frame_buffer->images.empty());
}

// A folder and a single file that hold no image fail alike but are reported in different words.
TEST_F(dicom_loading_test, folders_without_images_report_it)
{
    const wxString dir = folder("empty");
    std::ofstream(path("empty/readme.txt").utf8_string()) << "nothing here";
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "There are no data files in this directory."));
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path("empty/readme.txt"))));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Failed to read image data from DICOM file."));
}

// Slices that give Image Position but no Image Orientation lie axial at the z they give, not
// mirrored to -z; that the orientation was taken on trust is said once for the series.
TEST_F(dicom_loading_test, slices_without_orientation_lie_axial_at_their_own_z_and_say_so_once)
{
    const wxString dir = folder("no_orientation");
    const double heights[] = {42.6, 45.1, 47.6};
    for (int i = 0; i < 3; ++i) {
        dicom_builder b;
        b.text(0x0008, 0x0060, "CS", "CT").text(0x0020, 0x000E, "UI", "4.4");
        // Position is given but orientation is left out. The x and y values are not zero, so a
        // mirrored or swapped axis would show in the checks below.
        b.text(0x0020, 0x0032, "DS", "-20\\15\\" + std::to_string(heights[i])).text(0x0028, 0x0030, "DS", "0.5\\0.5");
        put(dir, wxString::Format("s%d.dcm", i), b.image(2, 2, 16).pixels16({1, 2, 3, 4}));
    }
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    ASSERT_EQ(frame_buffer->positions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const pose_t& p = *frame_buffer->positions[i].pose();
        const mtx m = mtx_from_pose(p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
        // Image Position is the centre of the first pixel, while the pose starts at the image's
        // corner. Half a pixel of 0.5 mm is 0.25 mm, or 0.025 cm, along each axis; the factor 10
        // turns the result back into mm.
        const point3 centre = point3_scale(10, mtx_transform_point(m, {0.025, 0.025, 0}));
        EXPECT_NEAR(centre.x, -20, 1e-4) << i;
        EXPECT_NEAR(centre.y, 15, 1e-4) << i;
        EXPECT_NEAR(centre.z, heights[i], 1e-4) << i;
    }
    std::size_t said = 0;
    // Each record that contains the message adds 1, so the sum would be 3 if the notice came once
    // per slice.
    for (const auto& record : log.records())
        said += record.text.find("s0.dcm: the file gives Image Position (Patient) but no Image Orientation (Patient): "
                                 "its slices are taken as axial (rows along x, columns along y) at the z it gives.")
                != std::string::npos;
    EXPECT_EQ(said, 1u);
}

TEST_F(dicom_loading_test, frames_out_of_order_are_sorted_with_their_tables)
{
    const wxString dir = folder("reverse");
    // The first two files point up; two slices below them share z = 10 and are told apart
    // by content time.
    put(dir, "a.dcm", slice("3.3", 20, 200, 5));
    put(dir, "b.dcm", slice("3.3", 30, 300, 5));
    put(dir, "c.dcm", slice("3.3", 10, 110, 9));
    put(dir, "d.dcm", slice("3.3", 10, 100, 1));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    // The sort is called directly here and not reached through open_dicom, so the test sets this
    // value itself.
    res->buf_dicom->write(true);
    ui.yes = false;
    EXPECT_FALSE(dicom_utility::sort_dicom_frames());
    // Declining leaves the frames as they were loaded, in file order.
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{201, 301, 111, 101}));
    ui.yes = true;
    ASSERT_TRUE(dicom_utility::sort_dicom_frames());
    EXPECT_EQ(ui.questions, (std::vector<wxString>{"Sort DICOM frames", "Sort DICOM frames"}));
    EXPECT_EQ(first_samples(), (std::vector<std::uint16_t>{101, 111, 201, 301}));
    // The list still names files, now in the new order: d (10 mm, time 1), c (10 mm, time 9), a
    // (20 mm), b (30 mm).
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{3, 2, 0, 1}));
    // Timestamps do not travel with their frames; after the sort they count up from 0 again.
    EXPECT_EQ(frame_buffer->timestamps, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // The tables follow the frames.
    EXPECT_EQ(dicom_utility::content_time, (std::vector<std::int32_t>{1, 9, 5, 5}));
    EXPECT_NEAR(frame_buffer->positions[0].pose()->z, 1.0, 1e-6);
    EXPECT_NEAR(dicom_utility::frame_pose[2], 1.0, 1e-6);
    // In order now: nothing more to ask.
    EXPECT_FALSE(dicom_utility::sort_dicom_frames());
    EXPECT_EQ(ui.questions.size(), 2u);
}

TEST_F(dicom_loading_test, equal_keys_keep_file_order_and_poseless_data_are_never_offered)
{
    const std::vector<float> poses{0, 0, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    // The heights are 3, 2 and 2. The first two frames step downwards, so the order runs from high
    // to low, the reverse of the test above, and frame 0 stays first. Frames 1 and 2 tie in height
    // and in content time and keep their file order.
    EXPECT_EQ(dicom_frame_order::spatial_order(poses, {0, 7, 7}, 3), (std::vector<int>{0, 1, 2}));
    // The same heights with content times 7 and 3: the tie is now settled by time, so frame 2
    // comes before frame 1.
    EXPECT_EQ(dicom_frame_order::spatial_order(poses, {0, 7, 3}, 3), (std::vector<int>{0, 2, 1}));

    // No file of this series has a position. It still loads, unlike a single file without a pose
    // among others that have one, but there is nothing to sort by.
    const wxString dir = folder("flat");
    for (int i = 0; i < 3; ++i) {
        dicom_builder b;
        b.text(0x0020, 0x000E, "UI", "4.4").image(2, 2, 16).pixels16({std::uint16_t(i), 0, 0, 0});
        put(dir, wxString::Format("f%d.dcm", 2 - i), b);
    }
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(dir)));
    EXPECT_FALSE(dicom_utility::sort_dicom_frames());
    EXPECT_TRUE(ui.questions.empty());
}

// Works on tables filled by hand, without files. The list gives the old indices to keep in their
// new order; a frame it does not name is dropped.
TEST_F(dicom_loading_test, reordering_keeps_the_listed_frames_only)
{
    dicom_utility::frame_pose = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0};
    dicom_utility::x_spacing = {0.1, 0.2, 0.3};
    dicom_utility::y_spacing = {1.1, 1.2, 1.3};
    dicom_utility::content_time = {7, 8, 9};
    dicom_utility::pose_valid = true;
    std::vector<std::int32_t> order{2, 0};
    dicom_utility::reorder_dicom_frames(order);
    // The list is passed by reference and comes back empty, so a caller that still needs it must
    // keep a copy.
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(dicom_utility::content_time, (std::vector<std::int32_t>{9, 7}));
    // The first number is now the x of old frame 2.
    EXPECT_EQ(dicom_utility::frame_pose[0], 2);
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{2, 0}));
    // The scales follow the new first frame: old frame 2 has 0.3 and 1.3 mm, which are 0.03 and
    // 0.13 cm.
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.03);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.13);

    std::vector<std::int32_t> none;
    // An empty list is valid and keeps no frame.
    dicom_utility::reorder_dicom_frames(none);
    EXPECT_TRUE(dicom_utility::content_time.empty());
    EXPECT_TRUE(res->dicom_frame_list->current_value()->empty());
}

} // namespace

namespace {

// The whole road: File > Open of a folder, Save As into another folder, and a reopening of
// that data file, which reads the frames from the DICOM files again.
class dicom_data_set_test : public dicom_loading_test {
protected:
    void SetUp() override
    {
        dicom_loading_test::SetUp();
        // Done after the base set-up, so that opening, displaying and reopening DICOM data have
        // the services they call.
        install_dicom_import(&services);
    }
    void TearDown() override
    {
        // Withdrawn while the services member still exists and before the base fixture is taken
        // down, so no pointer to a destroyed object stays installed.
        install_dicom_import(nullptr);
        dicom_loading_test::TearDown();
    }
    dicom_import_services services;
};

// The load fuzz target keeps one data set and puts it back in place before each input: after
// a DICOM series, a MetaImage volume and a refused file are opened, that must leave nothing a
// data set made anew does not have.
TEST_F(dicom_data_set_test, put_back_to_its_start_after_a_load_it_equals_a_fresh_data_set)
{
    const wxString dir = folder("ct");
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("s%d.dcm", i), slice("7.7", 10.0 * i, std::uint16_t(500 + i)));
    // 24 samples for 4 x 3 pixels in 2 slices, which is why this volume is expected to give 2
    // frames.
    write_raw16(path("v.raw").utf8_string(), std::vector<std::int32_t>(4 * 3 * 2, 9));
    write_text(path("v.mhd").utf8_string(), metaimage_header(4, 3, 2, "v.raw", false));
    // Claims a thousand million slices and names no data file, so opening it has to fail without
    // leaving frames behind.
    write_text(path("bad.mhd").utf8_string(), "NDims = 3\nDimSize = 4 3 1000000000\n");
    struct load_case {
        const char* what;
        wxString opened;
        bool loads;
        std::size_t frames;
    };
    const load_case cases[] = {
        {"a DICOM series", dir, true, 3},
        {"a MetaImage volume", path("v.mhd"), true, 2},
        {"a refused header", path("bad.mhd"), false, 0},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open_dicom(c.opened), c.loads);
        EXPECT_EQ(frame_buffer->images.size(), c.frames);
        // Stored first so that it is taken before the fresh state is made: C++ does not fix the
        // order in which the arguments of one call are evaluated.
        const data_set_state restarted = restarted_data_set_state();
        expect_same_state(restarted, fresh_data_set_state());
    }
}

TEST_F(dicom_data_set_test, saved_elsewhere_and_reopened_the_frames_come_back)
{
    // The parent has to exist before folder() can make "scans/ct".
    wxMkdir(path("scans"));
    const wxString dir = folder("scans/ct");
    const double heights[] = {20, 30, 10};
    for (int i = 0; i < 3; ++i)
        put(dir, wxString::Format("s%d.dcm", i), slice("5.5", heights[i], std::uint16_t(1000 + i)));
    ASSERT_TRUE(open_dicom(dir));
    EXPECT_EQ(res->buf_frames->current_value(), 3);
    // Sorting offered and accepted: the last file lies below the first.
    EXPECT_EQ(ui.questions, (std::vector<wxString>{"Sort DICOM frames"}));
    const std::vector<std::uint16_t> loaded = first_samples();
    // Sorted by height, file 2 (10 mm) comes first, then file 0 (20 mm) and file 1 (30 mm). Each
    // sample is 1000 + i, plus 1.
    EXPECT_EQ(loaded, (std::vector<std::uint16_t>{1003, 1001, 1002}));
    // The display image comes from the window through the installed conversion.
    EXPECT_NE(frame_buffer->images[0].image(), nullptr);

    wxMkdir(path("results"));
    ASSERT_TRUE(save_data_set_as(plan_save_as(data_kind::dicom, 0, path("results/copy.qv"))));
    // The images are named relative to the new data file: from "results" one level up and down
    // into "scans/ct". GetFullPath gives the expected path the platform's separators.
    EXPECT_EQ(res->bin_im_filename->current_value(), wxFileName("../scans/ct").GetFullPath());

    // Empties the data set and carries out what is still pending, so that the checks below see
    // values from the file and not leftovers of the load.
    clear_data();
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(try_read_quorvane_file(path("results/copy.qv")));
    EXPECT_EQ(res->buf_frames->current_value(), 3);
    EXPECT_EQ(first_samples(), loaded);
    // The sorted order comes back from the data file, and the samples above show that the frames
    // were read in that order.
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{2, 0, 1}));
    EXPECT_NEAR(frame_buffer->positions[0].pose()->z, 1.0, 1e-6);
}

// A series whose files differ in rescale is held on one scale, which the data file keeps; the
// reopen reads the frames in the sorted order, whose first need not be the file whose scale
// the load took. The values every frame shows must come back as they were loaded.
TEST_F(dicom_data_set_test, reopened_frames_keep_the_values_of_a_series_with_differing_rescales)
{
    struct rescale_case {
        const char* what;
        const char* slopes[3];
        const char* intercepts[3];
    };
    // File 2 lies lowest and becomes the first frame. In the first case its sample 604 stands for
    // 2 * 604 = 1208, while 600 in file 0 stands for 600; taking the scale from the wrong file on
    // reopening would change both.
    const rescale_case cases[] = {
        {"the lowest file has twice the slope", {"1", "1", "2"}, {"0", "0", "0"}},
        {"the lowest file is shifted", {"1", "1", "1"}, {"-1024", "-1024", "-24"}},
        {"the first files have a half slope", {"0.5", "0.5", "1"}, {"-1000.5", "-1000.5", "-1000"}},
    };
    const double heights[] = {20, 30, 10};  // sorted: the last file first
    int n = 0;
    for (const rescale_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty data set, so no scale is carried over from the one
        // before.
        clear_data();
        base_res_t::make_pending_writes_happen();
        const wxString dir = folder(wxString::Format("rescaled%d", n++));
        for (int i = 0; i < 3; ++i) {
            put(dir, wxString::Format("s%d.dcm", i),
                slice("6.6", heights[i], std::uint16_t(600 + 2 * i), 0, nullptr, "0.5\\0.5", c.slopes[i], c.intercepts[i]));
        }
        // Turns all samples into the values they stand for, using the scale in force at the time
        // of the call. It is called once after the load and once after the reopen.
        const auto values = [] {
            std::vector<double> v;
            for (const image_handle& image : frame_buffer->images)
                for (int k = 0; k < 4; ++k)
                    v.push_back(image.data16()[k] * res->dicom_hum->current_value() + res->dicom_hub->current_value());
            return v;
        };
        ASSERT_TRUE(open_dicom(dir));
        const std::vector<double> loaded = values();
        ASSERT_EQ(loaded.size(), 12u);
        const wxString saved = dir + ".qv";
        ASSERT_TRUE(save_data_set_as(plan_save_as(data_kind::dicom, 0, saved)));

        clear_data();
        base_res_t::make_pending_writes_happen();
        ASSERT_TRUE(try_read_quorvane_file(saved));
        // Compared exactly and not within a tolerance: the round trip through the data file may
        // not shift a value at all.
        EXPECT_EQ(values(), loaded);

    }
}

// Data sets saved while Pixel Spacing's first value was taken across the image hold their scales
// swapped; their reopen reads the files again and takes the files' pixel size, saying so.
TEST_F(dicom_data_set_test, a_data_set_saved_with_swapped_scales_reopens_with_its_files_pixel_size)
{
    const wxString dir = folder("oblong");
    for (int i = 0; i < 2; ++i)
        put(dir, wxString::Format("s%d.dcm", i), slice("8.8", 10.0 * i, std::uint16_t(700 + i), 0, nullptr, "0.8\\0.5"));
    ASSERT_TRUE(open_dicom(dir));
    // Pixel Spacing gives the distance between rows first and between columns second. "0.8\0.5" is
    // therefore 0.8 mm down and 0.5 mm across, so x gets 0.05 cm and y 0.08 cm.
    EXPECT_DOUBLE_EQ(res->xscale->current_value(), 0.05);
    EXPECT_DOUBLE_EQ(res->yscale->current_value(), 0.08);
    ASSERT_TRUE(save_data_set_as(plan_save_as(data_kind::dicom, 0, path("oblong.qv"))));

    // Reopens the data file from an empty state and returns only the log text of that reopen.
    const auto reopen = [&] {
        clear_data();
        base_res_t::make_pending_writes_happen();
        // Overwrites the alert, so that the one checked at the end must come from the last reopen.
        res->alert_string->write_no_changeprocs(" ");
        const std::size_t logged = log.records().size();
        // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a lambda that
        // returns a string cannot do.
        EXPECT_TRUE(try_read_quorvane_file(path("oblong.qv")));
        std::string said;
        for (std::size_t k = logged; k < log.records().size(); ++k)
            said += log.records()[k].text + "\n";
        return said;
    };
    // Saved as it is, it reopens without a word.
    EXPECT_EQ(reopen(), "");
    EXPECT_DOUBLE_EQ(res->xscale->current_value(), 0.05);

    // The same data set as the old reading saved it.
    std::string text;
    {
        std::ifstream in(path("oblong.qv").utf8_string());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto swap_value = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        // A failure here leaves only the lambda, not the test; it reports a scale line that is not
        // in the file in the expected form.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The search text includes the key, so the second replacement cannot hit the 0.080000 that the
    // first one has just put in.
    swap_value("RES_XSCALE 0.050000", "RES_XSCALE 0.080000");
    swap_value("RES_YSCALE 0.080000", "RES_YSCALE 0.050000");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is reopened.
    std::ofstream(path("oblong.qv").utf8_string()) << text;
    const std::string said = reopen();
    EXPECT_DOUBLE_EQ(res->xscale->current_value(), 0.05);
    EXPECT_DOUBLE_EQ(res->yscale->current_value(), 0.08);
    EXPECT_NE(said.find("oblong.qv: the data set's pixel size of 0.8 x 0.5 mm (across x down) is not that of its "
                        "DICOM files (oblong), 0.5 x 0.8 mm: the files' is taken. The data set was saved when Pixel "
                        "Spacing was read the wrong way round."),
              std::string::npos)
        << said;
    EXPECT_EQ(res->alert_string->current_value(), "Pixel size taken from the DICOM files: 0.5 x 0.8 mm");
    EXPECT_EQ(frame_buffer->images.size(), 2u);
}

// Four slices at heights 20, 30, 10 and 0 mm, opened and sorted: files 3, 2, 0, 1 from the
// lowest up, each with its own content time.
class dicom_export_test : public dicom_data_set_test {
protected:
    void SetUp() override
    {
        dicom_data_set_test::SetUp();
        wxMkdir(path("scans"));
        const wxString dir = folder("scans/ct");
        const double heights[] = {20, 30, 10, 0};
        for (int i = 0; i < 4; ++i)
            put(dir, wxString::Format("s%d.dcm", i), slice("6.6", heights[i], std::uint16_t(1000 + i), 100 + i));
        // A fatal failure during set-up makes GoogleTest skip the test body, so the tests below
        // can rely on the sorted order.
        ASSERT_TRUE(open_dicom(dir));
        ASSERT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{3, 2, 0, 1}));
        wxMkdir(path("results"));
    }

    // A copy of what is held per frame in separate places: samples and poses in the frame buffer,
    // the file list in res, and the tables in the services. Comparing two copies shows whether
    // they stayed in step.
    struct frame_entries {
        std::vector<std::uint16_t> samples;
        std::vector<float> heights;  // of the frame buffer's poses, cm
        std::vector<std::int32_t> frame_list;
        dicom_frame_tables tables;
    };
    frame_entries entries() const
    {
        // The heights start empty and are filled below from the buffer's poses, apart from the
        // poses in the tables.
        frame_entries now{first_samples(), {}, *res->dicom_frame_list->current_value(), services.frame_tables()};
        for (const pose_handle& pose : frame_buffer->positions)
            now.heights.push_back(pose.pose()->z);
        return now;
    }
};

// The numbers "0 2 3" are positions in the sorted order 3, 2, 0, 1, so files 3, 0 and 1 are
// exported and file 2 is dropped.
TEST_F(dicom_export_test, exported_frames_reopen_with_their_own_table_entries)
{
    ASSERT_TRUE(export_frames_as_data_set(parse_frame_ranges("0 2 3", 4), path("results/part")));
    // After the export the open data set is the exported part, so its entries can be read at once
    // and compared with the reopened ones.
    const frame_entries exported = entries();
    EXPECT_EQ(exported.samples, (std::vector<std::uint16_t>{1004, 1001, 1002}));
    EXPECT_EQ(exported.frame_list, (std::vector<std::int32_t>{3, 0, 1}));
    EXPECT_EQ(exported.tables.content_time, (std::vector<std::int32_t>{103, 100, 101}));
    // Three frames of six numbers. The heights at indices 2, 8 and 14 belong to files 3, 0 and 1:
    // 0, 20 and 30 mm.
    ASSERT_EQ(exported.tables.poses.size(), 18u);
    EXPECT_NEAR(exported.tables.poses[2], 0.0, 1e-6);
    EXPECT_NEAR(exported.tables.poses[8], 2.0, 1e-6);
    EXPECT_NEAR(exported.tables.poses[14], 3.0, 1e-6);
    EXPECT_EQ(res->bin_im_filename->current_value(), wxFileName("../scans/ct").GetFullPath());
    EXPECT_FALSE(wxFileExists(path("results/part.qvi"))) << "the DICOM files hold the frames";

    clear_data();
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(try_read_quorvane_file(path("results/part.qv")));
    const frame_entries reopened = entries();
    EXPECT_EQ(reopened.samples, exported.samples);
    EXPECT_EQ(reopened.heights, exported.heights);
    EXPECT_EQ(reopened.frame_list, exported.frame_list);
    EXPECT_EQ(reopened.tables.poses, exported.tables.poses);
    EXPECT_EQ(reopened.tables.content_time, exported.tables.content_time);
    EXPECT_EQ(reopened.tables.x_spacing, exported.tables.x_spacing);
}

TEST_F(dicom_export_test, an_export_put_back_gives_the_reader_its_tables_and_list_again)
{
    const frame_entries before = entries();
    // Has to be taken before the frames are reordered, since reordering drops the entries that the
    // rollback must bring back.
    const export_rollback rollback = export_rollback::take(0);
    // Keeps only the second frame, so three of the four entries in each table are lost until the
    // restore.
    std::vector<std::int32_t> kept{1};
    services.reorder_dicom_frames(kept);
    ASSERT_EQ(services.frame_tables().content_time.size(), 1u);
    rollback.restore();
    const frame_entries after = entries();
    EXPECT_EQ(after.frame_list, before.frame_list);
    EXPECT_EQ(after.tables.poses, before.tables.poses);
    EXPECT_EQ(after.tables.content_time, before.tables.content_time);
    EXPECT_EQ(after.tables.y_spacing, before.tables.y_spacing);
}

} // namespace

TEST_F(dicom_loading_test, a_claimed_count_beyond_the_bytes_present_is_refused_before_anything_is_allocated)
{
    // One 2 x 2 frame of pixel data that claims to be the first of 2147483647.
    dicom_builder many_frames;
    many_frames.text(0x0020, 0x000E, "UI", "5.5").text(0x0028, 0x0008, "IS", "2147483647");
    // Also makes the "claims" folder, which the NRRD file below is written into.
    put(folder("claims"), "frames.dcm", many_frames.image(2, 2, 8).pixels8({1, 2, 3, 4}));
    // A NRRD of 10^9 slices of 2 x 2 with the data of one.
    std::ofstream(path("claims/slices.nrrd").utf8_string(), std::ios::binary)
        << "NRRD0004\ntype: unsigned short\ndimension: 3\nsizes: 2 2 1000000000\nencoding: raw\nendian: little\n"
           "space origin: (0,0,0)\nspace directions: (1,0,0) (0,1,0) (0,0,1)\n\n"
        << std::string(8, '\x01');
    struct claim {
        const char* file;
        const char* reason;
    };
    for (const claim& c : {claim{"claims/frames.dcm", "frames.dcm: the file claims 2147483647 frames, but its pixel "
                                                      "data hold only 1"},
                           claim{"claims/slices.nrrd", "slices.nrrd: the file claims 1000000000 slices of 2 x 2"}}) {
        SCOPED_TRACE(c.file);
        // Measured for each case, because a peak does not fall again. Either claim would need more
        // than 8 GB if it were believed, so growth below 100 MB shows that nothing was reserved
        // for it.
        const double before = peak_megabytes();
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path(c.file))));
        EXPECT_LT(peak_megabytes() - before, 100.0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.reason));
        // The precise reason takes the place of the general message and is not added to it.
        EXPECT_FALSE(log.contains(wxLOG_Warning, "Failed to read image data from DICOM file."));
        EXPECT_TRUE(frame_buffer->images.empty());
    }
}

TEST_F(dicom_loading_test, cancelling_the_load_stops_it_and_loads_nothing)
{
    const wxString dir = folder("long");
    for (int i = 0; i < 5; ++i)
        put(dir, wxString::Format("im%d.dcm", i), slice("6.6", i, 5));
    ui.cancel_after_updates = 2;
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(dir)));
    // Updates 1 and 2 are let through and the third is refused. A total of exactly 3 shows that
    // the load stopped at once, with frames still to read.
    EXPECT_EQ(ui.updates, 3);
    EXPECT_TRUE(log.contains(wxLOG_Message, "Loading was cancelled"));
}
