// Whole data sets on disk: write, read, write again; the failures of a read; a save that
// fails half-way; the checks on sizes and counts taken from a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/safe_save.h"
#include "tests/files/data_set_fixture.h"
#include "tools/synthetic_recording.h"

namespace {

// Runs whole data sets, a text data file and its image file, through the program's reader and
// writer in a temporary folder. The values under test live in the shared res and frame_buffer, so
// a test that reads its own files back first empties or changes that memory; what it then compares
// has come from disk. The failing reads start from a recognisable state and check it afterwards.
// The failing saves swap a line codec, claim more frames than are held, or kill a forked child in
// mid-commit, then compare files and unsaved marks. A captured_log has to exist before the call
// whose messages it checks.
ino_t inode_of(const wxString& path)
{
    struct stat info {};
    // Gives 0 for a file that cannot be looked up, so the caller compares the bytes of the file as
    // well.
    return ::stat(path.fn_str(), &info) == 0 ? info.st_ino : 0;
}

// The name becomes the last part of the test's name, so it may hold letters, digits and
// underscores but no spaces or dashes.
struct recording_kind {
    const char* name;
    bool rf;
    bool with_poses;
};

class data_set_round_trip : public data_set_test, public testing::WithParamInterface<recording_kind> {
protected:
    // The image sizes and the RF sizes are both filled in whatever the kind is; rf decides which
    // pair sets the size of a frame.
    synthetic_recording_options options() const
    {
        synthetic_recording_options o;
        o.frames = 7;
        o.width = 64;
        o.height = 48;
        o.rf = GetParam().rf;
        o.rf_vectors = 16;
        o.rf_samples = 100;
        o.with_poses = GetParam().with_poses;
        return o;
    }
};

TEST_P(data_set_round_trip, write_read_write_gives_the_same_files_and_leaves_the_image_file_alone)
{
    const synthetic_recording_options o = options();
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    const std::string first_text = file_bytes(path("scan.qv"));
    const std::string first_frames = file_bytes(path("scan.qvi"));
    // An RF sample takes two bytes and a pixel one: 2 * 16 * 100 = 3200 bytes a frame against 64 *
    // 48 = 3072, so the seven frames make 22400 or 21504 bytes.
    const std::int64_t frame_bytes = o.rf ? 2 * o.rf_vectors * o.rf_samples : o.width * o.height;
    EXPECT_EQ(first_frames.size(), std::size_t(o.frames * frame_bytes));

    // Read into an empty data set, as after File > New.
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    EXPECT_EQ(res->buf_frames->current_value(), o.frames);
    EXPECT_EQ(res->buf_rf->current_value(), o.rf);
    EXPECT_EQ(res->pos_rec->current_value(), o.with_poses);
    EXPECT_EQ(frame_buffer->images.size(), std::size_t(o.frames));
    // Without recorded poses the list of positions stays empty; it does not hold one blank entry
    // for each frame.
    EXPECT_EQ(frame_buffer->positions.size(), o.with_poses ? std::size_t(o.frames) : 0u);
    // The unsaved mark on the image file name is what makes the image file due. A read has to
    // leave it clear, or the save below would write the frames again.
    EXPECT_FALSE(res->bin_im_filename->is_unsaved());
    EXPECT_TRUE(res->disable_recording->current_value());

    // Taken before the save: a file replaced by a renamed copy has a new inode even when its bytes
    // are the same, which a comparison of contents would miss.
    const ino_t image_inode = inode_of(path("scan.qvi"));
    ASSERT_TRUE(try_write_quorvane_file(path("scan.qv")));
    // Equal text shows that numbers and line order survive a read and a write without drifting.
    EXPECT_EQ(file_bytes(path("scan.qv")), first_text);
    EXPECT_EQ(inode_of(path("scan.qvi")), image_inode) << "an image file that was not due was rewritten";
    EXPECT_EQ(file_bytes(path("scan.qvi")), first_frames);
    // The data file and the image file, with no temporary file or old version beside them.
    EXPECT_EQ(folder.entry_count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(kinds, data_set_round_trip,
                         testing::Values(recording_kind{"images_with_poses", false, true},
                                         recording_kind{"images_without_poses", false, false},
                                         recording_kind{"rf_with_poses", true, true},
                                         recording_kind{"rf_without_poses", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(data_set_test, the_frames_read_back_are_the_frames_written)
{
    synthetic_recording_options o{.frames = 3, .width = 32, .height = 16};
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    // Copies of the handles, taken before clear_data() empties the buffer; the comparison below
    // reaches the original pixels through them.
    const std::vector<image_handle> written = frame_buffer->images;
    const std::vector<std::uint64_t> stamps = frame_buffer->timestamps;
    // Copied by value, because the position it comes from is gone after clear_data().
    const pose_t last_pose = *frame_buffer->positions.back().pose();
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(0, std::memcmp(written[i].image(), frame_buffer->images[i].image(), 32 * 16)) << i;
    // Time stamps are whole numbers and must come back exactly. Pose values pass through decimal
    // text, so the checks after this one allow a small rounding error.
    EXPECT_EQ(frame_buffer->timestamps, stamps);
    EXPECT_NEAR(frame_buffer->positions.back().pose()->z, last_pose.z, 1e-5);
    EXPECT_NEAR(frame_buffer->positions.back().pose()->azimuth, last_pose.azimuth, 1e-5);
}

// --- Reads that fail leave everything as it was ------------------------------------------

class data_set_failures : public data_set_test {
protected:
    // A valid small data set on disk: 3 frames of 4 x 2 pixels with poses.
    void write_valid_files(long image_bytes = 24)
    {
        // Each IM line holds a time stamp and six pose values, and there is one for each of the
        // three frames the header announces.
        write_text("scan.qv", header(3, "RES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\n") + "RES_BIN_IM_FILENAME scan.qvi\n"
                                  + "IM 10 1 2 3 4 5 6\nIM 20 1 2 3 4 5 6\nIM 30 1 2 3 4 5 6\n");
        // At one byte a pixel, 3 * 4 * 2 = 24 bytes is exactly what the header asks for.
        write_bytes(path("scan.qvi"), std::string(image_bytes, '\x7f'));
    }

    // The sizes are pasted in as they are, so each must be a complete line with its own line
    // break; otherwise it would run into RES_POS_REC.
    static std::string header(int frames, const std::string& sizes)
    {
        return "RES_BUF_FRAMES " + std::to_string(frames) + "\n" + sizes + "RES_POS_REC true\nRES_END_HEADER\n";
    }

    void write_text(const char* name, const std::string& text) { write_bytes(path(name), text); }

    // The state a failed read must leave: a fiducial, a renamed object, a comment, an
    // earlier file name and frame count.
    void set_up_state_before()
    {
        // The failing files that carry segmentation lines put Nasion at 9 9 9, so a position that
        // was not put back shows up against 1, 2, 3.
        res->landmarks->current_value()->add({1, 2, 3}, "Nasion", landmark_fiducial);
        // The same files hold an OBJECT 2 line with the name Spleen, which would replace this one.
        res->object->current_value()[2].name = "Liver";
        res->comment->current_value()->push_back("kept");
        res->ascii_filename->write(wxFileName(path("before.qv")));
        // Differs from the widths in the failing files, so a header value that stays behind is
        // noticed.
        res->buf_width->write(320);
    }

    void expect_state_as_before()
    {
        EXPECT_EQ(res->ascii_filename->current_value().GetFullName(), "before.qv");
        EXPECT_EQ(res->buf_width->current_value(), 320);
        // The frame count and the version are not written by set_up_state_before(); these are the
        // values the test starts with.
        EXPECT_EQ(res->buf_frames->current_value(), 0);
        EXPECT_EQ(res->version->current_value(), "6.03");
        EXPECT_TRUE(frame_buffer->images.empty());
        EXPECT_TRUE(frame_buffer->timestamps.empty());
        EXPECT_TRUE(frame_buffer->positions.empty());
        const auto& marks = res->landmarks->current_value()->entries;
        // Guards the access to marks[0]. A failed ASSERT leaves this helper only; the calling test
        // goes on.
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].name, "Nasion");
        EXPECT_EQ(marks[0].position, (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(res->object->current_value()[2].name, "Liver");
        EXPECT_EQ(*res->comment->current_value(), std::vector<wxString>{"kept"});
        EXPECT_TRUE(res->object->current_value()[0].frames.empty());
        // The switch belongs to the resources as a whole, so a read that returned early with
        // writes still suspended would affect whatever runs next in this process.
        EXPECT_FALSE(base_res_t::writes_are_suspended());
    }
};

// The control for the failing cases: the layout they are built on does read, so each of them fails
// for the defect it adds.
TEST_F(data_set_failures, a_valid_file_reads)
{
    write_valid_files();
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
    EXPECT_EQ(frame_buffer->images.size(), 3u);
}

// One broken data file, given as its complete text, with the size of the scan.qvi beside it. Every
// listed message must be logged as an error; further errors are allowed.
struct failing_read {
    const char* name;
    std::string data_file;
    long image_bytes;
    std::vector<std::string> messages;
};

class failing_reads : public data_set_failures, public testing::WithParamInterface<failing_read> {};

TEST_P(failing_reads, report_their_messages_and_change_nothing)
{
    // Comes before the read, so that anything the file changes can be told from what was there.
    set_up_state_before();
    write_text("scan.qv", GetParam().data_file);
    // Written for every case, also where the data file names another image file or none, so
    // scan.qvi itself is missing in no case.
    write_bytes(path("scan.qvi"), std::string(GetParam().image_bytes, '\x7f'));
    // A file that moves the fiducial and adds to every container before it fails.
    captured_log log;
    EXPECT_FALSE(try_read_quorvane_file(path("scan.qv")));
    for (const std::string& message : GetParam().messages)
        EXPECT_TRUE(log.contains(wxLOG_Error, message)) << message;
    expect_state_as_before();
}

// Announces three frames of 4 x 2 pixels with poses, which an image file of 24 bytes fills
// exactly.
const std::string frames3 = "RES_BUF_FRAMES 3\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_POS_REC true\nRES_END_HEADER\n";
// Body lines for landmarks, objects, contours, sweeps and curves, placed ahead of the faulty line.
// The reader has met them by the time it fails, so they test whether it undoes its work.
const std::string segmentation_first = "FIDUCIAL 9 9 9 Nasion\nLANDMARK 1 1 1 Tip\nOBJECT 2 1 1 2 3 1.0 Spleen\n"
                                       "CONT 0 1 1 1 1 2 2\nSWEEPS 1 2\nCURVE 0 0 Rim\n";
// Completes frames3: the image file's name and one IM line for each of its three frames.
const std::string three_frames = "RES_BIN_IM_FILENAME scan.qvi\nIM 10 1 2 3 4 5 6\nIM 20 1 2 3 4 5 6\nIM 30 1 2 3 4 5 6\n";

// Several cases sit right at a limit. 23 bytes is one short of the 24 needed. The time stamp
// 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit number holds. 100000000
// frames of 16384 x 16384 need 26843545600000000 bytes; those sizes pass the check on each value,
// so the length of the image file has to stop the read. The over-long line carries 5 << 20 =
// 5242880 characters. The cases without RES_END_HEADER show that sizes are checked even when the
// header never ends, and the one with RF sizes that they are checked for plain images too.
INSTANTIATE_TEST_SUITE_P(
    cases, failing_reads,
    testing::Values(
        failing_read{"short_image_file", frames3 + segmentation_first + three_frames, 23,
                     {"Failed to read binary data from binary file.", "Failed when reading RES_BIN_IM_FILENAME"}},
        failing_read{"missing_image_file", frames3 + "RES_BIN_IM_FILENAME other.qvi\n", 24,
                     {"Error opening data file for reading in."}},
        failing_read{"missing_size_lines", "RES_BUF_FRAMES 3\nRES_BUF_RF true\nRES_RF_SAMPLES 10\nRES_END_HEADER\n",
                     24, {"File specifies RF data, but either rf_samples or rf_vectors is missing."}},
        failing_read{"frame_count_mismatch",
                     frames3 + segmentation_first + "RES_BIN_IM_FILENAME scan.qvi\nIM 10\nIM 20\n", 24,
                     {"Inconsistent frame count vs RES_BUF_FRAMES value when reading file."}},
        failing_read{"more_frame_lines_than_frames", frames3 + three_frames + "IM 40 1 2 3 4 5 6\n", 24,
                     {"Inconsistent frame count vs RES_BUF_FRAMES value when reading file.",
                      "Failed when reading IM 40 1 2 3 4 5 6"}},
        failing_read{"malformed_value", frames3 + segmentation_first + "RES_VID_XPOS 12abc\n", 24,
                     {"Failed when reading RES_VID_XPOS 12abc"}},
        failing_read{"malformed_frame_line", frames3 + segmentation_first + "RES_BIN_IM_FILENAME scan.qvi\nIM abc\n",
                     24, {"Problem reading timestamp in image IM line"}},
        failing_read{"overflowing_time_stamp",
                     frames3 + "RES_BIN_IM_FILENAME scan.qvi\nIM 18446744073709551616 1 2 3 4 5 6\n", 24,
                     {"Problem reading timestamp in image IM line"}},
        failing_read{"negative_size", "RES_BUF_FRAMES 3\nRES_BUF_WIDTH -4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\n", 24,
                     {"RES_BUF_WIDTH as -4"}},
        failing_read{"huge_size", "RES_BUF_FRAMES 3\nRES_BUF_WIDTH 2000000000\nRES_BUF_HEIGHT 2000000000\n"
                                  "RES_END_HEADER\n",
                     24, {"RES_BUF_WIDTH as 2000000000"}},
        failing_read{"negative_frame_count", "RES_BUF_FRAMES -3\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\n",
                     24, {"RES_BUF_FRAMES as -3"}},
        failing_read{"frame_count_beyond_the_image_file",
                     "RES_BUF_FRAMES 100000000\nRES_BUF_WIDTH 16384\nRES_BUF_HEIGHT 16384\nRES_END_HEADER\n"
                     "RES_BIN_IM_FILENAME scan.qvi\n",
                     24, {"fewer than the 26843545600000000 bytes"}},
        failing_read{"header_without_its_end_and_huge_sizes",
                     "RES_BUF_WIDTH 65536\nRES_BUF_HEIGHT 65536\nRES_BUF_FRAMES 0\n", 24, {"RES_BUF_WIDTH as 65536"}},
        failing_read{"header_without_its_end_and_a_negative_frame_count", "RES_BUF_FRAMES -1\n", 24,
                     {"RES_BUF_FRAMES as -1"}},
        failing_read{"image_data_with_rf_sizes_beyond_their_bounds",
                     "RES_BUF_FRAMES 0\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_RF_VECTORS 100000\nRES_END_HEADER\n", 24,
                     {"RES_RF_VECTORS as 100000"}},
        failing_read{"second_image_file_line", frames3 + three_frames + "RES_BIN_IM_FILENAME scan.qvi\n", 24,
                     {"The data file has more than one RES_BIN_IM_FILENAME line.",
                      "Failed when reading RES_BIN_IM_FILENAME scan.qvi"}},
        failing_read{"over_long_line", frames3 + segmentation_first + "RES_CAL_PROBE " + std::string(5 << 20, 'p') + "\n",
                     24, {"A line of the file is longer than"}},
        failing_read{"body_contours_without_frame_count", "RES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\n"
                                                          "CONT 0 1 1 1 1\n",
                     24, {"Header of data file does not contain RES_BUF_FRAMES line but body contains CONT lines"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the data file itself is absent, so the read fails before there is a line to parse; the
// state must survive that path as well.
TEST_F(data_set_failures, a_missing_file_changes_nothing)
{
    set_up_state_before();
    captured_log log;
    EXPECT_FALSE(try_read_quorvane_file(path("absent.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for reading in."));
    expect_state_as_before();
}

// /dev/zero never ends and never yields a line break, so a reader that simply looked for the end
// of the first line would not come back. Such paths have to be refused by their kind.
TEST_F(data_set_failures, folders_and_endless_files_fail_and_change_nothing)
{
    wxMkdir(path("folder.qv"));
    const struct {
        wxString path;
        wxString message;
    } cases[] = {{path("folder.qv"), path("folder.qv") + " is a folder, not a file that can be read."},
                 {"/dev/zero", "/dev/zero is a character device, not a file that can be read."}};
    // Set up once for both paths: the first failed read must leave the state intact for the
    // second.
    set_up_state_before();
    for (const auto& unreadable : cases) {
        // A new log for each path, so a message from the first cannot satisfy the check on the
        // second.
        captured_log log;
        EXPECT_FALSE(try_read_quorvane_file(unreadable.path)) << unreadable.path;
        EXPECT_TRUE(log.contains(wxLOG_Error, unreadable.message.utf8_string())) << unreadable.message;
        expect_state_as_before();
    }
}

// 0x110000 is one past U+10FFFF, the last Unicode code point. The save has to fail as a whole,
// because dropping the one line would lose the user's comment unnoticed.
TEST_F(data_set_failures, lines_that_cannot_be_written_fail_the_save_instead_of_vanishing)
{
    write_valid_files();
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    // A character beyond Unicode has no UTF-8 form.
    res->comment->current_value()->push_back(wxString("beyond ") + wxUniChar(0x110000));
    captured_log log;
    EXPECT_FALSE(try_write_quorvane_file(path("copy.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "A line holds characters that have no UTF-8 form"));
    // No copy.qv existed before, so a failed save must not leave even a partial file under that
    // name.
    EXPECT_FALSE(wxFileExists(path("copy.qv")));
}

struct frameless_case {
    const char* name;
    const char* image_file_name;  // of the data set before it is saved
};

class frameless_saves : public data_set_failures, public testing::WithParamInterface<frameless_case> {};

// A data set without frames has no image file. Whatever image file name was in memory before, the
// data file saved from it must not ask for one that cannot be opened.
TEST_P(frameless_saves, open_again)
{
    write_text("empty.qv", "RES_BUF_FRAMES 0\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\nRES_XTRANS 2.5\n");
    // Written before the read. empty.qv has no RES_BIN_IM_FILENAME line of its own, and no file
    // called gone.qvi exists.
    res->bin_im_filename->write(GetParam().image_file_name);
    ASSERT_TRUE(try_read_quorvane_file(path("empty.qv")));
    ASSERT_TRUE(try_write_quorvane_file(path("saved.qv")));
    // Overwrites the value in memory, so the 2.5 checked at the end can only come from saved.qv.
    res->xtrans->write(0.0);
    captured_log log;
    EXPECT_TRUE(try_read_quorvane_file(path("saved.qv"))) << file_bytes(path("saved.qv"));
    EXPECT_EQ(res->xtrans->current_value(), 2.5);
}

INSTANTIATE_TEST_SUITE_P(cases, frameless_saves,
                         testing::Values(frameless_case{"without_an_image_file_name", ""},
                                         frameless_case{"with_a_stale_image_file_name", "gone.qvi"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three frames but two IM lines. With RES_POS_REC true the frame_count_mismatch case is refused
// for this; without poses the read accepts it and the save has to cope with the missing line.
TEST_F(data_set_failures, frames_without_frame_lines_still_save_when_no_poses_are_recorded)
{
    write_text("scan.qv", "RES_BUF_FRAMES 3\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_POS_REC false\nRES_END_HEADER\n"
                          "RES_BIN_IM_FILENAME scan.qvi\nIM 10\nIM 20\n");
    write_bytes(path("scan.qvi"), std::string(24, '\x7f'));
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    ASSERT_TRUE(try_write_quorvane_file(path("scan.qv")));
    // The third frame had no IM line, so it is saved with time stamp 0, and the file again has one
    // line a frame.
    EXPECT_NE(file_bytes(path("scan.qv")).find("IM 10\nIM 20\nIM 0\n"), std::string::npos);
}

TEST_F(data_set_failures, unknown_names_and_lines_of_the_other_region_are_skipped)
{
    // The skipped lines are blank ones, an unknown name, a known name in lower case, and a header
    // resource repeated after RES_END_HEADER. None of them may fail the read.
    write_text("scan.qv", "# a comment\n\n  \t\nRES_NOT_A_RESOURCE 5\nres_buf_width 9\nRES_BUF_FRAMES 0\n"
                          "RES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\nRES_BUF_WIDTH 99\n#note\n");
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
    // Neither the 9 under the lower-case name nor the 99 from the body has replaced the header's
    // 4.
    EXPECT_EQ(res->buf_width->current_value(), 4);
    // The text is kept without its leading "# ", and the #note line after the header is not among
    // the comments.
    EXPECT_EQ(*res->comment->current_value(), std::vector<wxString>{"a comment"});
}

TEST_F(data_set_failures, a_file_without_a_version_line_is_upgraded_as_version_3_6)
{
    write_text("scan.qv", "RES_BUF_FRAMES 0\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\n"
                          "RES_THICKNESS_SCALE_MM 40\n");
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
    // The upgrade multiplies the old value by ten: 40 in the file becomes 400 in memory.
    EXPECT_EQ(res->thickness_scale_mm->current_value(), 400);
    EXPECT_EQ(res->version->current_value(), "6.03");
    // The version in memory is no longer what the file says, so it stays marked until a save
    // writes it.
    EXPECT_TRUE(res->version->is_unsaved());
}

TEST_F(data_set_failures, a_successful_read_leaves_no_data_file_resource_unsaved)
{
    write_valid_files();
    // scan.qv has no RES_XTRANS line. The mark set here must go although the read never meets this
    // resource.
    res->xtrans->write(4.5);
    // Without a mark to begin with, the check after the read would prove nothing.
    ASSERT_TRUE(res->xtrans->is_unsaved());
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    wxString groups;
    EXPECT_FALSE(base_res_t::list_changed_groups(3, groups)) << groups;
}

// --- Saving never destroys what was on disk ----------------------------------------------

bool failing_curve_writer(wxOutputStream&)
{
    wxLogError("simulated failure while writing CURVE lines");
    return false;
}

// The failure comes late, after the new frames and most lines have been produced, so it shows
// whether the old files are touched before the new ones are complete.
TEST_F(data_set_test, a_save_that_fails_half_way_leaves_the_previous_data_set_readable)
{
    synthetic_recording_options o{.frames = 4, .width = 16, .height = 8};
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    const std::string old_text = file_bytes(path("scan.qv"));
    const std::string old_frames = file_bytes(path("scan.qvi"));

    // New frames make the image file due again; the last body lines then fail to write.
    o.frames = 6;
    make_synthetic_recording(o);
    // Writes the name back unchanged; the write is there for the unsaved mark it sets, which makes
    // the image file due.
    res->bin_im_filename->write(res->bin_im_filename->current_value());
    // line_codec_slot() gives access to the shared codec itself, so a copy is kept to put back.
    // Only EXPECT checks stand between the swap and the restore: an ASSERT that failed there would
    // return and leave the broken writer in place.
    const line_codec curve_codec = line_codec_slot(line_codec_id::curve);
    line_codec_slot(line_codec_id::curve).write = failing_curve_writer;
    {
        captured_log log;
        EXPECT_FALSE(try_write_quorvane_file(path("scan.qv")));
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing out resource: CURVE"));
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing data file."));
    }
    line_codec_slot(line_codec_id::curve) = curve_codec;

    EXPECT_EQ(file_bytes(path("scan.qv")), old_text);
    EXPECT_EQ(file_bytes(path("scan.qvi")), old_frames);
    EXPECT_EQ(folder.entry_count(), 2u) << "temporary files were left behind";
    // The image file is still due, so the next save writes the new frames with the new data file.
    EXPECT_TRUE(res->bin_im_filename->is_unsaved());
    ASSERT_TRUE(try_write_quorvane_file(path("scan.qv")));
    // Six frames of 16 * 8 bytes make 768, where the old file held 512.
    EXPECT_EQ(file_bytes(path("scan.qvi")).size(), 6u * 16 * 8);

    clear_data();
    // Sets the count to zero by hand, so that the six frames found below come from the file.
    res->buf_frames->write(0);
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
    EXPECT_EQ(frame_buffer->images.size(), 6u);
}

// Counts down the commit steps left before the child ends itself. It is set after the fork, so the
// parent's copy stays 0; it must be at least 1 when the steps begin, because an unsigned 0 would
// wrap around.
std::size_t steps_to_go = 0;
void die_at_chosen_step(safe_save::commit_step)
{
    // _exit runs no destructors or exit handlers and flushes no streams, so the save gets no
    // chance to tidy up, much as if it had been killed. Status 0 tells the parent that the chosen
    // step was reached.
    if (--steps_to_go == 0)
        ::_exit(0);
}

TEST_F(data_set_test, a_save_killed_after_any_step_of_its_commit_opens_as_the_old_or_the_new_data_set)
{
    synthetic_recording_options o{.frames = 4, .width = 16, .height = 8};
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    const std::string old_text = file_bytes(path("scan.qv"));
    const std::string old_frames = file_bytes(path("scan.qvi"));
    // A whole save of the old pair with new frames: synced, two old versions kept, journal,
    // two replacements, journal removed, two old versions dropped.
    const std::size_t commit_steps = 9;
    // Once one cut has left the new data set, every later cut must leave it too; this remembers
    // that the turning point has passed.
    bool saw_new = false;
    for (std::size_t cut = 1; cut <= commit_steps; ++cut) {
        SCOPED_TRACE(testing::Message() << "saving process killed after commit step " << cut);
        // The previous round may have ended with the new pair on disk, so each round starts again
        // from the old one.
        write_bytes(path("scan.qv"), old_text);
        write_bytes(path("scan.qvi"), old_frames);
        o.frames = 6;
        make_synthetic_recording(o);
        res->ascii_filename->write(wxFileName(path("scan.qv")));
        // Marks the image file as due, so that the commit replaces both files and goes through all
        // nine steps.
        res->bin_im_filename->write(res->bin_im_filename->current_value());
        // The child inherits the six-frame recording in memory and saves it; its end leaves the
        // memory of the test process alone.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            steps_to_go = cut;
            safe_save::observe_commit_steps(die_at_chosen_step);
            try_write_quorvane_file(path("scan.qv"));
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child exits with 1 if the save returns before the chosen step, so a commit with
        // fewer steps than expected is noticed here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save finished before the cut";

        clear_data();
        res->buf_frames->write(0);
        captured_log log;
        // Opening the data set is also what settles the interrupted commit: afterwards the pair
        // must be whole and the extra files gone.
        ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
        const std::size_t frames = frame_buffer->images.size();
        // The frame count tells the versions apart: 4 for the old and 6 for the new. Any other
        // number fails below.
        if (frames == 4) {
            EXPECT_FALSE(saw_new) << "an older data set came back after a newer one was complete";
            EXPECT_EQ(file_bytes(path("scan.qv")), old_text);
            EXPECT_EQ(file_bytes(path("scan.qvi")), old_frames);
        } else {
            EXPECT_EQ(frames, 6u);
            EXPECT_EQ(file_bytes(path("scan.qvi")).size(), 6u * 16 * 8);
            saw_new = true;
        }
        EXPECT_EQ(folder.entry_count(), 2u) << "the commit's leftovers survived the next open";
    }
    // After the ninth step nothing is left to do, so at least the last cut must have given the new
    // data set.
    EXPECT_TRUE(saw_new);
}

// The data-set resources whose values have not reached their file yet.
std::vector<const base_res_t*> unsaved_data_set_resources()
{
    // Filled in the order of the resource list, so two results can be compared directly as long as
    // the same resources are marked.
    std::vector<const base_res_t*> unsaved;
    for (const base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource()) {
        if (r->in_data_file() && r->is_unsaved())
            unsaved.push_back(r);
    }
    return unsaved;
}

struct failing_save {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything; they work
    // through the shared state.
    void (*break_the_save)();  // the save then fails after writing the header and part of the body
};

class failing_saves : public data_set_test, public testing::WithParamInterface<failing_save> {};

// A save that cleared each mark as it wrote the line would, after a later failure, pass off values
// as saved that are in no file.
TEST_P(failing_saves, leave_every_unsaved_mark_as_it_was)
{
    synthetic_recording_options o{.frames = 2, .width = 8, .height = 8};
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    // Unsaved values in the header and among the body lines written before the failure.
    res->comment->write(res->comment->current_value());
    res->xtrans->write(4.5);
    GetParam().break_the_save();
    // Taken after break_the_save(), because breaking the save may itself write resources and so
    // mark them.
    const std::vector<const base_res_t*> unsaved_before = unsaved_data_set_resources();
    // Makes sure there are marks to lose, one in the header and one in the body; otherwise equal
    // lists would say little.
    ASSERT_TRUE(res->comment->is_unsaved() && res->xtrans->is_unsaved());
    wxString groups_before;
    base_res_t::list_changed_groups(3, groups_before);

    {
        captured_log log;
        EXPECT_FALSE(try_write_quorvane_file(path("scan.qv")));
    }
    // Compares the exact resources; the group names below check the same through the list made for
    // changed groups.
    EXPECT_EQ(unsaved_data_set_resources(), unsaved_before);
    wxString groups_after;
    base_res_t::list_changed_groups(3, groups_after);
    EXPECT_EQ(groups_after, groups_before);
}

INSTANTIATE_TEST_SUITE_P(
    cases, failing_saves,
    testing::Values(failing_save{"curve_lines_fail",
                                 [] { line_codec_slot(line_codec_id::curve).write = failing_curve_writer; }},
                    // A frame count beyond the frames held fails the due image file at its third frame.
                    failing_save{"image_file_fails",
                                 [] {
                                     // Two frames are held, so the third has no data to write.
                                     res->buf_frames->write(3);
                                     res->bin_im_filename->write(res->bin_im_filename->current_value());
                                 }}),
    [](const testing::TestParamInfo<failing_save>& info) { return std::string(info.param.name); });

TEST_F(data_set_test, an_image_file_that_cannot_be_written_keeps_the_old_files)
{
    synthetic_recording_options o{.frames = 2, .width = 8, .height = 8};
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    const std::string old_text = file_bytes(path("scan.qv"));
    // A frame count beyond the frames held makes the image write fail at its third frame.
    res->buf_frames->write(3);
    // Without this mark the image file would not be due, and the save would not try to write the
    // frames.
    res->bin_im_filename->write(res->bin_im_filename->current_value());
    captured_log log;
    EXPECT_FALSE(try_write_quorvane_file(path("scan.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Failed to write binary data to binary file."));
    EXPECT_EQ(file_bytes(path("scan.qv")), old_text);
    // The image file still holds the two old frames of 8 * 8 = 64 bytes each.
    EXPECT_EQ(file_bytes(path("scan.qvi")).size(), 2u * 64);
    EXPECT_EQ(folder.entry_count(), 2u);
}

TEST_F(data_set_test, a_data_file_that_cannot_be_created_is_reported)
{
    captured_log log;
    // The folder does not exist, and the save reports that instead of creating it.
    EXPECT_FALSE(try_write_quorvane_file(path("no-such-folder/scan.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for writing."));
}

TEST_F(data_set_test, clearing_keeps_fiducials_and_the_model_object)
{
    // The reference is used again after clear_data(), so clearing has to empty this landmarks
    // object in place and not put another one there.
    landmarks& marks = *res->landmarks->current_value();
    marks.add({0, 0, 0}, "Tip", landmark_3d);
    marks.add({1, 1, 1}, "Nasion", landmark_fiducial);
    // This slot is exempt from clearing; object 3 below stands for the ordinary ones, which lose
    // both their contours and their name.
    res->object->current_value()[shape_model_object].name = "model";
    res->object->current_value()[3].add_contour(5, contour{});
    res->object->current_value()[3].name = "Liver";
    clear_data();
    ASSERT_EQ(marks.entries.size(), 1u);
    EXPECT_EQ(marks.entries[0].name, "Nasion");
    EXPECT_EQ(res->object->current_value()[shape_model_object].name, "model");
    EXPECT_TRUE(res->object->current_value()[3].frames.empty());
    // A cleared object goes back to a default name made from its index.
    EXPECT_EQ(res->object->current_value()[3].name, "Object 3");
}

TEST_F(data_set_test, dicom_data_sets_are_refused_clearly_until_dicom_support_exists)
{
    // The header and sizes are well formed, so RES_BUF_DICOM is what the read stumbles over.
    write_bytes(path("scan.qv"), "RES_BUF_FRAMES 1\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_BUF_DICOM true\n"
                                 "RES_END_HEADER\nRES_BIN_IM_FILENAME series\n");
    // The folder named as the image source exists, so the refusal cannot be put down to a missing
    // path.
    wxMkdir(path("series"));
    captured_log log;
    EXPECT_FALSE(try_read_quorvane_file(path("scan.qv")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "DICOM data cannot be opened in this version yet"));
    EXPECT_FALSE(open_dicom(path("series")));
}

} // namespace
