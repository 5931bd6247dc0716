// Exporting a chosen subset of a data set's frames as a new data set: what is written reads
// back as exactly that subset, and an export that fails leaves the data set in memory as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "files/data_set_io.h"
#include "files/frame_export.h"
#include "files/frame_selection.h"
#include "reslice/multi_sweeps.h"
#include "resources/late_bound_delete.h"
#include "tests/files/data_set_fixture.h"
#include "tools/synthetic_recording.h"

namespace {

// Runs exports on a synthetic recording of twelve frames and checks both the data set in memory
// and the files on disk. The fixture writes and loads the recording, adds contours, sweeps and a
// surface, clears the change marks and copies the frames, so that results can be held against that
// start. Successful exports are read back from their new files; failing ones must leave memory and
// change marks as they were. The helpers read the global buffer and resources, so they describe
// whatever data set is loaded when they are called.
constexpr int frame_count = 12;

// Owns its pixels, so a copy stays comparable after clear_data or an export has changed the global
// buffer.
struct frame_copy {
    std::vector<std::uint8_t> pixels;
    std::uint64_t stamp = 0;
    pose_t pose;
};

std::vector<frame_copy> frames_in_buffer()
{
    std::vector<frame_copy> frames;
    // Images, time stamps and positions run in parallel by index; at() throws if either of the
    // other two is shorter than the images. Each position must hold a pose, because it is
    // dereferenced unchecked.
    for (std::size_t i = 0; i < frame_buffer->images.size(); ++i) {
        const image_handle& image = frame_buffer->images[i];
        frame_copy copy;
        copy.pixels.assign(image.image(), image.image() + image.image_size());
        copy.stamp = frame_buffer->timestamps.at(i);
        copy.pose = *frame_buffer->positions.at(i).pose();
        frames.push_back(copy);
    }
    return frames;
}

bool same_frame(const frame_copy& a, const frame_copy& b)
{
    // The pose is compared byte for byte, with no tolerance: writing and reading back must not
    // round it.
    return a.pixels == b.pixels && a.stamp == b.stamp && std::memcmp(&a.pose, &b.pose, sizeof(pose_t)) == 0;
}

std::vector<std::int32_t> contour_frames(int object)
{
    std::vector<std::int32_t> frames;
    for (const frame_contours& entry : res->object->current_value()[object].frames)
        frames.push_back(entry.frame);
    return frames;
}

std::vector<std::int32_t> sweep_ends()
{
    std::vector<std::int32_t> ends;
    for (const sweep_record& sweep : res->sweeps->current_value()->sweeps)
        ends.push_back(sweep.last_frame);
    return ends;
}

// Surfaces are built by a higher layer; a stand-in address and a counting deleter show
// when the export releases them.
std::vector<surface_interp*> destroyed_surfaces;
int surface_stand_in = 0;
// Only the address is ever compared. It points to an int, so nothing may dereference it as a
// surface or really delete it.
surface_interp* const stand_in_surface = reinterpret_cast<surface_interp*>(&surface_stand_in);

class frame_export_test : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        synthetic_recording_options options;
        options.frames = frame_count;
        options.width = 16;
        options.height = 12;
        ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), options));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
        // Object 0 gets one contour on a frame the first test drops (2) and one on a frame it
        // keeps (5); object 1 gets only a dropped one (11).
        add_contour(0, 2);
        add_contour(0, 5);
        add_contour(1, 11);
        for (std::int32_t end : {3, 7, 11})
            res->sweeps->current_value()->sweeps.push_back(sweep_record{end, {}, {}, {}, {}});
        destroyed_surfaces.clear();
        late_bound_delete<surface_interp>::install([](surface_interp* s) { destroyed_surfaces.push_back(s); });
        res->surface(0)->write(stand_in_surface);
        // Filling the data set by hand may leave change marks. They are cleared last, so that
        // marks found later come from what the test did.
        base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
        original = frames_in_buffer();
    }

    void TearDown() override
    {
        res->surface(0)->write(nullptr);
        late_bound_delete<surface_interp>::install(nullptr);
        data_set_test::TearDown();
    }

    static void add_contour(int object, std::int32_t frame)
    {
        frame_contours entry;
        entry.frame = frame;
        // The frame number is also stored as a coordinate of the second point, which makes each
        // contour's points differ by frame.
        entry.contours.push_back(contour{{{1.0, 2.0}, {3.0, double(frame)}}, true, {}});
        res->object->current_value()[object].frames.push_back(entry);
    }

    bool data_set_unsaved() const
    {
        wxString groups;
        // Only the result matters here; the group names that the call fills in are dropped.
        return base_res_t::list_changed_groups(res_flag_data_header | res_flag_data_body, groups);
    }

    std::vector<frame_copy> original;
    captured_log log;
};

TEST_F(frame_export_test, the_exported_data_set_reads_back_as_exactly_the_chosen_frames)
{
    // The same choice as the text in the next line, written out: 4:6 includes both ends, and comma
    // and semicolon both separate entries.
    const std::vector<std::int32_t> chosen{1, 4, 5, 6, 10};
    ASSERT_TRUE(export_frames_as_data_set(parse_frame_ranges("1,4:6;10", frame_count), path("out")));

    // The program goes on with the subset under the new name.
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    EXPECT_EQ(res->buf_current_frame->current_value(), 0);
    EXPECT_EQ(res->ascii_filename->current_value().GetFullPath(), path("out.qv"));
    EXPECT_EQ(res->bin_im_filename->current_value(), "out.qvi");
    EXPECT_EQ(contour_frames(0), (std::vector<std::int32_t>{2})) << "frame 5 is the third kept frame";
    EXPECT_TRUE(contour_frames(1).empty());
    // Sweeps ending at 3, 7 and 11 keep frames {1}, {4, 5, 6} and {10}. These become new frames 0,
    // 1 to 3 and 4, so the last frames are 0, 3 and 4.
    EXPECT_EQ(sweep_ends(), (std::vector<std::int32_t>{0, 3, 4}));
    EXPECT_EQ(res->surface(0)->current_value(), nullptr);
    EXPECT_EQ(destroyed_surfaces, std::vector<surface_interp*>{stand_in_surface});
    EXPECT_EQ(file_bytes(path("out.qvi")).size(), 5u * 16 * 12);

    // Memory already holds the subset, so it is emptied first; what is compared below can then
    // only come from the written files.
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("out.qv")));
    const std::vector<frame_copy> read_back = frames_in_buffer();
    ASSERT_EQ(read_back.size(), chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i)
        EXPECT_TRUE(same_frame(read_back[i], original[static_cast<std::size_t>(chosen[i])])) << "frame " << i;
    EXPECT_EQ(contour_frames(0), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(sweep_ends(), (std::vector<std::int32_t>{0, 3, 4}));
    EXPECT_EQ(file_bytes(path("scan.qvi")).size(), std::size_t(frame_count) * 16 * 12) << "the source was touched";
}

// The frame choice, then the two values expected after reading the export back. The source has 4
// frames per volume, set by the test.
struct volume_export_case {
    const char* text;
    long exported_frames;
    long frames_per_volume;
};

TEST_F(frame_export_test, multiple_volume_data_keep_their_volumes_only_when_every_volume_keeps_the_same_frames)
{
    // Twelve frames at 4 per volume make three volumes. The first choice keeps two frames of each,
    // giving 6 frames at 2 per volume. The second keeps two, one and none, so the volumes are
    // given up and the count becomes 1.
    const volume_export_case cases[] = {
        {"0:1,4:5,8:9", 6, 2},
        {"0:1,4", 3, 1},
    };
    for (const volume_export_case& c : cases) {
        // The export before left the program on its subset, so each case loads the full recording
        // again.
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
        res->frames_in_vol->write(4);
        ASSERT_TRUE(export_frames_as_data_set(parse_frame_ranges(c.text, frame_count), path("volumes.qv")));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path("volumes.qv")));
        EXPECT_EQ(res->buf_frames->current_value(), c.exported_frames) << c.text;
        EXPECT_EQ(res->frames_in_vol->current_value(), c.frames_per_volume) << c.text;
    }
}

class failed_export : public frame_export_test {
protected:
    void expect_data_set_as_before() const
    {
        // A wrong count ends this helper here, before the loop could index past images_before.
        // That list must have been filled by remember_images before the export.
        ASSERT_EQ(frame_buffer->images.size(), std::size_t(frame_count));
        for (std::size_t i = 0; i < frame_buffer->images.size(); ++i)
            EXPECT_EQ(frame_buffer->images[i], images_before[i]) << "frame " << i;
        EXPECT_EQ(frame_buffer->timestamps.size(), std::size_t(frame_count));
        EXPECT_EQ(frame_buffer->positions.size(), std::size_t(frame_count));
        EXPECT_EQ(res->buf_frames->current_value(), frame_count);
        EXPECT_EQ(res->buf_current_frame->current_value(), 7);
        EXPECT_EQ(res->ascii_filename->current_value().GetFullPath(), path("scan.qv"));
        EXPECT_EQ(res->bin_im_filename->current_value(), "scan.qvi");
        EXPECT_EQ(res->frames_in_vol->current_value(), 4);
        EXPECT_EQ(contour_frames(0), (std::vector<std::int32_t>{2, 5}));
        EXPECT_EQ(contour_frames(1), (std::vector<std::int32_t>{11}));
        EXPECT_EQ(sweep_ends(), (std::vector<std::int32_t>{3, 7, 11}));
        EXPECT_EQ(res->surface(0)->current_value(), stand_in_surface);
        EXPECT_TRUE(destroyed_surfaces.empty());
        EXPECT_FALSE(data_set_unsaved()) << "a clean data set was left with unsaved marks";
    }

    void SetUp() override
    {
        frame_export_test::SetUp();
        // Values an export would change: a successful one sets the current frame to 0, and the
        // uneven choices 0:5 and 2:6 would turn 4 frames per volume into 1. A missed restore
        // therefore shows.
        res->buf_current_frame->write(7);
        res->frames_in_vol->write(4);
        base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
    }

    // Call this after any change the test itself makes to the images and before the export.
    void remember_images() { images_before = frame_buffer->images; }

    std::vector<image_handle> images_before;
};

TEST_F(failed_export, to_a_file_that_cannot_be_written_changes_nothing)
{
    remember_images();
    // The folder "missing" does not exist, so the output file cannot be opened.
    EXPECT_FALSE(export_frames_as_data_set(parse_frame_ranges("0:5", frame_count), path("missing/out")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for writing."));
    expect_data_set_as_before();
}

TEST_F(failed_export, whose_write_fails_half_way_puts_the_data_set_back)
{
    // A frame without an image cannot be written: the write fails after the data set was reduced.
    frame_buffer->images[4] = image_handle();
    // Taken after frame 4 was emptied, so the empty image is part of the state to be put back.
    remember_images();
    EXPECT_FALSE(export_frames_as_data_set(parse_frame_ranges("2:6", frame_count), path("out")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Failed to write binary data to binary file."));
    expect_data_set_as_before();
    EXPECT_FALSE(wxFileExists(path("out.qv")));
    EXPECT_FALSE(wxFileExists(path("out.qvi")));
    // The two entries are scan.qv and scan.qvi.
    EXPECT_EQ(folder.entry_count(), 2u) << "temporary files were left behind";
}

TEST_F(failed_export, onto_the_data_sets_own_files_leaves_them_intact)
{
    const std::string text = file_bytes(path("scan.qv"));
    const std::string frames = file_bytes(path("scan.qvi"));
    frame_buffer->images[4] = image_handle();
    remember_images();
    // The name gets its extension added, so the target is scan.qv, the file the data set was
    // loaded from. The chosen range includes the empty frame 4, which makes the write fail.
    EXPECT_FALSE(export_frames_as_data_set(parse_frame_ranges("2:6", frame_count), path("scan")));
    EXPECT_EQ(file_bytes(path("scan.qv")), text);
    EXPECT_EQ(file_bytes(path("scan.qvi")), frames);
    expect_data_set_as_before();
}

TEST_F(failed_export, of_dicom_backed_data_without_the_dicom_reader_is_refused_with_a_message)
{
    res->buf_dicom->write(true);
    // The test's own write to the flag must not count as an unsaved change.
    base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
    remember_images();
    EXPECT_FALSE(export_frames_as_data_set(parse_frame_ranges("0:5", frame_count), path("out")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "DICOM"));
    res->buf_dicom->write(false);
    base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
    expect_data_set_as_before();
    EXPECT_FALSE(wxFileExists(path("out.qv")));
}

} // namespace
