// The block-volume, MetaImage, NRRD, NIfTI and Analyze readers through the import's one entry,
// against files written by the test's own writers of each format.
#include "tests/import/quiet_import_ui.h"
#include "import/import_refusal.h"
#include "import/stored_volume.h"
#include "import/volume_readers.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/volume_writers.h"
#include "tests/support/cost_meter.h"
#include "tests/support/sanitizer_build.h"

#include <wx/filefn.h>

#include <zlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <random>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

// Fixture for the format tests. Its checks read what the last call left behind: the scales pending
// in `res`, the statics of `dicom_utility` and the records in `log`. A test therefore reads a file
// first and checks afterwards, before another read replaces that state.
class volume_reader_test : public dicom_import_test {
protected:
    // The test's writers and the C calls (stat, mkfifo, gzopen) take narrow names, while the
    // readers take the wide string that `path` gives. Both must name the same file, so the narrow
    // one is derived from `path` as UTF-8.
    std::string file(const char* name) { return path(name).utf8_string(); }

    // Values 0 .. w*h*d-1 shifted by `base`, slice after slice.
    static std::vector<std::int32_t> ramp(int count, std::int32_t base)
    {
        std::vector<std::int32_t> v(std::size_t(count), 0);
        for (int i = 0; i < count; ++i)
            v[std::size_t(i)] = base + i;
        return v;
    }

    // Compares as many values as the list holds, from the first on, so a list must not be longer
    // than the pose. `k` has already moved on when the message is built, hence the `k - 1` there.
    // The first three values are a position in centimetres: a slice at 24 mm gives 2.4.
    void expect_pose(const frame& f, std::initializer_list<float> pose)
    {
        std::size_t k = 0;
        for (float p : pose)
            EXPECT_NEAR(f.pose[k++], p, 1e-5) << "pose value " << k - 1;
    }

    // Every pixel centre of frame `f`, slice `k` of a volume `w` x `h`, where the affine (to RAS
    // millimetres, as nibabel prints it) puts voxel (i, j, k).
    void expect_placed_as(const frame& f, int k, int w, int h, const double (&ras)[3][4])
    {
        const mtx m = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
        // The scales are centimetres per pixel of the volume read last. A header or first frame of
        // the same volume must have been read before this check, or the pixel centres are laid out
        // with another file's spacing.
        const double xs = res->xscale->pending_value(), ys = res->yscale->pending_value();
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // A frame's origin is the corner of its first pixel, so a centre lies half a pixel
                // further in: with 0.05 cm pixels, pixel 0 is at 0.025 cm. The factor 10 turns
                // centimetres into the affine's millimetres.
                const point3 p = point3_scale(10, mtx_transform_point(m, {(i + 0.5) * xs, (j + 0.5) * ys, 0}));
                // Poses have x growing to the left and y to the back, RAS the other way round, so
                // these two change sign and z stays.
                const double got[3] = {-p.x, -p.y, p.z};
                for (int r = 0; r < 3; ++r)
                    EXPECT_NEAR(got[r], ras[r][0] * i + ras[r][1] * j + ras[r][2] * k + ras[r][3], 1e-4)
                        << "voxel " << i << ", " << j << ", " << k << ", RAS coordinate " << r;
            }
    }

    // Warnings logged since record `from` of the log that hold `text` (any text when empty).
    bool warned_since(std::size_t from, const std::string& text) const
    {
        // `find` of an empty text succeeds at position 0, which is how an empty `text` matches any
        // warning. Only records at warning level count, so a message logged at another level does
        // not satisfy a check. A `from` at or past the end gives false.
        const auto records = log.records();
        for (std::size_t k = from; k < records.size(); ++k)
            if (records[k].level == wxLOG_Warning && records[k].text.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool warned(const std::string& text) const { return warned_since(0, text); }
    // Taken just before the read under test and handed to `warned_since`, so that a warning left
    // by an earlier case of the same loop cannot pass for this one's.
    std::size_t log_mark() const { return log.records().size(); }
};

// ------------------------------------------------------------------------------------------
// Block volumes

std::vector<volume_block> three_images_after_two_records(int w = 3, int h = 2)
{
    // Five blocks of which the last three are slices. The first two are there to be passed over,
    // so frame 0 of the volume is block 2 and frame k is block k + 2.
    std::vector<volume_block> blocks(5);
    blocks[0].kind = 7;
    blocks[1].kind = 1;  // an image record before the first flagged one: not offered
    blocks[1].width = w;
    blocks[1].height = h;
    // No slice holds the value 9, so this block would show in the samples if it were offered by
    // mistake.
    blocks[1].samples.assign(std::size_t(w * h), 9);
    for (int i = 2; i < 5; ++i) {
        volume_block& b = blocks[std::size_t(i)];
        b.width = w;
        b.height = h;
        // Only the first slice carries the flag. The two after it must be offered as well, which
        // shows that the flag marks where the images begin and not each image.
        b.image_flag = i == 2 ? 1 : 0;
        b.x_mm = 0.7f;
        b.y_mm = 0.9f;
        b.thickness_mm = 1.5f;
        // Blocks 2, 3 and 4 lie at 24, 36 and 48 mm, which the poses give back as 2.4, 3.6 and 4.8
        // cm.
        b.position_mm = 12.0f * float(i);
        // Each value names its block and pixel: 4005 is pixel 5 of block 4. A slice taken from the
        // wrong block, or begun at the wrong byte, cannot give the expected numbers.
        for (int k = 0; k < w * h; ++k)
            b.samples.push_back(std::uint16_t(1000 * i + k));
    }
    return blocks;
}

TEST_F(volume_reader_test, block_volume_offers_the_blocks_from_the_first_image_block)
{
    // The birth date comes before the scan date here, but the alert text puts the scan first. Days
    // above 12 in one of the dates keep day and month from being swapped unseen.
    write_block_volume(file("scan.vol"), three_images_after_two_records(), pack_date(3, 4, 1950),
                       pack_date(28, 11, 2021));
    const frame f0 = read(path("scan.vol"));
    ASSERT_EQ(f0.result, 6);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);  // n - 2
    EXPECT_EQ(res->buf_width->pending_value(), 3);
    EXPECT_EQ(res->buf_height->pending_value(), 2);
    EXPECT_NEAR(res->xscale->pending_value(), 0.07, 1e-7);
    EXPECT_NEAR(res->yscale->pending_value(), 0.09, 1e-7);
    // Stored values turn into real ones as sample * `dicom_hum` + `dicom_hub`, so the first
    // sample, 2000, stands for 1 * 2000 - 1000 = 1000.
    EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 1);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), -1000);
    EXPECT_TRUE(res->pos_rec->pending_value());
    EXPECT_EQ(res->bin_im_filename->pending_value(), path("scan.vol"));
    EXPECT_EQ(f0.samples, (std::vector<std::uint16_t>{2000, 2001, 2002, 2003, 2004, 2005}));
    expect_pose(f0, {0, 0, 2.4f, 0, 0, 0});
    EXPECT_EQ(res->alert_string->pending_value(), "Scanned on 28/11/2021, DOB 03/04/1950");
    // The units differ between the two statics: the slice thickness is in centimetres (1.5 mm
    // gives 0.15), while the pixel spacing stays in millimetres.
    EXPECT_NEAR(dicom_utility::slice_thickness, 0.15, 1e-7);
    EXPECT_NEAR(dicom_utility::x_spacing[0], 0.7, 1e-6);

    const frame f2 = read_frame(path("scan.vol"), 2, 1);
    ASSERT_EQ(f2.result, 6);
    EXPECT_EQ(f2.samples[5], 4005);
    expect_pose(f2, {0, 0, 4.8f, 0, 0, 0});
    // `frames_8bit` is a static that the 8-bit Analyze test expects to be true, so a 16-bit read
    // has to leave it false whatever was read before.
    EXPECT_FALSE(dicom_utility::frames_8bit);
    EXPECT_EQ(read_frame(path("scan.vol"), 3, 2).result, 0) << "no fourth image block";
    // With -1 for both indices and no buffers to fill, the reader answers 1 for a file it accepts,
    // not a number of pixels.
    EXPECT_EQ(volume_readers::read(wxFileName(path("scan.vol")), -1, -1, nullptr, nullptr, nullptr), 1);
}

TEST_F(volume_reader_test, block_volume_refuses_blocks_that_do_not_fit_the_file)
{
    // Each case is a plain function that damages the good set of blocks in one way. The lambdas
    // capture nothing, which is what lets them convert to the function pointer held here.
    struct damage {
        const char* what;
        void (*apply)(std::vector<volume_block>&);
    };
    // Every change is made to block 2, the first slice. The width case also sets the height to 0,
    // so that the claim of 40000 x 0 pixels asks for no samples and the file's length alone cannot
    // be the ground for refusing it.
    const damage cases[] = {
        {"samples cut short", [](std::vector<volume_block>& b) { b[2].samples.resize(3); }},
        {"width above 32767", [](std::vector<volume_block>& b) { b[2].width = 40000, b[2].height = 0; }},
        {"negative height", [](std::vector<volume_block>& b) { b[2].height = -2; }},
        {"negative pixel size", [](std::vector<volume_block>& b) { b[2].x_mm = -1; }},
        {"not an image", [](std::vector<volume_block>& b) { b[2].kind = 3; }},
        {"no flagged block", [](std::vector<volume_block>& b) { b[2].image_flag = 0; }},
    };
    for (const damage& d : cases) {
        std::vector<volume_block> blocks = three_images_after_two_records();
        d.apply(blocks);
        // The damaged block is the file's last: nothing after it to borrow bytes from.
        blocks.resize(3);
        write_block_volume(file("bad.vol"), blocks, 0, 0);
        EXPECT_EQ(read(path("bad.vol")).result, 0) << d.what;
    }
    // A block offset pointing past the end of the file.
    write_block_volume(file("cut.vol"), three_images_after_two_records(), 0, 0);
    // A slice's samples take 3 x 2 x 2 = 12 bytes, so the 20 bytes cut off the end are more than
    // one slice's worth.
    std::filesystem::resize_file(file("cut.vol"), std::filesystem::file_size(file("cut.vol")) - 20);
    // No read of this file went before, so the call itself says that a frame has 3 x 2 = 6 pixels.
    // The earlier calls followed a read of the same volume.
    EXPECT_EQ(read_frame(path("cut.vol"), 2, 0, 6).result, 0) << "last slice short";
}

// ------------------------------------------------------------------------------------------
// MetaImage

TEST_F(volume_reader_test, metaimage_reads_signed_and_unsigned_slices_with_their_offset_poses)
{
    // `hub` is the intercept the reader should report and `first_stored` the unsigned sample it
    // should hand out for the value `base`.
    struct element_case {
        bool is_signed;
        std::int32_t base;
        double hub;
        std::uint16_t first_stored;
    };
    // Signed values are shifted by 32768 to fit unsigned samples: -1024 becomes 31744, and the
    // intercept of -32768 undoes it. The unsigned case starts at 40000, which a reader taking it
    // for a signed number would see as -25536.
    for (const element_case& c : {element_case{true, -1024, -32768, 31744}, element_case{false, 40000, 0, 40000}}) {
        write_raw16(file("ct.raw"), ramp(4 * 3 * 2, c.base));
        write_text(file("ct.mhd"), metaimage_header(4, 3, 2, "ct.raw", c.is_signed));
        const frame f0 = read(path("ct.mhd"));
        ASSERT_EQ(f0.result, 12) << c.is_signed;
        EXPECT_EQ(res->buf_frames->pending_value(), 2);
        // The spacings of 0.5 and 0.25 mm come back in centimetres. They differ so that swapped
        // axes would fail here and in the half-pixel steps of the pose below.
        EXPECT_NEAR(res->xscale->pending_value(), 0.05, 1e-9);
        EXPECT_NEAR(res->yscale->pending_value(), 0.025, 1e-9);
        EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), c.hub);
        EXPECT_EQ(f0.samples[0], c.first_stored);
        // Offset is the first pixel's centre, half a pixel in from the frame's corner.
        expect_pose(f0, {1.0f - 0.025f, -2.0f - 0.0125f, 3.0f, 0, 0, 0});
        const frame f1 = read_frame(path("ct.mhd"), 1, 1);
        ASSERT_EQ(f1.result, 12);
        // Pixel 11 of slice 1 is the last of the file: 12 values of slice 0 and 11 more give the
        // 23 added to the first.
        EXPECT_EQ(f1.samples[11], std::uint16_t(c.first_stored + 23));
        // Only z moves between the slices, by the 2 mm slice spacing: 3.0 + 0.2 cm.
        expect_pose(f1, {1.0f - 0.025f, -2.0f - 0.0125f, 3.2f, 0, 0, 0});
        EXPECT_NEAR(dicom_utility::slice_thickness, 0.2, 1e-9);
        EXPECT_NEAR(dicom_utility::y_spacing[1], 0.25, 1e-9);
        EXPECT_EQ(read_frame(path("ct.mhd"), 2, 2).result, 0) << "beyond the third size";
    }
}

// Raw data are read in blocks for their range and then slice by slice as frames ask for them:
// a volume of several blocks, its extremes drawn into any block, gives every value back
// (exactly where 16-bit samples hold it, else to within half a step), in whatever order the
// slices are read; a file cut short after its header was read gives no frame rather than
// another's values.
TEST_F(volume_reader_test, raw_volumes_of_many_blocks_give_every_value_in_any_slice_order)
{
    // 128 x 128 x 80 is 1310720 values, or 2.5 times 2^19. The last block is thus only half full,
    // which covers the end of a volume that is no whole number of blocks.
    constexpr int w = 128, h = 128, d = 80;  // 2.5 blocks of values
    constexpr std::size_t count = std::size_t(w) * h * d;
    struct element_case {
        const char* type;
        int bytes;
        bool big_endian;
        double low, high;  // values drawn in this range
        bool integral;
    };
    // The whole-number types must come back exactly, so their ranges have to fit 16 bits: the
    // 32-bit case spans 65000 steps, far from zero, and needs a shift but no scaling. The floating
    // types cannot be exact and are allowed half a step.
    const element_case cases[] = {
        {"MET_FLOAT", 4, false, -3000.5, 2000.25, false},
        {"MET_INT", 4, true, 100000, 165000, true},
        {"MET_UCHAR", 1, false, 0, 255, true},
        {"MET_SHORT", 2, true, -32768, 32767, true},
        {"MET_DOUBLE", 8, false, -1e-3, 5e-3, false},
    };
    // Every run draws other values. The trace prints the seed with a failure, and putting that
    // number here repeats the run.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const element_case& c : cases) {
        SCOPED_TRACE(c.type);
        // The rest lie well within: a range taken from the first block alone would miss them.
        const double quarter = (c.high - c.low) / 4;
        // The bulk of the values keeps to the middle half of the range. For bytes that is 63.75 to
        // 191.25, floored to 63 to 191, so 0 and 255 occur only where they are planted below.
        std::uniform_real_distribution<double> draw(c.low + quarter, c.high - quarter);
        std::vector<double> values(count);
        for (double& v : values)
            v = c.integral ? std::floor(draw(random)) : draw(random);
        // The extremes lie in blocks after the first (of 2^19 values).
        std::uniform_int_distribution<std::size_t> later(std::size_t(1) << 19, count - 1);
        // Should both draws name the same place, the high value stands there. The check still
        // holds, since it compares with `values` as finally written, not with the range.
        values[later(random)] = c.low;
        values[later(random)] = c.high;
        // The file's bytes are built here, element by element, because the shared 16-bit writer
        // cannot give other types or byte orders.
        std::string bytes(count * std::size_t(c.bytes), '\0');
        for (std::size_t i = 0; i < count; ++i) {
            char* at = bytes.data() + i * std::size_t(c.bytes);
            const double v = values[i];
            if (c.bytes == 1) {
                const auto e = std::uint8_t(v);
                std::memcpy(at, &e, 1);
            } else if (c.bytes == 2) {
                const auto e = std::int16_t(v);
                std::memcpy(at, &e, 2);
            } else if (c.integral) {
                const auto e = std::int32_t(v);
                std::memcpy(at, &e, 4);
            } else if (c.bytes == 4) {
                const auto e = float(v);
                std::memcpy(at, &e, 4);
                // The file holds the value rounded to a float. Keeping that as the truth leaves
                // the rounding of the test's own writer out of the half-step tolerance.
                values[i] = e;
            } else {
                std::memcpy(at, &v, 8);
            }
            // The elements were copied in this computer's order, taken to be little-endian, so
            // turning each one's bytes round gives the big-endian form that the header announces.
            // Single bytes need no turning.
            if (c.big_endian)
                std::reverse(at, at + c.bytes);
        }
        write_text(file("big.raw"), bytes);
        write_text(file("big.mhd"), std::string("ObjectType = Image\nNDims = 3\nDimSize = 128 128 80\n")
                                        + "ElementByteOrderMSB = " + (c.big_endian ? "True" : "False")
                                        + "\nElementType = " + c.type + "\nElementDataFile = big.raw\n");
        // All cases use the same two file names. Dropping the kept volume makes each case read its
        // range and values from the file just written.
        forget_stored_volume();
        ASSERT_EQ(read(path("big.mhd")).result, w * h);
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        // A step is as wide as the slope, so rounding to the nearest sample errs by half of it at
        // most: a slope of 0.08 allows 0.04. The extra 1e-9 covers the arithmetic of turning
        // samples back.
        const double tolerance = c.integral ? 0 : slope * (0.5 + 1e-9);
        std::vector<int> order(d);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        // The slices are asked for in random order, which a reader that only moves forward through
        // the file would get wrong.
        for (const int k : order) {
            const frame f = read_frame(path("big.mhd"), k, k);
            ASSERT_EQ(f.result, w * h) << "slice " << k;
            // Misses are counted and reported once for each slice. A check on every value could
            // print 16384 messages for a single wrong slice.
            std::size_t off = 0;
            for (std::size_t i = 0; i < f.samples.size(); ++i) {
                // Slices lie one after another in the file, so pixel i of slice k is value k *
                // 16384 + i: slice 2 begins at 32768.
                const double truth = values[std::size_t(k) * w * h + i];
                off += std::abs(f.samples[i] * slope + intercept - truth) > tolerance ? 1 : 0;
            }
            EXPECT_EQ(off, 0u) << "values of slice " << k << " not given back";
        }
        // Half the bytes hold slices 0 to 39. The header was read while the file was whole, so the
        // last slice, 79, is still within the volume's count but no longer in the file.
        std::filesystem::resize_file(file("big.raw"), bytes.size() / 2);
        EXPECT_EQ(read_frame(path("big.mhd"), d - 1, d - 1).result, 0) << "a slice the file no longer holds";
    }
    // The kept volume outlives a test, so it is dropped here too, before the files it was read
    // from go away.
    forget_stored_volume();
}

// A data file given new values of the same size and time stamp: by a copy that keeps the time
// (renamed over the old one, as cp -p and tar do) or rewritten where it lies with its time put back.
enum class same_stamp_change { renamed_over, rewritten_in_place };

// The two times of a file that matter here. A program can set the modified time to what it likes
// with utimensat, but the file system sets the changed time itself at every write, rename or
// change of attributes.
struct stamp {
    timespec modified{};
    timespec changed{};
};

stamp stamp_of(const std::string& name)
{
    // The word `struct` is needed because the function `stat` hides the type of the same name.
    struct stat info{};
    // An ASSERT would not compile in a function that returns a value. If the call fails, the test
    // is marked failed and the zeroed times are returned.
    EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
    return {info.st_mtim, info.st_ctim};
}

void set_modified_time(const std::string& name, timespec modified)
{
    // The call takes the access time first and the modified time second; both get the same value.
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

// Waits until the file system's clock, which stamps changes in steps of a few milliseconds, has
// moved past `name`'s change time: a change made then gets a change time of its own.
void wait_for_a_new_change_time(const std::string& name, const std::string& probe)
{
    // The probe is a second file beside the first, so both are stamped by the same clock.
    // Rewriting `name` itself to find out would alter the very time that is being compared.
    const timespec last = stamp_of(name).changed;
    for (;;) {
        write_text(probe, "tick");
        const timespec now = stamp_of(probe).changed;
        // Any difference ends the wait, in seconds or in nanoseconds. The loop writes the probe
        // again and again until the clock has moved and has no limit of its own.
        if (now.tv_sec != last.tv_sec || now.tv_nsec != last.tv_nsec)
            return;
    }
}

// Replaces a file's bytes so that neither its size nor its modified time gives the change away.
// The new bytes must be as many as the old. A failed ASSERT in here ends only this function, not
// the test that called it.
void change_keeping_size_and_time(const std::string& name, const std::string& bytes, same_stamp_change how)
{
    // Read before anything is written, since the writing itself sets a new modified time.
    const timespec modified = stamp_of(name).modified;
    // The copy gets the old time before it takes the name, so a file of that name with another
    // time is never seen. What tells the two apart afterwards is that the name now leads to a
    // different file.
    if (how == same_stamp_change::renamed_over) {
        write_text(name + ".copy", bytes);
        set_modified_time(name + ".copy", modified);
        ASSERT_EQ(std::rename((name + ".copy").c_str(), name.c_str()), 0);
        return;
    }
    // Written in place, the file stays the same one with the same size and modified time, so only
    // its change time can differ. Without the wait, old and new bytes could fall in one step of
    // the clock and look alike to any reader.
    wait_for_a_new_change_time(name, name + ".probe");
    {
        // Opened for both reading and writing, the stream does not empty the file first. The inner
        // scope closes it before the time is put back; bytes flushed later would set a new
        // modified time.
        std::fstream out(name, std::ios::in | std::ios::out | std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
    set_modified_time(name, modified);
}

TEST_F(volume_reader_test, a_data_file_changed_keeping_its_size_and_time_is_read_anew)
{
    constexpr int w = 16, h = 8, d = 3;
    constexpr std::size_t count = std::size_t(w) * h * d;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Floats of a range the second values lie far beyond: read under the first values' mapping
    // they come back pinned to its ends.
    const auto draw_values = [&](float low, float high) {
        std::uniform_real_distribution<float> draw(low, high);
        std::vector<float> values(count);
        for (float& v : values)
            v = draw(random);
        return values;
    };
    // The floats go out in this computer's byte order, and the header written below names none, so
    // the test relies on the reader's default being the same.
    const auto bytes_of = [](const std::vector<float>& values) {
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    };
    // Reads the header afresh and then every slice, turning samples back with the slope and
    // intercept of this read. Values mapped by an older read's range would miss the half-step
    // tolerance by far.
    const auto expect_read_as = [&](const std::vector<float>& values, const char* which) {
        ASSERT_EQ(read(path("v.mhd")).result, w * h) << which;
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        std::size_t off = 0;
        for (int k = 0; k < d; ++k) {
            const frame f = read_frame(path("v.mhd"), k, k);
            ASSERT_EQ(f.result, w * h) << which << ", slice " << k;
            for (std::size_t i = 0; i < f.samples.size(); ++i)
                off += std::abs(f.samples[i] * slope + intercept - values[std::size_t(k) * w * h + i])
                               > slope * (0.5 + 1e-6)
                           ? 1
                           : 0;
        }
        EXPECT_EQ(off, 0u) << which << ": values not given back";
    };
    for (const same_stamp_change how : {same_stamp_change::renamed_over, same_stamp_change::rewritten_in_place}) {
        SCOPED_TRACE(how == same_stamp_change::renamed_over ? "renamed over" : "rewritten in place");
        forget_stored_volume();
        // The second range reaches well outside the first: a value of 3000 under a mapping made
        // for 0 to 100 could come back as 100 at most.
        const std::vector<float> first = draw_values(0, 100), second = draw_values(-500, 4000);
        write_text(file("v.raw"), bytes_of(first));
        write_text(file("v.mhd"), "ObjectType = Image\nNDims = 3\nDimSize = 16 8 3\nElementType = MET_FLOAT\n"
                                  "ElementDataFile = v.raw\n");
        expect_read_as(first, "the first values");
        // The kept volume is deliberately not dropped between the two reads. The reader has to
        // notice by itself that the file behind the unchanged header is another one.
        change_keeping_size_and_time(file("v.raw"), bytes_of(second), how);
        expect_read_as(second, "the values that replaced them");
    }
    forget_stored_volume();
}

TEST_F(volume_reader_test, a_data_file_changed_between_the_slices_of_a_load_gives_no_further_slice)
{
    constexpr int w = 16, h = 8, d = 3;
    constexpr std::size_t count = std::size_t(w) * h * d;
    enum class change { new_values, cut_short, removed };
    // One way of disturbing a load under way. `slices_before` says how many slices are read first;
    // 0 means that the change comes straight after the header was read.
    struct change_case {
        const char* what;
        const char* element_type;
        int bytes;
        change how;
        int slices_before = 1;  // slices read before the change
    };
    // Floats are mapped by their range, which new values change; 16-bit values keep their mapping,
    // so that only the file's change tells new slices from old.
    const change_case cases[] = {
        {"floats given new values", "MET_FLOAT", 4, change::new_values},
        {"16-bit values given new values", "MET_USHORT", 2, change::new_values},
        {"floats cut short", "MET_FLOAT", 4, change::cut_short},
        {"16-bit values removed", "MET_USHORT", 2, change::removed},
        // The header read gave the data set the mapping of the values it read.
        {"floats given new values after the header read", "MET_FLOAT", 4, change::new_values, 0},
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // In a little-endian float the fourth byte holds the sign and the upper exponent bits. Masking
    // it with 0x3f leaves an exponent of 127 at most, so every float is finite, at least 0 and
    // below 2. On the 16-bit files the mask does no harm, as any value will do there.
    const auto random_bytes = [&](std::size_t n) {
        std::string bytes(n, '\0');
        std::uniform_int_distribution<int> draw(0, 255);
        for (char& b : bytes)
            b = char(draw(random));
        // No NaNs or infinities among the floats: an exponent below all ones.
        for (std::size_t i = 3; i < n; i += 4)
            bytes[i] = char(std::uint8_t(bytes[i]) & 0x3f);
        return bytes;
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_stored_volume();
        import_refusal::clear();  // as each load begins
        write_text(file("v.raw"), random_bytes(count * std::size_t(c.bytes)));
        write_text(file("v.mhd"), std::string("ObjectType = Image\nNDims = 3\nDimSize = 16 8 3\nElementType = ")
                                      + c.element_type + "\nElementDataFile = v.raw\n");
        // Reads the header alone, with no buffers, as the start of a load does. The file's state
        // at this moment is the one that the later slices have to match.
        ASSERT_EQ(dicom_utility::read_dicom_data(wxFileName(path("v.mhd")), -1, 0, nullptr, nullptr, nullptr, nullptr),
                  w * h);
        for (int k = 0; k < c.slices_before; ++k)
            ASSERT_EQ(read_frame(path("v.mhd"), k, k).result, w * h);
        if (c.how == change::new_values) {
            // The new values have the same size as the old, so the change has to get a time stamp
            // of its own to be noticed at all.
            wait_for_a_new_change_time(file("v.raw"), file("v.raw.probe"));
            write_text(file("v.raw"), random_bytes(count * std::size_t(c.bytes)));
        } else if (c.how == change::cut_short) {
            // Two of the three slices remain: 1024 of 1536 bytes for the floats. Slice 1 is thus
            // still complete in the file, yet it must be refused like slice 2, because the file is
            // no longer the one the load began with.
            std::filesystem::resize_file(file("v.raw"), std::size_t(w) * h * 2 * std::size_t(c.bytes));
        } else {
            std::filesystem::remove(file("v.raw"));
        }
        const std::size_t mark = log_mark();
        for (int k = c.slices_before; k < d; ++k)
            EXPECT_EQ(read_frame(path("v.mhd"), k, k).result, 0) << "slice " << k << " read after the change";
        // The warning has to name both files: the header that the user opened and the data file
        // that changed.
        EXPECT_TRUE(warned_since(mark, "v.mhd: the data file v.raw changed while its slices were read"));
        // A new load reads the file as it now stands.
        if (c.how == change::new_values) {
            // A read that starts from the header takes the new state as its base, so the refusal
            // lasts only for the load that was interrupted.
            ASSERT_EQ(read(path("v.mhd")).result, w * h);
            EXPECT_EQ(read_frame(path("v.mhd"), 1, 1).result, w * h);
        }
    }
    forget_stored_volume();
}

TEST_F(volume_reader_test, metaimage_refusals)
{
    struct refusal {
        const char* what;
        std::string header;
        const char* message;  // empty: refused silently as not a MetaImage
    };
    // Most cases write a sound header and add one line that gives a key a second time, with the
    // value to be refused. Each message names that key's fault, which shows that the file was
    // refused for it and for nothing else.
    const refusal cases[] = {
        {"long elements", "ObjectType = Image\nNDims = 3\nBinaryData = True\nCompressedData = False\nOffset = 0 0 0\n"
                          "ElementSpacing = 1 1 1\nDimSize = 2 2 1\nElementType = MET_LONG\nElementDataFile = v.raw\n",
         "elements of type MET_LONG"},
        // Named by the format its name and lines claim, never in the DICOM reader's words.
        {"a line without '='", metaimage_header(2, 2, 1, "v.raw", false, "Comment\n"),
         "in the MetaImage format, but in a form that this program does not read"},
        {"four dimensions", metaimage_header(2, 2, 1, "v.raw", false, "NDims = 4\n"), "an NDims other than 2 or 3"},
        {"zero spacing", metaimage_header(2, 2, 1, "v.raw", false, "ElementSpacing = 0 1 1\n"),
         "an ElementSpacing that is not 3 numbers above 0"},
        {"an Offset of words", metaimage_header(2, 2, 1, "v.raw", false, "Offset = a b c\n", false),
         "an Offset that is not 3 numbers"},
        {"vectors", metaimage_header(2, 2, 1, "v.raw", false, "ElementNumberOfChannels = 2\n"),
         "2 channels of MET_USHORT (vectors"},
        {"a matrix that stretches", metaimage_header(2, 2, 1, "v.raw", false, "TransformMatrix = 2 0 0 0 1 0 0 0 1\n"),
         "a TransformMatrix whose row 1 is 2 long"},
        {"text data", metaimage_header(2, 2, 1, "v.raw", false, "BinaryData = False\n"), "data written as text"},
        {"another object", metaimage_header(2, 2, 1, "v.raw", false, "ObjectType = Tube\n"), "an ObjectType of Tube"},
        {"list of files", metaimage_header(2, 2, 1, "LIST", false), "list of files"},
        {"missing data file", metaimage_header(2, 2, 1, "gone.raw", false), "the data file gone.raw is missing"},
        {"damaged compressed data", metaimage_header(2, 2, 1, "v.raw", false, "CompressedData = True\n"),
         "compressed data in v.raw are damaged"},
    };
    // Four 16-bit values are just what a 2 x 2 x 1 volume needs, so the cases that leave type and
    // size alone do not fail for want of data. Being no compressed stream, the same bytes also
    // serve the case of damaged compressed data.
    write_raw16(file("v.raw"), ramp(4, 0));
    for (const refusal& c : cases) {
        // The log grows through the whole loop, so each case looks only at what was logged after
        // its own mark.
        const std::size_t mark = log_mark();
        import_refusal::clear();
        forget_stored_volume();
        write_text(file("v.mhd"), c.header);
        EXPECT_EQ(read(path("v.mhd")).result, 0) << c.what;
        if (*c.message)
            EXPECT_TRUE(warned_since(mark, c.message)) << c.what;
        else
            EXPECT_FALSE(warned_since(mark, "")) << c.what;
    }
    // Data file shorter than the slice: the frame fails.
    write_raw16(file("short.raw"), ramp(3, 0));
    // The header asks for four values, 8 bytes, and the data file holds three, 6 bytes.
    write_text(file("short.mhd"), metaimage_header(2, 2, 1, "short.raw", false));
    EXPECT_EQ(read(path("short.mhd")).result, 0);
    EXPECT_TRUE(warned("too short"));
}

// ------------------------------------------------------------------------------------------
// NRRD

TEST_F(volume_reader_test, nrrd_slices_lie_where_the_space_directions_put_them_in_either_handedness)
{
    const double origin[3] = {-100, 50, 20};
    // Row r of `dirs` is the step in millimetres from one voxel to the next along axis r. In all
    // cases the rows are 0.5, 0.75 and 2.5 long, so the same scales and thickness are expected;
    // for the oblique one, 0.5 * (0.8, 0.6) is again 0.5 long.
    struct direction_case {
        const char* what;
        double dirs[3][3];
    };
    // ITK, teem and Slicer write right-handed directions; a flipped third axis is left-handed.
    const direction_case cases[] = {
        {"right-handed, swapped in plane", {{0, 0.5, 0}, {0.75, 0, 0}, {0, 0, -2.5}}},
        {"left-handed, swapped in plane", {{0, 0.5, 0}, {0.75, 0, 0}, {0, 0, 2.5}}},
        {"identity", {{0.5, 0, 0}, {0, 0.75, 0}, {0, 0, 2.5}}},
        {"oblique", {{0.5 * 0.8, 0.5 * 0.6, 0}, {0, 0, 0.75}, {2.5 * 0.6, -2.5 * 0.8, 0}}},
    };
    for (const direction_case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_stored_volume();
        write_nrrd(file("ct.nrrd"), nrrd_header(3, 2, 4, origin, c.dirs), ramp(3 * 2 * 4, 10));
        // A pose is a turn and a shift and cannot mirror. For the first case the rows' cross
        // product is (0, 0, -0.375), along the third step of -2.5; in the second they point
        // opposite ways. Both must load with the rows and columns in place.
        const frame f0 = read(path("ct.nrrd"));
        ASSERT_EQ(f0.result, 6);
        EXPECT_EQ(res->buf_frames->pending_value(), 4);
        EXPECT_NEAR(res->xscale->pending_value(), 0.05, 1e-9);
        EXPECT_NEAR(res->yscale->pending_value(), 0.075, 1e-9);
        // Not the legacy "3space" form: the values as stored.
        EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 1);
        EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), 0);
        EXPECT_EQ(f0.samples[0], 10);
        EXPECT_NEAR(dicom_utility::slice_thickness, 0.25, 1e-9);
        for (int k = 0; k < 4; ++k) {
            const frame f = read_frame(path("ct.nrrd"), k, k);
            ASSERT_EQ(f.result, 6);
            // Pixel 5 is a slice's last, so for slice 3 this expects 10 + 18 + 5 = 33. Slices
            // handed out in reverse to mend the handedness would fail here.
            EXPECT_EQ(f.samples[5], 10 + 6 * k + 5);
            // Every pixel's centre at origin + i d1 + j d2 + k d3, the file's own placement.
            const mtx m = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i) {
                    // Only points in the frame's own plane are checked, so its normal may point
                    // along the third axis or against it. No sign is changed, unlike in
                    // `expect_placed_as`, because these directions are already in the frame's own
                    // sense of x and y.
                    const point3 at = mtx_transform_point(m, {(i + 0.5) * 0.05, (j + 0.5) * 0.075, 0});
                    const double* d = c.dirs[0];
                    const double want[3] = {origin[0] + i * d[0] + j * c.dirs[1][0] + k * c.dirs[2][0],
                                            origin[1] + i * d[1] + j * c.dirs[1][1] + k * c.dirs[2][1],
                                            origin[2] + i * d[2] + j * c.dirs[1][2] + k * c.dirs[2][2]};
                    EXPECT_NEAR(at.x * 10, want[0], 1e-4) << i << "," << j << "," << k;
                    EXPECT_NEAR(at.y * 10, want[1], 1e-4) << i << "," << j << "," << k;
                    EXPECT_NEAR(at.z * 10, want[2], 1e-4) << i << "," << j << "," << k;
                }
        }
    }
}

TEST_F(volume_reader_test, nrrd_fields_that_refuse_the_file)
{
    const double origin[3] = {0, 0, 0};
    const double dirs[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // `extra` is added to a header that is sound without it. `message` is empty for the accepted
    // cases, which are judged by their pixel count alone.
    struct field_case {
        const char* extra;
        bool accepted;
        const char* message;
    };
    // Some lines fail through the fields they leave as they were: a `dimension` of 4 or 2 no
    // longer agrees with three sizes, and a space of four letters wants four numbers in each
    // direction. `encoding: gzip` makes plain values pass for a compressed stream.
    const field_case cases[] = {
        {"3space: RAS\n", false, "a legacy 3space of \"RAS\""},
        {"3space: LPS\n", true, ""},
        {"3space: left-anterior-superior\n", true, ""},
        {"3space: scanner-xyz\n", true, ""},
        {"space: right-anterior-superior\n", true, ""},
        {"space: LAS\n", true, ""},
        {"space: 3D-left-handed\n", false, "a left-handed space (3D-left-handed)"},
        {"space: anterior-posterior\n", false, "a space \"anterior-posterior\" that the format does not name"},
        {"space: RAST\n", false, "space directions that do not give 4 numbers for every axis"},
        {"space origin: (0,nan,0)\n", false, "a space origin that is not 3 numbers"},
        {"endian: middle\n", false, "a byte order of \"middle\""},
        {"data file: other.raw\n", false, "the data file other.raw is missing"},
        {"data file: LIST\n", false, "a list of data files"},
        {"encoding: gzip\n", false, "compressed data in v.nrrd are damaged"},
        {"encoding: bzip2\n", false, "bzip2 encoding"},
        {"type: block\n", false, "type \"block\""},
        {"dimension: 4\n", false, "sizes that are not 4 whole numbers"},
        {"dimension: 4\nsizes: 2 2 1 3\nkinds: domain domain domain time\n", false, "4 dimensions"},
        {"dimension: 2\n", false, "sizes that are not 2 whole numbers"},
        {"sizes: 2 2\n", false, "sizes that are not 3 whole numbers"},
        {"key:=value\n", true, ""},
        {"byte skip: -2\n", false, "a byte skip of -2"},
        {"byte skip: 2x\n", false, "a byte skip of 2x"},
        {"byte skip: 0\n", true, ""},
        // The data's end cannot be found in a compressed stream without inflating it all: teem
        // refuses it too.
        {"encoding: gzip\nbyte skip: -1\n", false, "a byte skip of -1 with compressed data"},
        // Inflated bytes skipped are inflated all the same: a skip beyond memory is refused unread.
        {"encoding: gzip\nbyte skip: 1000000000000000000\n", false, "of memory, more than this computer's"},
        {"kinds: vector domain domain\n", false, "an axis of kind vector (vectors"},
        // ITK's vector images: the components' axis first, of four dimensions in all.
        {"dimension: 4\nsizes: 3 2 2 1\nkinds: vector domain domain domain\n", false, "an axis of kind vector (vectors"},
        {"dimension: 4\nsizes: 3 2 2 1\nkinds: 3-vector domain domain domain\n", false, "of kind 3-vector (vectors"},
        {"dimension: 4\nsizes: 4 2 2 1\nkinds: RGBA-color domain domain domain\n", false, "of kind RGBA-color"},
    };
    for (const field_case& c : cases) {
        const std::size_t mark = log_mark();
        import_refusal::clear();
        // A later line of the same key wins: the case's line replaces the written one.
        write_nrrd(file("v.nrrd"), nrrd_header(2, 2, 1, origin, dirs, c.extra), ramp(4, 0));
        EXPECT_EQ(read(path("v.nrrd")).result, c.accepted ? 4 : 0) << c.extra;
        if (*c.message) {
            EXPECT_TRUE(warned_since(mark, c.message)) << c.extra;
        }
    }
    // The header is a sound one for four values; only the three values written with it are short.
    std::string cut = nrrd_header(2, 2, 1, origin, dirs);
    write_nrrd(file("short.nrrd"), cut, ramp(3, 0));
    EXPECT_EQ(read(path("short.nrrd")).result, 0) << "a short row fails the frame";
}

// A gzip file of `blocks` times 16 MB of zeros: one fully flushed deflate block, which
// depends on nothing before it, written again and again, with the true length and CRC.
void write_gzip_of_zeros(const std::string& name, int blocks)
{
    // 2^24 zeros are the repeated unit. All-zero input packs so tightly that files of several
    // gigabytes of data stay a few megabytes on disk.
    const std::vector<std::uint8_t> zeros(std::size_t(1) << 24, 0);
    z_stream stream{};
    // A negative window size makes zlib write bare deflate data with no header or trailer, so that
    // this function can repeat the block and write both itself.
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for everything that one call can produce. Each deflate call below has to finish in a
    // single step, as there is no loop to fetch more.
    std::vector<std::uint8_t> block(deflateBound(&stream, zeros.size()) + 64), last(64);
    stream.next_in = const_cast<std::uint8_t*>(zeros.data());
    stream.avail_in = unsigned(zeros.size());
    stream.next_out = block.data();
    stream.avail_out = unsigned(block.size());
    // A full flush ends on a whole byte and forgets what came before. Without that, a copy of the
    // block could refer back to data at the wrong place or start in the middle of a byte.
    ASSERT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    block.resize(block.size() - stream.avail_out);
    stream.next_out = last.data();
    stream.avail_out = unsigned(last.size());
    // With no input left this gives just the short closing piece that marks the end of the stream,
    // written once after all the repeats.
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    last.resize(last.size() - stream.avail_out);
    deflateEnd(&stream);
    const uLong block_crc = crc32(0, zeros.data(), unsigned(zeros.size()));
    uLong crc = block_crc;
    // Works out the checksum of the joined data from the checksums of its parts and the length of
    // the second, so the gigabytes never have to be run through crc32.
    for (int k = 1; k < blocks; ++k)
        crc = crc32_combine(crc, block_crc, z_off_t(zeros.size()));
    std::ofstream out(name, std::ios::binary);
    // The fixed start of a gzip member, which has to be written by hand because the deflate data
    // were made bare.
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int k = 0; k < blocks; ++k)
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    out.write(reinterpret_cast<const char*>(last.data()), std::streamsize(last.size()));
    // The trailer keeps only the low 32 bits of the length. For 128 blocks that is the true
    // 2147483648; for 600 blocks, 10066329600 bytes, the field reads 1476395008, as the format
    // lays down for long data.
    const std::uint64_t length = std::uint64_t(blocks) * zeros.size();
    // Checksum first, then length, each as four bytes with the lowest first.
    for (const std::uint64_t v : {std::uint64_t(crc), length})
        for (int b = 0; b < 4; ++b)
            out.put(char((v >> (8 * b)) & 0xFF));
}

// Detached data that would hang or swamp a reader: a data file that is a FIFO, a gzip file
// that inflates to 2 GB under a header that claims 64 x 64 samples, and 9.4 MB of gzip under
// headers that claim 30000^3 samples, more than any computer here holds.
// Detached data after lines or bytes the header says to pass over: the values are read from
// where the skip ends, not from the start of the data file.
TEST_F(volume_reader_test, detached_data_are_read_after_the_skipped_lines_or_bytes)
{
    // Read as little-endian 16-bit numbers these are 0x0111 to 0x0114. Starting one byte off would
    // mix the halves of neighbouring numbers and give others.
    const std::string values = {'\x11', '\x01', '\x12', '\x01', '\x13', '\x01', '\x14', '\x01'};
    const std::string nrrd = "NRRD0004\ntype: ushort\ndimension: 3\nsizes: 2 2 1\nencoding: raw\nendian: little\n";
    const std::string metaimage = "ObjectType = Image\nNDims = 3\nDimSize = 2 2 1\nElementType = MET_USHORT\n"
                                  "ElementByteOrderMSB = False\n";
    // The skipped parts are chosen to be awkward: a line of 300 characters, two empty lines, and
    // 77 bytes before the values, an odd number. A skip of -1 means that the values are the last 2
    // x 2 x 2 = 8 bytes of the file, whatever comes before them.
    const struct {
        const char* what;
        std::string header;
        const char* name;
        const char* data_name;
        std::string data;
        bool gzipped = false;
    } cases[] = {
        // Lines are skipped in the file, bytes in the inflated data (as teem and ITK read them).
        {"NRRD, gzip, two lines and two inflated bytes",
         "NRRD0004\ntype: ushort\ndimension: 3\nsizes: 2 2 1\nencoding: gzip\nendian: little\n"
         "line skip: 1\nbyte skip: 2\ndata file: lines.raw.gz\n\n",
         "gzip_bytes.nhdr", "lines.raw.gz", "ab" + values, true},
        {"NRRD, two lines", nrrd + "line skip: 2\ndata file: lines.raw\n\n", "lines.nhdr", "lines.raw",
         "a first line\n" + std::string(300, 'x') + "\n" + values},
        {"NRRD, two lines and two bytes", nrrd + "line skip: 2\nbyte skip: 2\ndata file: lines.raw\n\n",
         "lines_bytes.nhdr", "lines.raw", "\n\nab" + values},
        {"NRRD, values at the end", nrrd + "byte skip: -1\ndata file: tail.raw\n\n", "tail.nhdr", "tail.raw",
         std::string(77, '\n') + values},
        {"MetaImage, values at the end", metaimage + "HeaderSize = -1\nElementDataFile = tail.raw\n", "tail.mhd",
         "tail.raw", std::string(77, '\0') + values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_stored_volume();
        write_text(file(c.name), c.header);
        // For the compressed case only the plain line is written here. The stream, with the two
        // bytes to skip and the values inside it, follows when the file is opened again for
        // appending.
        write_text(file(c.data_name), c.gzipped ? "a line before the stream\n" : c.data);
        if (c.gzipped) {
            // The gzip stream appended after the line to skip.
            gzFile packed = gzopen(file(c.data_name).c_str(), "ab");
            ASSERT_NE(packed, nullptr);
            ASSERT_EQ(gzwrite(packed, c.data.data(), unsigned(c.data.size())), int(c.data.size()));
            // Closing writes out the rest of the stream and its trailer, so it must come before
            // the read.
            ASSERT_EQ(gzclose(packed), Z_OK);
        }
        const frame f = read(path(c.name));
        ASSERT_EQ(f.result, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.samples[std::size_t(i)], 0x111 + i) << i;
    }
}

TEST_F(volume_reader_test, headers_written_with_crlf_line_ends_give_their_attached_values)
{
    // Values whose bytes are line ends: data taken a byte early or late read other values. ITK's
    // NRRD and MetaImage readers give these files the same four values.
    const std::string values = {'\x0a', '\x0d', '\x0d', '\x0a', '\x0a', '\x0a', '\x0d', '\x0d'};
    // Pairs of `values` with the lower byte first: 0a 0d is 0x0d0a. The first byte looks like the
    // end of a line, so a reader that swallows one byte more after the header shifts all four
    // numbers.
    const std::uint16_t expected[4] = {0x0d0a, 0x0a0d, 0x0a0a, 0x0d0d};
    // The compressed form is made in a file with zlib and read back, so that its bytes can be put
    // straight behind the text of a header.
    std::string packed;
    {
        gzFile out = gzopen(file("values.gz").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, values.data(), unsigned(values.size())), int(values.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
        std::ifstream in(file("values.gz"), std::ios::binary);
        packed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The empty line that ends an NRRD header is also a carriage return and line feed here, so the
    // data begin after two bytes and not one. In the MetaImage case they begin right after the
    // line that says LOCAL.
    const std::string nrrd = "NRRD0004\r\ntype: ushort\r\ndimension: 3\r\nsizes: 2 2 1\r\nendian: little\r\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"raw.nrrd", nrrd + "encoding: raw\r\n\r\n" + values},
        {"gzip.nrrd", nrrd + "encoding: gzip\r\n\r\n" + packed},
        {"local.mha", "ObjectType = Image\r\nNDims = 3\r\nDimSize = 2 2 1\r\nElementType = MET_USHORT\r\n"
                      "ElementByteOrderMSB = False\r\nElementDataFile = LOCAL\r\n"
                          + values},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_stored_volume();
        write_text(file(c.name), c.text);
        const frame f = read(path(c.name));
        ASSERT_EQ(f.result, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.samples[std::size_t(i)], expected[i]) << i;
    }
}

TEST_F(volume_reader_test, hostile_detached_data_are_refused_at_once)
{
    // Nobody opens the other end for writing, so a plain open or read of this file would wait for
    // ever. The reader has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(file("fifo.raw").c_str(), 0600), 0);
    write_gzip_of_zeros(file("bomb.raw.gz"), 128);
    write_gzip_of_zeros(file("huge.raw.gz"), 600);
    // The small claim is 64 x 64 x 2 = 8192 bytes. The huge one is 2.7e13 values; at four bytes
    // for each that is 1.08e14 bytes, and divided by 2^40 it gives the 98.2 TB of the message.
    const struct {
        const char* what;
        const char* header;
        const char* name;
        const char* message;
    } cases[] = {
        {"NRRD naming a FIFO", "NRRD0004\ntype: short\ndimension: 3\nsizes: 64 64 1\ndata file: fifo.raw\n\n",
         "fifo.nhdr", "the data file fifo.raw is not a regular file"},
        {"NRRD naming a FIFO, with a line skip",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 64 64 1\nline skip: 2\ndata file: fifo.raw\n\n", "skip.nhdr",
         "the data file fifo.raw is not a regular file"},
        {"MetaImage naming a FIFO, its data at the end",
         "ObjectType = Image\nNDims = 3\nOffset = 0 0 0\nElementSpacing = 1 1 1\nDimSize = 64 64 1\n"
         "ElementType = MET_SHORT\nHeaderSize = -1\nElementDataFile = fifo.raw\n",
         "fifo.mhd", "the data file fifo.raw is not a regular file"},
        {"NRRD of a gzip bomb",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 64 64 1\nencoding: gzip\ndata file: bomb.raw.gz\n\n",
         "bomb.nhdr", "the compressed data in bomb.raw.gz hold more than the 8192 bytes the file claims"},
        {"NRRD of a gzip bomb with a huge claim",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 30000 30000 30000\nencoding: gzip\ndata file: huge.raw.gz\n\n",
         "huge.nhdr", "the file claims 30000 slices of 30000 x 30000, which need 98.2 TB of memory, more than this "
                      "computer's"},
        {"MetaImage of a gzip bomb with a huge claim",
         "ObjectType = Image\nNDims = 3\nOffset = 0 0 0\nElementSpacing = 1 1 1\nDimSize = 30000 30000 30000\n"
         "CompressedData = True\n"
         "ElementType = MET_SHORT\nElementDataFile = huge.raw.gz\n",
         "huge.mhd", "the file claims 30000 slices of 30000 x 30000, which need 98.2 TB of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_stored_volume();
        import_refusal::clear();
        write_text(file(c.name), c.header);
        const std::size_t mark = log_mark();
        // The figure is a peak of the process, so the growth is the difference of two readings.
        // Inflating even the smaller file whole would add 2 GB, far more than the 100 MB allowed
        // below.
        const double peak_before = peak_megabytes();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(read(path(c.name)).result, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(peak_megabytes() - peak_before, 100) << "MB more at the peak";
        EXPECT_TRUE(warned_since(mark, std::string(c.name) + ": " + c.message));
        // The time is printed for whoever reads the output and has no limit in the test; a reader
        // stuck on the FIFO would show as a test that does not end.
        std::printf("%s: refused in %.3f s\n", c.what, seconds);
    }
}

// Compressed data under a claim this computer can hold, 128 MB of samples: data that inflate to
// 256 MB, or to 64 MB, are refused without taking the claim's memory. Each case is one gzip
// member whose size field tells the truth, and the same with that field saying the claim: the
// data are then trusted, and refused once read (too long) or at the failed check of their
// size (damaged).
TEST_F(volume_reader_test, compressed_data_that_do_not_fill_a_claim_that_fits_are_refused_before_it_is_taken)
{
    // The claim is 512 x 512 x 256 values of two bytes, 2^27 = 134217728 bytes. Sixteen blocks
    // give twice that. Four blocks give 67108864 bytes, which are the 33554432 values named in the
    // message.
    const struct {
        const char* name;
        int blocks;  // of 16 MB of zeros
        const char* message;
        const char* message_when_altered;
    } cases[] = {
        {"long.raw.gz", 16, "hold more than the 134217728 bytes the file claims",
         "hold more than the 134217728 bytes the file claims"},
        {"short.raw.gz", 4, "but its data hold only 33554432 values", "short.raw.gz are damaged"},
    };
    for (const auto& c : cases)
        for (const bool trailer_says_the_claim : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (trailer_says_the_claim ? ", size field altered" : ""));
            forget_stored_volume();
            import_refusal::clear();
            write_gzip_of_zeros(file(c.name), c.blocks);
            if (trailer_says_the_claim) {
                std::fstream patch(file(c.name), std::ios::in | std::ios::out | std::ios::binary);
                // The size field is the last four bytes of a gzip member, so it can be altered
                // without touching the compressed data or the checksum.
                patch.seekp(-4, std::ios::end);
                const char claim[4] = {0, 0, 0, 8};  // 2^27 bytes
                patch.write(claim, 4);
            }
            write_text(file("claim.nhdr"), std::string("NRRD0004\ntype: short\ndimension: 3\nsizes: 512 512 256\n"
                                                       "encoding: gzip\ndata file: ") + c.name + "\n\n");
            const std::size_t mark = log_mark();
            // Made just before the read, so that the peak measured is that of the read and not of
            // the writing of the file, which held 16 MB of zeros.
            const qv_test::cost_meter cost;
            EXPECT_EQ(read(path("claim.nhdr")).result, 0);
            // Where the size field agrees with the claim, nothing shows the mismatch before the
            // data are inflated. Memory for the claim may then be taken, so the limit applies to
            // the unaltered files alone.
            if (!trailer_says_the_claim) {
                EXPECT_TRUE(cost.peak_was_reset()) << "the peak of resident memory could not be set back";
                EXPECT_LT(cost.peak_growth_megabytes(), 100) << "MB more at the peak";
            }
            EXPECT_TRUE(warned_since(mark, "claim.nhdr: "));
            EXPECT_TRUE(warned_since(mark, trailer_says_the_claim ? c.message_when_altered : c.message));
        }
}

// `bytes` as one gzip member, as gzip and bgzip write each of theirs.
std::vector<std::uint8_t> gzip_member(const std::vector<std::uint8_t>& bytes)
{
    // Adding 16 to the window size has zlib write a gzip header and trailer round the data. Empty
    // input gives a complete member too, which serves as the closing one in the bgzip case.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(bytes.size())) + 32);
    stream.next_in = const_cast<std::uint8_t*>(bytes.data());
    stream.avail_in = unsigned(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = unsigned(out.size());
    // The end of the stream in one call proves that the output buffer was large enough; any other
    // result would mean a member cut short.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// gzip data in several members are one stream of data (cat a.gz b.gz, bgzip's blocks and its
// empty closing member); padding after the last member is ignored, as gzip ignores it; a
// member cut short, or a damaged one before the end of the data, still refuses the file.
TEST_F(volume_reader_test, gzip_data_in_several_members_read_as_one)
{
    const std::vector<std::int32_t> values = ramp(4 * 3 * 5, -1000);
    const std::vector<std::uint8_t> bytes = int16_bytes(values);
    const auto part = [&](std::size_t from, std::size_t to) {
        return gzip_member(std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to)));
    };
    const auto joined = [](std::initializer_list<std::vector<std::uint8_t>> members) {
        std::vector<std::uint8_t> all;
        for (const auto& m : members)
            all.insert(all.end(), m.begin(), m.end());
        return all;
    };
    // 60 values of two bytes make 120 bytes, so the cuts fall at 40, 60 and 80, always between two
    // values.
    const std::size_t n = bytes.size();
    std::vector<std::uint8_t> cut = part(n / 2, n);
    // 20 bytes are more than the 8 of the trailer, so the end of the compressed data goes as well.
    cut.resize(cut.size() - 20);
    std::vector<std::uint8_t> damaged = part(0, n / 2);
    // Inverts one byte in the middle of the member, well past its header, and leaves the length as
    // it was. Good data follow, so the fault must be found before the end of the whole stream.
    damaged[damaged.size() / 2] ^= 0xFF;
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
        const char* refusal;  // empty: read
    } cases[] = {
        {"two members, as cat joins them", joined({part(0, n / 3), part(n / 3, n)}), ""},
        {"blocks and an empty closing member, as bgzip writes",
         joined({part(0, 40), part(40, 80), part(80, n), gzip_member({})}), ""},
        {"zero padding after the last member", joined({part(0, n / 2), part(n / 2, n), std::vector<std::uint8_t>(64, 0)}),
         ""},
        {"a second member cut short", joined({part(0, n / 2), cut}), "the data are damaged or too short"},
        {"a damaged first member", joined({damaged, part(n / 2, n)}), "are damaged"},
        {"a third member beyond the claim", joined({part(0, n / 2), part(n / 2, n), part(0, 2)}),
         "hold more than the 120 bytes the file claims"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_stored_volume();
        import_refusal::clear();
        const std::size_t mark = log_mark();
        // The unnamed stream is closed at the end of this statement, which puts all bytes in the
        // file before the reader opens it.
        std::ofstream(file("members.raw.gz"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.data.data()), std::streamsize(c.data.size()));
        write_text(file("members.nhdr"), "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 5\nendian: little\n"
                                         "encoding: gzip\ndata file: members.raw.gz\n\n");
        // Asks for the last slice, values 48 to 59. They lie in the last member that holds data,
        // so a reader that stops after the first member cannot give them.
        const frame f = read(path("members.nhdr"), 4, 0);
        if (*c.refusal) {
            EXPECT_EQ(f.result, 0);
            EXPECT_TRUE(warned_since(mark, c.refusal));
            continue;
        }
        ASSERT_EQ(f.result, 12);
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(f.samples[std::size_t(i)] * slope + intercept, values[std::size_t(48 + i)]) << i;
    }
}

// ------------------------------------------------------------------------------------------
// Analyze

TEST_F(volume_reader_test, analyze_16bit_slices_are_offset_and_their_padding_cleared)
{
    analyze_volume v;
    v.width = 3, v.height = 2, v.slices = 2;
    // The window follows from these two: the width is 1500 + 101 = 1601, and the centre is half of
    // 1399, held to the whole number 699.
    v.glmax = 1500, v.glmin = -101;
    // Slice 0 has four equal corners of 50 (above -1000): they and their equals become 0.
    v.image = int16_bytes({50, 7, 50, 50, -300, 50, -1000, -1000, -1000, -1000, 5, -1000});
    write_analyze(file("ct"), v);
    const frame f0 = read(path("ct.hdr"));
    ASSERT_EQ(f0.result, 6);
    EXPECT_EQ(res->buf_frames->pending_value(), 2);
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), 699);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 1601);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), -32768);
    // The remaining values are shifted by 32768: 7 gives 32775 and -300 gives 32468. A stored 0 is
    // thus free to mark the cleared pixels.
    EXPECT_EQ(f0.samples, (std::vector<std::uint16_t>{0, 32775, 0, 0, 32468, 0}));
    // Slice 1's corners map to -1000: no padding.
    const frame f1 = read_frame(path("ct.hdr"), 1, 1);
    EXPECT_EQ(f1.samples, (std::vector<std::uint16_t>{31768, 31768, 31768, 31768, 32773, 31768}));
    // nibabel's Spm2AnalyzeImage: x turned round, the grid's centre at the origin.
    expect_placed_as(f1, 1, 3, 2, {{-0.5, 0, 0, 0.5}, {0, 0.5, 0, -0.25}, {0, 0, 2, -1}});
    EXPECT_EQ(dicom_utility::padding_value, 0);
}

// The slice's place follows from the bytes of a pixel: with one byte each, slice 2 starts at 2 x 4
// = 8, where the values 80 to 110 lie. Offsets counted for 16-bit pixels would point past the end
// of the 12 bytes.
TEST_F(volume_reader_test, analyze_8bit_third_slice_comes_from_twice_the_slice_size)
{
    analyze_volume v;
    v.width = 2, v.height = 2, v.slices = 3;
    v.datatype = 2, v.bitpix = 8;
    // The third spacing is made unlike the other two, so that it shows in the affine below: with
    // steps of 3 mm the slices lie at -3, 0 and 3 mm, the middle one at the origin.
    v.pixdim[2] = 3;
    for (int i = 0; i < 12; ++i)
        v.image.push_back(std::uint8_t(10 * i));
    write_analyze(file("mr"), v);
    ASSERT_EQ(read(path("mr.hdr")).result, 4);
    // A centre of 127 and a width of 256 cover the whole range of a byte.
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), 127);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 256);
    const frame f2 = read_frame(path("mr.hdr"), 2, 2);
    ASSERT_EQ(f2.result, 4);
    // 8-bit volumes come back in the byte image rather than in the 16-bit samples.
    EXPECT_EQ(f2.image, (std::vector<std::uint8_t>{80, 90, 100, 110}));
    EXPECT_TRUE(dicom_utility::frames_8bit);
    expect_placed_as(f2, 2, 2, 2, {{-0.5, 0, 0, 0.25}, {0, 0.5, 0, -0.25}, {0, 0, 3, -3}});
}

TEST_F(volume_reader_test, analyze_data_types_are_read_or_refused_by_name)
{
    struct type_case {
        std::int16_t datatype, bitpix;
        const char* refusal;  // null when read
    };
    // The first five pairs are types with their proper depth. The others are types that are not
    // taken at all, or a known type under a depth that does not belong to it, which would give the
    // wrong size for every slice.
    for (const type_case c : {type_case{2, 8, nullptr}, type_case{4, 16, nullptr}, type_case{8, 32, nullptr},
                              type_case{16, 32, nullptr}, type_case{64, 64, nullptr},
                              type_case{512, 16, "data type 512, which Analyze 7.5 does not define"},
                              type_case{4, 8, "data type 4 with 8 bits"}, type_case{2, 16, "data type 2 with 16 bits"},
                              type_case{16, 16, "data type 16 with 16 bits"}, type_case{32, 64, "complex values"},
                              type_case{128, 24, "RGB colour values"}}) {
        const std::size_t mark = log_mark();
        analyze_volume v;
        v.width = 2, v.height = 2, v.slices = 1;
        v.datatype = c.datatype, v.bitpix = c.bitpix;
        // The image always has as many bytes as the header claims, 32 for the 64-bit type, so no
        // case can be refused for being short.
        v.image.assign(std::size_t(4 * c.bitpix / 8), 0);
        write_analyze(file("t"), v);
        EXPECT_EQ(read(path("t.hdr")).result, c.refusal ? 0 : 4) << c.datatype << "/" << c.bitpix;
        if (c.refusal)
            EXPECT_TRUE(warned_since(mark, std::string("t.hdr: Analyze volumes of ") + c.refusal + " cannot be read"))
                << c.datatype << "/" << c.bitpix;
        else
            EXPECT_FALSE(warned_since(mark, "")) << c.datatype << "/" << c.bitpix;
    }
    analyze_volume v;
    v.width = 2, v.height = 2, v.slices = 2;
    // A slice needs 4 x 2 = 8 bytes, so slice 1 finds only 4 of its own.
    v.image.assign(12, 0);  // one slice and a half
    write_analyze(file("short"), v);
    EXPECT_EQ(read_frame(path("short.hdr"), 1, 0, 4).result, 0) << "a short read fails the frame";
}

// A calibrated range that is not a number gives no scaling: the float values, a NaN among
// them, are read as stored, held to steps and said.
TEST_F(volume_reader_test, analyze_calibration_that_is_not_a_number_is_not_taken)
{
    analyze_volume v;
    v.width = 2, v.height = 2, v.slices = 1;
    v.datatype = 16, v.bitpix = 32;
    v.glmax = 10, v.glmin = 0;
    const float stored[4] = {1.5f, std::nanf(""), -2.25f, 4.f};
    v.image.resize(sizeof stored);
    std::memcpy(v.image.data(), stored, sizeof stored);
    write_analyze(file("cal"), v);
    std::fstream header(file("cal.hdr"), std::ios::in | std::ios::out | std::ios::binary);
    // An infinite upper limit would make the scaling infinite as well. It is written into the
    // finished header at byte 124, where the calibrated range stands, because it is the one thing
    // to be changed.
    const float calibrated[2] = {HUGE_VALF, 0.f};  // cal_max, cal_min
    header.seekp(124);
    header.write(reinterpret_cast<const char*>(calibrated), sizeof calibrated);
    // Closed before the read, so that the altered bytes are in the file and not still in the
    // stream's buffer.
    header.close();
    const std::size_t mark = log_mark();
    const frame f = read(path("cal.hdr"));
    ASSERT_EQ(f.result, 4);
    const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
    // The NaN is expected as 0, in keeping with the warning below. The others may be off by half a
    // step, since floats are spread over the 16-bit samples.
    const double values[4] = {1.5, 0, -2.25, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(f.samples[std::size_t(i)] * slope + intercept, values[i], slope / 2) << i;
    EXPECT_TRUE(warned_since(mark, "cal.hdr: values held to steps of "));
    EXPECT_TRUE(warned_since(mark, "1 value that is not a number (NaN or infinite) set to 0"));
}

// ------------------------------------------------------------------------------------------
// NIfTI-1

// A header that no frame can be placed by, or that nibabel refuses, is refused naming the
// fault; the same file unchanged is read.
TEST_F(volume_reader_test, impossible_nifti_headers_are_refused_naming_the_fault)
{
    // One change to a sound header: a value written at a byte offset. The type `n` stands for the
    // NIfTI-2 signature, for which the value is not used.
    struct field {
        std::size_t at;
        double value;
        char type;  // 'f' float, 's' int16
    };
    const double nan = std::nan("");
    // The placement cases alter single numbers of the sform's rows, which start at bytes 280, 296
    // and 312. Writing 0 at 254 and 1 at 252 turns the sform off and the qform on. The quaternion
    // case then gives 0.81 + 0.81 = 1.62, more than the 1 that a rotation allows. The first case
    // changes nothing and must load without a warning.
    const struct {
        const char* fault;
        std::vector<field> fields;
        const char* refusal;
    } cases[] = {
        {"none", {}, nullptr},
        {"parallel rows and columns", {{284, 2, 'f'}, {300, 0, 'f'}}, "an sform whose first two axes are parallel"},
        {"columns sheared", {{284, 0.05, 'f'}}, "an sform whose first two axes are not square to each other"},
        {"an axis of zero length", {{280, 0, 'f'}}, "a voxel axis of zero length"},
        {"an origin that is no number", {{292, nan, 'f'}}, "an affine that is not a number"},
        {"slices in the plane of the rows", {{288, 1, 'f'}, {320, 0, 'f'}}, "slices that all lie in one plane"},
        {"a quaternion longer than 1", {{254, 0, 's'}, {252, 1, 's'}, {256, 0.9, 'f'}, {260, 0.9, 'f'}},
         "a qform quaternion longer than 1"},
        {"a zero voxel size for the qform", {{254, 0, 's'}, {252, 1, 's'}, {80, 0, 'f'}},
         "a voxel size (pixdim[1]) of zero or not a number"},
        {"a data offset inside the header", {{108, 100, 'f'}}, "a data offset of 100, inside the header"},
        {"an intercept that is no number", {{112, 2, 'f'}, {116, nan, 'f'}}, "a scaling intercept that is not a number"},
        {"three volumes", {{40, 5, 's'}, {50, 3, 's'}}, "more than three dimensions (3 volumes)"},
        {"nine dimensions", {{40, 9, 's'}}, "9 dimensions (dim[0])"},
        {"no rows", {{44, 0, 's'}}, "0 voxels along axis 2"},
        {"a bit depth of another type", {{72, 8, 's'}}, "data type 4 with 8 bits"},
        {"an unknown type", {{70, 3, 's'}}, "the unknown data type 3"},
        {"a NIfTI-2 header", {{0, 540, 's'}, {4, 0, 'n'}}, "a NIfTI-2 header"},
    };
    analyze_volume v;
    v.width = 4, v.height = 3, v.slices = 2;
    v.image = int16_bytes(ramp(24, -5));
    for (const auto& c : cases) {
        // Built anew for each case, so that one case's changes do not carry over into the next.
        std::vector<std::uint8_t> bytes = nifti1_file_bytes(v);
        for (const field& f : c.fields) {
            if (f.type == 'n') {
                std::memcpy(&bytes[f.at], "n+2\0", 4);
            } else if (f.type == 's') {
                const auto value = std::int16_t(f.value);
                std::memcpy(&bytes[f.at], &value, 2);
            } else {
                const auto value = float(f.value);
                std::memcpy(&bytes[f.at], &value, 4);
            }
        }
        write_text(file("n.nii"), std::string(bytes.begin(), bytes.end()));
        const std::size_t mark = log_mark();
        EXPECT_EQ(read(path("n.nii")).result, c.refusal ? 0 : 12) << c.fault;
        if (c.refusal)
            EXPECT_TRUE(warned_since(mark, std::string("n.nii: NIfTI files with ") + c.refusal)) << c.fault;
        else
            EXPECT_FALSE(warned_since(mark, "")) << c.fault;
    }
}

// ------------------------------------------------------------------------------------------
// Loading through File > Open

class volume_loading_test : public with_import_ui<volume_reader_test, quiet_import_ui> {
protected:
};

// The two headers have names that differ only in their number, as the files of a sequence do.
// Three images show that the second header was left alone: a sequence of both would not give one
// volume's three slices.
TEST_F(volume_loading_test, a_numbered_metaimage_loads_as_one_volume_not_a_sequence)
{
    write_raw16(file("ct1.raw"), ramp(2 * 2 * 3, 0));
    write_text(file("ct1.mhd"), metaimage_header(2, 2, 3, "ct1.raw", false));
    write_text(file("ct2.mhd"), metaimage_header(2, 2, 3, "ct1.raw", false));
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("ct1.mhd"))));
    ASSERT_EQ(frame_buffer->images.size(), 3u);
    // Slice 2, pixel 3 of the ramp: 2 x 4 + 3 = 11.
    EXPECT_EQ(frame_buffer->images[2].data16()[3], 11);
    ASSERT_EQ(frame_buffer->positions.size(), 3u);
    // The third slice lies two steps of 0.2 cm beyond the first at 3.0.
    EXPECT_NEAR(frame_buffer->positions[2].pose()->z, 3.4, 1e-6);
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 2}));
}

// A file of a volume format is read with the defaults ITK takes, or refused in its format's
// words: the DICOM reader's message is for DICOM files.
TEST_F(volume_loading_test, volume_files_load_with_itks_defaults_or_are_refused_in_their_formats_words)
{
    // A minimal MetaImage: no Offset (0), no ElementSpacing (1 mm), no matrix (the identity).
    write_raw16(file("min.raw"), ramp(3 * 2 * 2, 100));
    write_text(file("min.mhd"), "ObjectType = Image\nNDims = 3\nDimSize = 3 2 2\nElementType = MET_USHORT\n"
                                "ElementDataFile = min.raw\n");
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("min.mhd"))));
    ASSERT_EQ(frame_buffer->images.size(), 2u);
    // The last value of the file: 100 + 6 for the first slice + 5.
    EXPECT_EQ(frame_buffer->images[1].data16()[5], 111);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.1);
    ASSERT_EQ(frame_buffer->positions.size(), 2u);
    const pose_t& second = *frame_buffer->positions[1].pose();
    EXPECT_NEAR(second.x, -0.05, 1e-6) << "pixel 0's centre at 0, its corner half a millimetre before";
    EXPECT_NEAR(second.z, 0.1, 1e-6) << "one 1 mm step along the slices";

    // All three names and first lines claim a volume format, so the refusal has to come in that
    // format's words. A fall through to the DICOM reader would show as a warning that speaks of
    // DICOM.
    const struct {
        const char* name;
        const char* text;
        const char* said;
    } refused[] = {
        {"lines.mha", "ObjectType = Image\nthis is no key line\n", "lines.mha: the file is in the MetaImage format"},
        {"bad.nrrd", "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 2\n\n", "bad.nrrd: NRRD files with sizes"},
        {"nomatrix.mhd", "ObjectType = Image\nNDims = 3\nDimSize = 2 2 1\nTransformMatrix = 1 0 0\n"
                         "ElementType = MET_SHORT\nElementDataFile = min.raw\n",
         "nomatrix.mhd: MetaImage files with a TransformMatrix that is not 9 numbers"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        write_text(file(c.name), c.text);
        const std::size_t mark = log_mark();
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path(c.name))));
        EXPECT_TRUE(warned_since(mark, c.said));
        EXPECT_FALSE(warned_since(mark, "DICOM"));
    }
}

TEST_F(volume_loading_test, a_block_of_another_size_is_skipped_not_loaded_empty)
{
    std::vector<volume_block> blocks = three_images_after_two_records();
    // 2 x 3 has as many pixels as the 3 x 2 of the others. A comparison of pixel counts alone
    // would let this block through and load it with its rows broken in the wrong places.
    blocks[3].width = 2;
    blocks[3].height = 3;
    write_block_volume(file("mixed.vol"), blocks, 0, 0);
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("mixed.vol"))));
    ASSERT_EQ(frame_buffer->images.size(), 2u);
    // The second image kept is block 4, whose values start at 4000: the slice after the skipped
    // one moves up, and the frame count goes from 3 to 2.
    EXPECT_EQ(frame_buffer->images[1].data16()[0], 4000);
    EXPECT_EQ(res->buf_frames->pending_value(), 2);
    EXPECT_TRUE(warned("Ignored a further 1 frames"));
}

} // namespace

namespace {

// ------------------------------------------------------------------------------------------
// Damaged files: every reader on every truncation and on seeded byte changes stays in bounds.

class damaged_volume_test : public volume_reader_test {
protected:
    // The address sanitizer makes each read some ten times slower: there the files are cut at
    // every third length (every offset within a 4-byte field still met) and changed 75 times.
    static constexpr std::size_t truncation_stride = address_sanitizer_build ? 3 : 1;
    // The number of rounds trades the running time against the damage tried. Each round changes up
    // to four bytes of the file.
    static constexpr int changed_rounds = address_sanitizer_build ? 75 : 300;

    std::string bytes_of(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Reads as a load does, header first and then slices, into buffers of just the size that the
    // header gave. The slice results are not looked at: any refusal is fine, and what counts is
    // that nothing is written outside the buffers.
    void read_all_slices(const wxString& name)
    {
        // A refused header ends the try, since the sizes in `res` would then not be this file's.
        if (volume_readers::read(wxFileName(name), -1, 0, nullptr, nullptr, nullptr) == 0)
            return;
        const long pixels = long(res->buf_width->pending_value()) * res->buf_height->pending_value();
        ASSERT_GT(pixels, 0);
        // The limit of 2^22 pixels keeps the buffers below small. The sound files have at most 12
        // pixels to a slice, so a size above the limit could only come from damaged bytes that the
        // reader took at their word.
        ASSERT_LE(pixels, 1L << 22);
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(pixels));
        std::vector<std::uint8_t> image(static_cast<std::size_t>(pixels));
        float pose[6];
        // Eight slices at most, so that a damaged count of thousands does not draw out the test.
        const long slices = std::min<long>(res->buf_frames->pending_value(), 8);
        // The loop goes one past `slices`. For a volume of up to eight slices that asks for one
        // that does not exist, so the reader's check of the index is tried as well.
        for (long k = 0; k <= slices; ++k)
            volume_readers::read(wxFileName(name), int(k), int(k), samples.data(), image.data(), pose);
    }

    void damage_and_read(const std::string& name)
    {
        // Kept in memory because every try overwrites the file. The file must not be empty, as its
        // length divides the random number below.
        const std::string good = bytes_of(name);
        // Starts with an empty file and stops short of the full length, so each of these files
        // lacks at least one byte.
        for (std::size_t length = 0; length < good.size(); length += truncation_stride) {
            write_text(name, good.substr(0, length));
            read_all_slices(wxString::FromUTF8(name));
        }
        // A fixed start gives the same changes in every run, so a failure can be repeated without
        // noting a seed.
        std::uint32_t state = 12345;
        for (int round = 0; round < changed_rounds; ++round) {
            std::string changed = good;
            for (int k = 0; k < 4; ++k) {
                state = state * 1664525u + 1013904223u;
                // The place comes from the upper 24 bits of the state and the new value from its
                // top 8. The same place may be drawn twice, or given the value it already had.
                changed[(state >> 8) % changed.size()] = char(state >> 24);
            }
            write_text(name, changed);
            read_all_slices(wxString::FromUTF8(name));
        }
    }
};

TEST_F(damaged_volume_test, truncated_and_changed_files_of_every_format_are_read_safely)
{
    // Thousands of files are refused here, each with its own warning. This silences the log until
    // the end of the test, so nothing in it can check messages.
    wxLogNull quiet;
    write_block_volume(file("d.vol"), three_images_after_two_records(), 0, 0);
    damage_and_read(file("d.vol"));
    write_raw16(file("d.raw"), ramp(24, 0));
    write_text(file("d.mhd"), metaimage_header(4, 3, 2, "d.raw", true));
    damage_and_read(file("d.mhd"));
    // The data file is also opened by its own name, as a user might do, although it has no header
    // of its own.
    damage_and_read(file("d.raw"));
    const double origin[3] = {0, 0, 0};
    const double dirs[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    write_nrrd(file("d.nrrd"), nrrd_header(4, 3, 2, origin, dirs), ramp(24, 0));
    damage_and_read(file("d.nrrd"));
    analyze_volume a;
    a.width = 4, a.height = 3, a.slices = 2;
    a.image = int16_bytes(ramp(24, 0));
    write_analyze(file("d"), a);
    // An Analyze volume is a pair of files, and each is damaged and opened by its own name.
    damage_and_read(file("d.hdr"));
    damage_and_read(file("d.img"));
    const std::vector<std::uint8_t> nifti = nifti1_file_bytes(a);
    write_text(file("d.nii"), std::string(nifti.begin(), nifti.end()));
    damage_and_read(file("d.nii"));
    // Here the damage falls on the compressed bytes of the same volume, so it meets the inflating
    // code before it reaches the header's checks.
    gzFile packed = gzopen(file("d.nii.gz").c_str(), "wb");
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(gzwrite(packed, nifti.data(), unsigned(nifti.size())), int(nifti.size()));
    ASSERT_EQ(gzclose(packed), Z_OK);
    damage_and_read(file("d.nii.gz"));
}

} // namespace
