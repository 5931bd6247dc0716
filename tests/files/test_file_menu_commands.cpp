// The File menu's commands driven with their dialogs answered through the toolkit's
// modal-dialog hook: default names, Open and its failures, Save as naming and questions,
// templates, the unsaved-changes question and the frame export.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/frame.h>
#include <wx/image.h>

#include "files/data_set_io.h"
#include "files/gui/file_menu_commands.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/file_menu_dialogs.h"
#include "tools/synthetic_recording.h"

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

// Takes the main window's place for the commands. It shows nothing and asks nothing, so a test can
// tell from the counters which steps a command took and from the starting values which it never
// reached.
class test_host final : public file_menu_host {
public:
    explicit test_host(wxWindow* window) : window_(window) {}
    wxWindow* dialog_parent() override { return window_; }
    void stop_record_and_live() override { ++stops; }
    void show_data_file(const wxString& path) override { status = path; }
    void show_frame_count(long count) override { frame_count = count; }
    // Returned by reference because the command moves the number on itself; a test reads the
    // result from file_number.
    int& default_file_number() override { return file_number; }
    void before_template_save() override { ++template_saves; }
    // The window's question (Save, Discard or Cancel) is the main window's; here its outcome.
    bool unsaved_changes_settled() override
    {
        // Counted before the answer is given, so a refusal counts as a question too.
        ++questions;
        return changes_may_go;
    }

    int stops = 0;
    int questions = 0;
    bool changes_may_go = true;
    int template_saves = 0;
    int file_number = 1;
    // No command reports -1 frames, so this value tells that no count was shown, where 0 is a real
    // report after New.
    long frame_count = -1;
    // Paths shown by the commands replace this text; finding it again means that no data file was
    // announced.
    wxString status = "unchanged";

private:
    // Not owned: the fixture destroys the window, after the host is gone.
    wxWindow* window_;
};

// Tells a file left alone from one replaced by another with the same bytes, which a comparison of
// contents would miss. Gives 0 when the file cannot be examined.
ino_t inode_of(const wxString& path)
{
    // The word struct is needed, as the function stat hides the type of the same name.
    struct stat info {};
    return ::stat(path.fn_str(), &info) == 0 ? info.st_ino : 0;
}

class file_menu_commands : public data_set_test {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the lines below write to its record.
        data_set_test::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "File menu test");
        host = std::make_unique<test_host>(frame);
        // Both names point into the temporary folder, so that commands working from the current
        // names stay inside it.
        res->ascii_filename->write(wxFileName(path("quorvane_data_1.qv")));
        res->template_filename->write(wxFileName(path("none.qvt")));
    }

    void TearDown() override
    {
        // The host keeps a plain pointer to the frame, so it goes first.
        host.reset();
        // Destroy only schedules a top-level window for deletion; the idle processing on the next
        // line carries it out, before the base fixture is taken down.
        frame->Destroy();
        wxTheApp->ProcessIdle();
        data_set_test::TearDown();
    }

    // A data set on disk, opened as the user would, with nothing unsaved.
    void open_recording(const wxString& name, bool rf = false, int frames = 5)
    {
        synthetic_recording_options options;
        // The tests rely on these sizes: frames are numbered from 0, so 5 frames end at 4, and an
        // exported picture is 16 pixels wide.
        options.frames = frames;
        options.width = 16;
        options.height = 12;
        options.rf = rf;
        options.rf_vectors = 8;
        options.rf_samples = 20;
        ASSERT_TRUE(write_synthetic_recording(path(name), options));
        // Empties the data set first, so that what the test finds afterwards comes from the file
        // just written.
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path(name)));
    }

    bool data_set_unsaved() const
    {
        // The call insists on a place for the names of the changed groups; only its return value
        // matters here.
        wxString groups;
        return base_res_t::list_changed_groups(data_file_mask, groups);
    }

    wxString data_file() const { return res->ascii_filename->current_value().GetFullPath(); }

    wxFrame* frame = nullptr;
    std::unique_ptr<test_host> host;
    // Collects messages for the whole test, so a check made in a loop also sees those of earlier
    // rounds; the tables therefore look for different text in each case.
    captured_log log;
};

// --- New and Close ------------------------------------------------------------------------

TEST_F(file_menu_commands, new_without_frames_asks_nothing_and_names_the_first_free_pair)
{
    res->corrected_pos->write(true);  // unsaved, but there are no frames
    // Either file of a pair makes its number taken: 1 is lost to a data file alone and 2 to an
    // image file alone, which leaves 3.
    write_bytes(path("quorvane_data_1.qv"), "x");
    write_bytes(path("quorvane_data_2.qvi"), "x");
    // A number well past the free one shows that the search does not begin here: it finds 3 and
    // leaves 4, the number after it.
    host->file_number = 7;
    file_new(*host);  // asks nothing: any dialog fails the test
    EXPECT_EQ(data_file(), path("quorvane_data_3.qv"));
    EXPECT_EQ(res->bin_im_filename->current_value(), "quorvane_data_3.qvi");
    EXPECT_EQ(host->status, path("quorvane_data_3.qv"));
    EXPECT_EQ(host->file_number, 4);
    EXPECT_EQ(host->frame_count, 0);
    EXPECT_EQ(host->stops, 0) << "New leaves recording and live imaging alone";

    file_new(*host);  // asks nothing: any dialog fails the test
    // New chooses names without writing files, so number 3 is still free for the second call.
    EXPECT_EQ(data_file(), path("quorvane_data_3.qv")) << "counting starts at 1 again";
}

TEST_F(file_menu_commands, new_with_unsaved_changes_settles_them_first_and_staying_keeps_the_data_set)
{
    open_recording("scan.qv");
    // Writing the opposite value is what makes the data set unsaved.
    res->corrected_pos->write(!res->corrected_pos->current_value());

    // When the host refuses, the command must stop before it clears or renames anything.
    host->changes_may_go = false;
    file_new(*host);
    EXPECT_EQ(host->questions, 1);
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    EXPECT_EQ(data_file(), path("scan.qv"));
    EXPECT_EQ(host->status, "unchanged");

    host->changes_may_go = true;
    file_new(*host);
    EXPECT_EQ(host->questions, 2);
    EXPECT_EQ(res->buf_frames->current_value(), 0);
    EXPECT_TRUE(frame_buffer->images.empty());
    // The folder holds only the scan pair, so the first number is free.
    EXPECT_EQ(data_file(), path("quorvane_data_1.qv"));
    EXPECT_FALSE(data_set_unsaved());
    EXPECT_FALSE(res->disable_recording->current_value());
}

TEST_F(file_menu_commands, new_in_a_script_asks_nothing)
{
    open_recording("scan.qv");
    // With this change outstanding, New outside a script would turn to the host, as the test above
    // shows.
    res->corrected_pos->write(!res->corrected_pos->current_value());
    res->in_script->write(true);
    file_new(*host);  // asks nothing: any dialog fails the test
    EXPECT_EQ(host->questions, 0) << "the script asks before it closes a data set";
    EXPECT_EQ(res->buf_frames->current_value(), 0);
}

// --- Open ---------------------------------------------------------------------------------

TEST_F(file_menu_commands, open_reads_a_data_file_chosen_by_filter_or_by_its_extension)
{
    open_recording("scan.qv");
    ASSERT_TRUE(wxCopyFile(path("scan.qv"), path("CAPS.QV")));
    // The image file is named after the data file with an i added, so CAPS.QV needs CAPS.QVi on a
    // file system that tells case apart.
    ASSERT_TRUE(wxCopyFile(path("scan.qvi"), path("CAPS.QVi")));
    const struct {
        const char* name;
        int filter;
    } cases[] = {{"scan.qv", 0}, {"CAPS.QV", 1}};
    // The first case picks the Quorvane filter. The second picks All files, where the extension
    // has to decide, and does so whatever its case.
    for (const auto& c : cases) {
        clear_data();
        // Set to 0 so that the 5 found below can only come from this round's read.
        res->buf_frames->write(0);
        wxTEST_DIALOG(file_open(*host),
                      expect_file_dialog(path(c.name), c.filter).titled("Open file").with_wildcard(
                          "Quorvane file|*.qv|All files|*.*|DICOM files|*.dcm;*.DCM;*.dicom;*.ima;*.IMA;DICOMDIR|"
                          "MetaImage files|*.mha;*.mhd|NRRD files|*.nrrd;*.nhdr|Analyze files|*.hdr;*.img|"
                          "NIfTI files|*.nii;*.nii.gz;*.hdr;*.img|TIFF files|*.tif;*.tiff;*.TIF;*.TIFF|"
                          "Image sequences|*.png;*.jpg;*.jpeg;*.bmp;*.pnm;*.pgm;*.ppm;*.PNG;*.JPG;*.BMP"));
        EXPECT_EQ(res->buf_frames->current_value(), 5) << c.name;
        EXPECT_EQ(host->status, path(c.name)) << c.name;
    }
    // One stop for each of the two opens.
    EXPECT_EQ(host->stops, 2);
}

TEST_F(file_menu_commands, an_open_that_fails_leaves_the_program_as_it_was)
{
    open_recording("scan.qv");
    // The first line is valid and would set 3 frames; the failure comes later, so the check for 5
    // shows that a partly read file leaves no values behind.
    write_bytes(path("broken.qv"), "RES_BUF_FRAMES 3\nRES_NOT_A_NUMBER\nRES_BUF_WIDTH many\n");
    // Taken before the failed opens, to check that the buffer ends with the same images in the
    // same order.
    const std::vector<image_handle> images = frame_buffer->images;
    const struct {
        const char* name;
        int filter;
        const char* message;
    } cases[] = {
        {"broken.qv", 0, "Failed when reading"},
        {"scan.qvi", 1, "cannot be opened"},  // not a data file: handed to the medical-image importer
    };
    for (const auto& c : cases) {
        wxTEST_DIALOG(file_open(*host), expect_file_dialog(path(c.name), c.filter));
        EXPECT_TRUE(log.contains(wxLOG_Error, c.message)) << c.name;
        EXPECT_EQ(frame_buffer->images, images) << c.name;
        EXPECT_EQ(res->buf_frames->current_value(), 5) << c.name;
        EXPECT_EQ(data_file(), path("scan.qv")) << c.name;
        EXPECT_EQ(host->status, "unchanged") << c.name;
    }
}

TEST_F(file_menu_commands, open_cancelled_changes_nothing)
{
    wxTEST_DIALOG(file_open(*host), expect_file_dialog(path("x.qv"), 0, wxID_CANCEL));
    EXPECT_EQ(host->status, "unchanged");
    // Recording and live imaging are stopped before the answer is known, so cancelling still
    // counts one stop.
    EXPECT_EQ(host->stops, 1);
}

TEST_F(file_menu_commands, open_in_a_script_reads_the_scripts_file_and_reports_a_failure_to_it)
{
    open_recording("scan.qv");
    clear_data();
    res->buf_frames->write(0);
    // In a script the path comes from script_func_arg instead of a dialog.
    res->in_script->write(true);
    res->script_func_arg->write(path("scan.qv"));
    file_open(*host);  // asks nothing: any dialog fails the test
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    EXPECT_EQ(host->status, path("scan.qv"));

    res->script_func_arg->write(path("missing.qv"));
    file_open(*host);  // asks nothing: any dialog fails the test
    EXPECT_TRUE(log.contains(wxLOG_Error, "didn't open file successfully"));
    // The script gets the path straight after the full stop, with no space between; the test holds
    // the message to that exact text.
    EXPECT_EQ(res->script_write_message->current_value(), "ERROR Failed to open file." + path("missing.qv"));
}

// A script's FILE_OPEN hands a medical image, known by its name or its first bytes, to the
// importer (not installed here, which says so) rather than to the data-file reader.
TEST_F(file_menu_commands, open_in_a_script_hands_a_medical_image_to_the_importer)
{
    // The space after the second escape is needed: a hex escape takes in every hex digit that
    // follows, and the c of compressed is one.
    write_bytes(path("brain.nii.gz"), "\x1f\x8b compressed");
    // The name has no extension, so only the first bytes can tell what this is.
    write_bytes(path("headerless_nrrd"), "NRRD0004\ntype: short\n");
    res->in_script->write(true);
    for (const char* name : {"brain.nii.gz", "headerless_nrrd"}) {
        res->script_func_arg->write(path(name));
        file_open(*host);  // asks nothing: any dialog fails the test
        EXPECT_TRUE(log.contains(wxLOG_Error, (path(name) + " cannot be opened: DICOM and medical-image data").utf8_string()))
            << name;
        EXPECT_EQ(res->script_write_message->current_value(), "ERROR Failed to open file." + path(name)) << name;
    }
    EXPECT_FALSE(log.contains(wxLOG_Error, "Error opening file for reading"));
}

TEST_F(file_menu_commands, open_directory_hands_the_folder_to_the_importer)
{
    wxTEST_DIALOG(file_open_dir(*host), expect_dir_dialog(folder.path()));
    EXPECT_TRUE(log.contains(wxLOG_Error, (folder.path() + " cannot be opened").utf8_string()));
    // The importer failed, so no new data file may be shown, though the stop had already taken
    // place.
    EXPECT_EQ(host->status, "unchanged");
    EXPECT_EQ(host->stops, 1);
}

// --- Save and Save as ----------------------------------------------------------------------

TEST_F(file_menu_commands, save_writes_the_current_data_file)
{
    open_recording("scan.qv");
    // Removed so that finding the file again proves that Save wrote it.
    wxRemoveFile(path("scan.qv"));
    file_save(*host);  // asks nothing: any dialog fails the test
    EXPECT_TRUE(wxFileExists(path("scan.qv")));
    EXPECT_EQ(host->stops, 1);
}

TEST_F(file_menu_commands, save_as_names_both_files_after_the_chosen_name)
{
    open_recording("scan.qv");
    // The frames are compared byte for byte: saving under another name must not change them.
    const std::string frames = file_bytes(path("scan.qvi"));
    const struct {
        const char* chosen;
        const char* data;
        const char* image;
    } cases[] = {{"copy", "copy.qv", "copy.qvi"}, {"copy.dat", "copy.dat", "copy.dati"}};
    // A name without an extension gets .qv, while one with its own keeps it; the image file adds
    // an i to either, so copy.dat goes with copy.dati. The second round starts from the data set
    // the first one renamed.
    for (const auto& c : cases) {
        wxTEST_DIALOG(file_save_as(*host),
                      expect_file_dialog(path(c.chosen)).titled("Save file as").with_wildcard("Quorvane file|*.qv"));
        EXPECT_EQ(file_bytes(path(c.image)), frames) << c.chosen;
        EXPECT_TRUE(wxFileExists(path(c.data))) << c.chosen;
        EXPECT_EQ(host->status, path(c.data));
        // The image file is kept as a bare name without its folder, unlike the data file, whose
        // full path is shown.
        EXPECT_EQ(res->bin_im_filename->current_value(), c.image);
    }
}

TEST_F(file_menu_commands, converting_rf_data_onto_its_own_image_file_answered_no_leaves_the_files_untouched)
{
    open_recording("rf.qv", true);
    const std::string text = file_bytes(path("rf.qv"));
    const std::string frames = file_bytes(path("rf.qvi"));
    // Together with the bytes, this shows that the image file was not even replaced by an
    // identical one.
    const ino_t image_inode = inode_of(path("rf.qvi"));
    // Filter 1 is the raw data format, and rf becomes rf.qv, the open file. Converting would thus
    // write over rf.qvi, the source of the frames, hence the question.
    wxTEST_DIALOG(file_save_as(*host),
                  expect_file_dialog(path("rf"), 1)
                      .titled("Save RF file as")
                      .with_wildcard("Quorvane file|*.qv|Quorvane raw data file|*.qv"),
                  expect_message("Save file as", wxID_NO,
                                 "Saving RF data as a Quorvane raw data file with the same name\n"
                                 "will permanently overwrite the original data. Do you want to continue?"));
    EXPECT_EQ(file_bytes(path("rf.qv")), text);
    EXPECT_EQ(file_bytes(path("rf.qvi")), frames);
    EXPECT_EQ(inode_of(path("rf.qvi")), image_inode);
    // Still RF data: the conversion must not have begun in memory either.
    EXPECT_TRUE(res->buf_rf->current_value());
    EXPECT_EQ(host->status, "unchanged");
}

TEST_F(file_menu_commands, save_as_cancelled_changes_nothing)
{
    open_recording("scan.qv");
    wxTEST_DIALOG(file_save_as(*host), expect_file_dialog(path("copy"), 0, wxID_CANCEL));
    EXPECT_FALSE(wxFileExists(path("copy.qv")));
    EXPECT_EQ(data_file(), path("scan.qv"));
}

// --- Templates ----------------------------------------------------------------------------

TEST_F(file_menu_commands, save_as_template_appends_qvt_and_open_template_reads_it)
{
    wxTEST_DIALOG(file_save_template(*host), expect_file_dialog(path("setup"))
                                                 .titled("Save as template")
                                                 .with_wildcard("Template files|*.qvt|All files|*.*"));
    EXPECT_TRUE(wxFileExists(path("setup.qvt")));
    EXPECT_EQ(res->template_filename->current_value().GetFullPath(), path("setup.qvt"));
    EXPECT_EQ(host->template_saves, 1);
    EXPECT_EQ(host->stops, 0) << "Save as template leaves recording and live imaging alone";

    // Changed after the template was saved, so that reading it back has something to restore: 768
    // is the width the record held at that moment.
    res->buf_width->write(123);
    wxTEST_DIALOG(file_open_template(*host), expect_file_dialog(path("setup.qvt")).titled("Open Template"));
    EXPECT_EQ(res->buf_width->current_value(), 768);
    // This stop comes from opening the template, as saving it made none.
    EXPECT_EQ(host->stops, 1);
}

// --- Export frames ------------------------------------------------------------------------

TEST_F(file_menu_commands, export_with_no_valid_frame_says_so_and_changes_nothing)
{
    open_recording("scan.qv");
    // Frame 7 lies beyond the last one, 4, so the message comes and no file dialog follows.
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("7"),
                  expect_message("Export frames", wxID_OK, "No valid frames in specified range - nothing to save!"));
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("1", wxID_CANCEL));
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    // One stop for each export, the cancelled one included.
    EXPECT_EQ(host->stops, 2);
}

TEST_F(file_menu_commands, export_as_a_data_set_goes_on_with_the_subset_under_the_new_name)
{
    open_recording("scan.qv");
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("1,3"),
                  expect_file_dialog(path("out"), 0)
                      .titled("Export frames as")
                      .with_wildcard("Quorvane file|*.qv|Windows bitmap|*.bmp|PNG file|*.png|JPEG file|*.jpeg|"
                                     "TIFF file|*.tiff"));
    EXPECT_EQ(res->buf_frames->current_value(), 2);
    EXPECT_EQ(host->frame_count, 2);
    EXPECT_EQ(host->status, path("out.qv"));
    // Two frames of 16 by 12 pixels at one byte each: 384 bytes.
    EXPECT_EQ(file_bytes(path("out.qvi")).size(), 2u * 16 * 12);
}

TEST_F(file_menu_commands, export_questions_answered_cancel_change_nothing)
{
    open_recording("scan.qv", false, 6);
    // Three frames to a volume make two volumes of the 6 frames: 0-2 and 3-5.
    res->frames_in_vol->write(3);
    // The write above marked the data set as changed; clearing the marks keeps the first export
    // free of unsaved changes.
    base_res_t::clear_changed(data_file_mask);
    // Frame 0 is the first of its volume and frame 4 the second of the next, so the choice does
    // not fit the volumes and the question comes after the file name is chosen.
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("0,4"), expect_file_dialog(path("out"), 0),
                  expect_message("Partial volumes", wxID_CANCEL,
                                 "Warning: the specified range of frames in inconsistent over volumes.\n"
                                 "The data will be saved without volume information.\n"
                                 "Complete volume ranges are 0-2 and 3-5.\n\n"
                                 "Select OK to continue with partial volumes"));
    res->corrected_pos->write(!res->corrected_pos->current_value());
    host->changes_may_go = false;
    // Frames 0 and 3 hold the same place in their volumes, so no question about partial volumes is
    // expected; the export gets as far as the unsaved change and stops at the host's refusal.
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("0,3"), expect_file_dialog(path("out"), 0));
    EXPECT_EQ(host->questions, 1);
    EXPECT_EQ(res->buf_frames->current_value(), 6);
    EXPECT_EQ(data_file(), path("scan.qv"));
    EXPECT_FALSE(wxFileExists(path("out.qv")));
}

TEST_F(file_menu_commands, export_as_pictures_writes_one_numbered_picture_per_frame_and_changes_nothing)
{
    open_recording("scan.qv");
    // The chosen filter decides the format, not the extension: filter 2 is PNG although the name
    // ends in jpg.
    wxTEST_DIALOG(file_export_frames(*host), expect_text_entry("1,3"), expect_file_dialog(path("shot.jpg"), 2));
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    EXPECT_EQ(data_file(), path("scan.qv"));
    // The number is that of the frame, not a running count, in four digits before the extension:
    // frames 1 and 3 give 0001 and 0003.
    for (const char* name : {"shot0001.jpg", "shot0003.jpg"}) {
        wxImage picture;
        // Naming the PNG type makes the load fail for any other format, whatever the extension
        // says.
        EXPECT_TRUE(picture.LoadFile(path(name), wxBITMAP_TYPE_PNG)) << name << " holds no PNG picture";
        EXPECT_EQ(picture.GetWidth(), 16);
    }
}

} // namespace
