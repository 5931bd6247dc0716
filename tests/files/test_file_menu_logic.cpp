// The File menu's data-set operations without their dialogs: closing to a fresh default
// file pair, and Save as with its names, conversions and questions.
#include <gtest/gtest.h>

#include "files/data_set_closing.h"
#include "files/data_set_io.h"
#include "files/open_choice.h"
#include "files/save_as_plan.h"
#include "resources/display_derivation.h"
#include "tests/files/data_set_fixture.h"
#include "tools/synthetic_recording.h"

#include <sys/stat.h>

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

// The sizes matter to the tests: an 8-bit frame takes 16 * 12 = 192 bytes, so four frames fill
// 768. An RF frame has 8 * 20 = 160 samples, fewer than the image has pixels.
synthetic_recording_options small_recording(bool rf)
{
    synthetic_recording_options options;
    options.frames = 4;
    options.width = 16;
    options.height = 12;
    options.rf = rf;
    options.rf_vectors = 8;
    options.rf_samples = 20;
    return options;
}

// RF display images are derived by RF processing; a stand-in conversion makes them from the
// samples' low bytes.
void install_stand_in_rf_display()
{
    install_rf_display_conversion([](const std::int16_t* rf, std::int32_t rf_size, std::unique_ptr<std::uint8_t[]>& image,
                                     std::int32_t& image_size, std::int32_t& stamp, bool) {
        const std::int32_t size = res->buf_width->current_value() * res->buf_height->current_value();
        // An image that is already there is reused; only a missing one is allocated, and only then
        // is its size reported.
        if (!image) {
            image.reset(new std::uint8_t[static_cast<std::size_t>(size)]);
            image_size = size;
        }
        // The modulo starts again at the first sample when the image has more pixels than the
        // frame has samples, so the read stays inside the RF buffer.
        for (std::int32_t i = 0; i < size; ++i)
            image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rf[i % rf_size] & 0xff);
        stamp = 1;
    });
}

class file_menu_logic : public data_set_test {
protected:
    // The conversion is a global hook, so it is removed after every test, whether or not that test
    // installed it, and before the base fixture tidies up.
    void TearDown() override
    {
        install_rf_display_conversion(nullptr);
        data_set_test::TearDown();
    }

    // The data set is emptied between writing and reading, so what a test sees afterwards comes
    // from the file. A failing ASSERT returns from this helper only; the calling test goes on.
    void load(const wxString& name, bool rf)
    {
        ASSERT_TRUE(write_synthetic_recording(path(name), small_recording(rf)));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path(name)));
    }

    // Only the yes or no answer is used; the list of changed groups that the call fills in is
    // dropped.
    bool data_set_unsaved() const
    {
        wxString groups;
        return base_res_t::list_changed_groups(data_file_mask, groups);
    }

    captured_log log;
};

TEST_F(file_menu_logic, closing_names_the_first_default_pair_of_which_neither_file_exists)
{
    load("scan.qv", false);
    // Number 1 is taken by a data file and number 2 by an image file. One file of a pair is enough
    // to rule a number out, so 3 is the first free one.
    write_bytes(path("quorvane_data_1.qv"), "x");
    write_bytes(path("quorvane_data_2.qvi"), "x");
    // The starting value has no influence: the search begins at 1 again, and the variable comes
    // back as 4, one past the number chosen.
    int number = 9;
    const wxString data_file = close_data_set(number);
    EXPECT_EQ(data_file, path("quorvane_data_3.qv"));
    EXPECT_EQ(res->ascii_filename->current_value().GetFullPath(), path("quorvane_data_3.qv"));
    // The data file is held as a full path, the image file as a bare name without its folder.
    EXPECT_EQ(res->bin_im_filename->current_value(), "quorvane_data_3.qvi");
    EXPECT_EQ(number, 4);
}

TEST_F(file_menu_logic, closing_leaves_an_empty_clean_data_set_with_the_settings_of_before)
{
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), small_recording(false)));
    // The setting in force before the data set is opened (by hand or from a template).
    const long width_before = 640;
    // The width goes through three values: 640 set here, 16 taken from the opened file, and 640
    // again after closing.
    res->buf_width->write(width_before);
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    // Makes sure that opening the file really replaced the width, as otherwise the check for its
    // return would prove nothing.
    ASSERT_EQ(res->buf_width->current_value(), 16);
    res->alert_string->write("alert");
    calipers_t calipers;
    calipers.first_x = 4.0;
    // Closing resets these two flags but keeps the coordinates, which is why first_x gets a value
    // that can be recognised afterwards.
    calipers.first_set = calipers.second_set = true;
    res->calipers->write(calipers);
    res->corrected_pos->write(true);

    int number = 1;
    close_data_set(number);
    EXPECT_EQ(res->buf_frames->current_value(), 0);
    EXPECT_TRUE(frame_buffer->images.empty());
    EXPECT_FALSE(res->disable_recording->current_value());
    EXPECT_FALSE(res->corrected_pos->current_value());
    EXPECT_EQ(res->alert_string->current_value(), "");
    EXPECT_FALSE(res->calipers->current_value().first_set);
    EXPECT_FALSE(res->calipers->current_value().second_set);
    EXPECT_EQ(res->calipers->current_value().first_x, 4.0) << "the caliper points stay";
    EXPECT_EQ(res->buf_width->current_value(), width_before) << "the saved value did not return";
    // Closing itself resets several resources. None of that may count as an unsaved change, or the
    // next New or Close would ask about an empty data set.
    EXPECT_FALSE(data_set_unsaved());
}

// One row of the table: the kind of data and the filter index, counted from 0, and then whether
// the plan must convert the frames and write an image file.
struct plan_case {
    data_kind kind;
    int filter;
    bool convert;
    bool write_image;
};

TEST(save_as_plans, follow_the_kind_of_data_and_the_chosen_filter)
{
    // Filter 0 keeps the data as they are, and for DICOM data that means no image file is written.
    // Filter 1 converts and always needs an image file. Plain data have a single filter, hence a
    // single row.
    const plan_case cases[] = {
        {data_kind::plain, 0, false, true}, {data_kind::rf, 0, false, true},     {data_kind::rf, 1, true, true},
        {data_kind::dicom, 0, false, false}, {data_kind::dicom, 1, true, true},
    };
    for (const plan_case& c : cases) {
        const save_as_plan plan = plan_save_as(c.kind, c.filter, "/d/scan");
        EXPECT_EQ(plan.convert, c.convert) << int(c.kind) << "/" << c.filter;
        EXPECT_EQ(plan.write_image, c.write_image) << int(c.kind) << "/" << c.filter;
        // The kind and the filter do not affect the name: each plan gets the same data file.
        EXPECT_EQ(plan.names.data_path, "/d/scan.qv");
    }
    EXPECT_EQ(save_as_dialog_for(data_kind::plain).title, "Save file as");
    EXPECT_EQ(save_as_dialog_for(data_kind::plain).wildcard, "Quorvane file|*.qv");
    EXPECT_EQ(save_as_dialog_for(data_kind::rf).title, "Save RF file as");
    EXPECT_EQ(save_as_dialog_for(data_kind::dicom).title, "Save image file as");
    EXPECT_EQ(save_as_dialog_for(data_kind::dicom).wildcard, "Quorvane file|*.qv|Quorvane raw data file|*.qv");
}

TEST_F(file_menu_logic, save_as_of_plain_data_writes_both_files_under_the_new_name)
{
    load("scan.qv", false);
    // Read before saving, because after Save as the current data set no longer points at scan.qvi.
    const std::string frames = file_bytes(path("scan.qvi"));
    ASSERT_TRUE(save_data_set_as(plan_save_as(current_data_kind(), 0, path("copy"))));
    EXPECT_EQ(res->ascii_filename->current_value().GetFullPath(), path("copy.qv"));
    EXPECT_EQ(res->bin_im_filename->current_value(), "copy.qvi");
    EXPECT_EQ(file_bytes(path("copy.qvi")), frames);
    // The second save starts from the copy, not from the original. A name with its own extension
    // is kept, and the image file gets an i after it: copy.dat and copy.dati.
    ASSERT_TRUE(save_data_set_as(plan_save_as(current_data_kind(), 0, path("copy.dat"))));
    EXPECT_EQ(file_bytes(path("copy.dati")), frames);
}

TEST_F(file_menu_logic, converting_rf_data_onto_its_own_image_file_asks_first_and_then_saves_8_bit_frames)
{
    install_stand_in_rf_display();
    load("rf.qv", true);
    // The chosen name has no extension and becomes rf.qv, the very file that is open. Together
    // with filter 1, which converts, this is the combination that would destroy the 16-bit samples
    // on disk.
    const save_as_plan plan = plan_save_as(current_data_kind(), 1, path("rf"));
    EXPECT_EQ(overwrite_original_question(plan),
              "Saving RF data as a Quorvane raw data file with the same name\n"
              "will permanently overwrite the original data. Do you want to continue?");
    EXPECT_EQ(overwrite_original_question(plan_save_as(data_kind::rf, 0, path("rf"))), "") << "no conversion";
    // A conversion under another name leaves the original file alone, so there is nothing to ask.
    EXPECT_EQ(overwrite_original_question(plan_save_as(data_kind::rf, 1, path("other"))), "");
    EXPECT_EQ(sixteen_bit_conversion_question(plan), "");

    ASSERT_TRUE(save_data_set_as(plan));
    EXPECT_FALSE(res->buf_rf->current_value());
    EXPECT_EQ(res->frame_size->current_value(), 16 * 12);
    // Four frames of 192 bytes, 768 in all: the file was replaced as a whole and no RF samples
    // remain in it.
    EXPECT_EQ(file_bytes(path("rf.qvi")).size(), 4u * 16 * 12);
    EXPECT_EQ(frame_buffer->images.front().rf(), nullptr) << "the frames keep only their 8-bit images";
    // Reading the pair back shows that the data file describes the converted image file, not the
    // RF frames it held before.
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("rf.qv")));
    EXPECT_FALSE(res->buf_rf->current_value());
    EXPECT_EQ(res->buf_frames->current_value(), 4);
}

TEST_F(file_menu_logic, save_as_that_cannot_write_changes_nothing)
{
    install_stand_in_rf_display();
    load("rf.qv", true);
    const std::string frames = file_bytes(path("rf.qvi"));
    // The folder does not exist, so the write check fails. It has to come before the conversion,
    // because converting drops the RF samples from memory and they could not be brought back after
    // a failed save.
    EXPECT_FALSE(save_data_set_as(plan_save_as(current_data_kind(), 1, path("missing/rf"))));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for writing."));
    EXPECT_TRUE(res->buf_rf->current_value()) << "converted before the check";
    EXPECT_EQ(res->ascii_filename->current_value().GetFullPath(), path("rf.qv"));
    EXPECT_EQ(file_bytes(path("rf.qvi")), frames);
}

TEST_F(file_menu_logic, save_as_of_dicom_data_with_the_first_filter_writes_the_data_file_only)
{
    load("scan.qv", false);
    // The flag alone turns the plain recording into DICOM data as far as current_data_kind is
    // concerned; no DICOM file is needed.
    res->buf_dicom->write(true);
    const save_as_plan plan = plan_save_as(current_data_kind(), 0, path("dicom"));
    ASSERT_TRUE(save_data_set_as(plan));
    EXPECT_TRUE(wxFileExists(path("dicom.qv")));
    EXPECT_FALSE(wxFileExists(path("dicom.qvi")));
    // No image file was written, so the new data file must go on naming the one that holds the
    // frames.
    EXPECT_EQ(res->bin_im_filename->current_value(), "scan.qvi");
    EXPECT_TRUE(res->buf_dicom->current_value());
}

} // namespace

namespace {

// File > Open's choice of reader: a typed NRRD name keeps the default "Quorvane file" filter.
TEST_F(file_menu_logic, open_chooses_the_reader_by_extension_or_content_before_the_filter)
{
    write_synthetic_recording(path("scan.qv"), small_recording(false));
    write_bytes(path("ct.nrrd"), "NRRD0004\ntype: short\n");
    write_bytes(path("ct.mha"), "ObjectType = Image\n");
    write_bytes(path("headerless_nrrd"), "NRRD0005\ndimension: 3\n");
    write_bytes(path("headerless_meta"), "ObjectType = Image\nNDims = 3\n");
    // A DICOM file has a preamble of 128 bytes followed by the letters DICM, so the file is
    // recognised without an extension.
    write_bytes(path("IM0001"), std::string(128, '\0') + "DICM" + std::string(16, '\x02'));
    write_bytes(path("notes.txt"), "text of another kind");
    write_bytes(path("notes.txt.gz"), "\x1f\x8b");
    // NIfTI-1 headers without a telling name: 348 in either byte order, the magic at 344.
    const auto nifti_header = [](bool big_endian, const char* magic) {
        // The header size 348 is 0x15C. Little-endian it is stored as 5C 01 in bytes 0 and 1,
        // big-endian as 01 5C in bytes 2 and 3; the other bytes stay zero.
        std::string bytes(348, '\0');
        bytes[big_endian ? 2 : 1] = char(0x01);
        bytes[big_endian ? 3 : 0] = char(0x5C);
        // The magic takes four bytes including its closing zero, so the length is given
        // explicitly.
        return bytes.replace(344, 4, std::string(magic, 4));
    };
    write_bytes(path("headerless_nifti"), nifti_header(false, "n+1"));
    write_bytes(path("headerless_nifti_pair"), nifti_header(true, "ni1"));
    // The size field is intact, but 300 bytes end before the magic at 344, so the file must not
    // pass for NIfTI.
    write_bytes(path("too_short_for_nifti"), nifti_header(false, "n+1").substr(0, 300));
    ASSERT_EQ(mkfifo(path("pipe").utf8_string().c_str(), 0600), 0);
    // data_file is true where the Quorvane reader is expected and false where the file goes to the
    // import.
    const struct {
        const char* name;
        int filter;
        bool data_file;
    } cases[] = {
        {"scan.qv", 0, true},          {"scan.qv", 4, true},           {"ct.nrrd", 0, false},
        {"ct.mha", 0, false},          {"headerless_nrrd", 0, false},  {"headerless_meta", 0, false},
        {"IM0001", 0, false},          {"notes.txt", 0, true},         {"notes.txt", 1, false},
        {"missing.nhdr", 0, false},    {"DICOMDIR", 0, false},
        // Every name the import's volume readers take, under the first filter too.
        {"brain.nii", 0, false},       {"brain.nii.gz", 0, false},     {"BRAIN.NII.GZ", 0, false},
        {"pair.hdr", 0, false},        {"pair.img", 0, false},         {"ct.nhdr", 0, false},
        {"ct.mhd", 0, false},          {"headerless_nifti", 0, false}, {"headerless_nifti_pair", 0, false},
        {"too_short_for_nifti", 0, true}, {"notes.txt.gz", 0, true},
        // A FIFO is not opened to look at its first bytes: that would wait for a writer.
        {"pipe", 0, true},             {"pipe", 2, false},
    };
    // Many of the names were never created, such as brain.nii, so their extension alone decides.
    // The filter matters only when neither name nor content tells: notes.txt is a data file under
    // filter 0 and an import under filter 1, while scan.qv ignores filter 4.
    for (const auto& c : cases)
        EXPECT_EQ(opens_as_data_file(path(c.name), c.filter), c.data_file) << c.name << " filter " << c.filter;
}

} // namespace
