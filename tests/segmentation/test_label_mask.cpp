// The label mask, read back by a small NIfTI-1 reader written from the format's standard:
// header fields, labels where the fake surfaces cover the frames, and the refusals.
#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "segmentation/label_mask.h"
#include "tests/segmentation/fake_surfaces.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"

namespace {

// The fields of a NIfTI-1 single file (nifti1.h), little-endian, and its voxels.
struct nifti1_file {
    std::int32_t sizeof_hdr = 0;
    std::int16_t dim[8] = {};
    std::int16_t intent_code = 0;
    std::int16_t datatype = 0;
    std::int16_t bitpix = 0;
    float pixdim[8] = {};
    float vox_offset = 0;
    std::uint8_t xyzt_units = 0;
    float cal_max = 0;
    float cal_min = 0;
    std::string descrip;
    std::int16_t qform_code = 0;
    std::int16_t sform_code = 0;
    float quatern[3] = {};
    float qoffset[3] = {};
    float srow[3][4] = {};
    std::string magic;
    std::vector<std::uint8_t> voxels;

    // Zero counts the voxels no object covers, so the counts of all labels present must add up to
    // the volume's size.
    std::size_t count(std::uint8_t label) const { return std::count(voxels.begin(), voxels.end(), label); }
    // Columns run fastest, then rows, then frames: in the 40 by 30 test volume, at(13, 7, 2) reads
    // voxel (2 * 30 + 7) * 40 + 13 = 2693. Nothing checks the bounds, so a test asserts the
    // volume's size before it calls this.
    std::uint8_t at(int i, int j, int k) const { return voxels[(std::size_t(k) * dim[2] + j) * dim[1] + i]; }
};

// Copying the bytes avoids reading them through a pointer of another type. The caller keeps offset
// + sizeof(T) within the vector, since nothing here checks it.
template <typename T>
T field(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, &bytes[offset], sizeof value);  // the test machines are little-endian
    return value;
}

// Reads a plain or gzip-compressed file; a header-sized empty result for none.
std::optional<nifti1_file> read_nifti1(const wxString& path)
{
    // zlib passes a file without a gzip header through unchanged, so one reader serves both forms.
    // It therefore cannot tell them apart, and the tests check the form on disk separately.
    gzFile in = gzopen(path.fn_str(), "rb");
    if (in == nullptr)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    int got = 0;
    // Both the end of the file (0) and a read error (-1) end the loop, so a damaged stream yields
    // a short buffer, not a failure of its own.
    while ((got = gzread(in, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    gzclose(in);
    // Every fixed offset below ends by byte 348, so this check keeps the header reads inside the
    // buffer. A short file gives the same empty result as one that cannot be opened.
    if (bytes.size() < 352)
        return std::nullopt;
    nifti1_file f;
    f.sizeof_hdr = field<std::int32_t>(bytes, 0);
    for (int i = 0; i < 8; ++i) {
        f.dim[i] = field<std::int16_t>(bytes, 40 + 2 * i);
        f.pixdim[i] = field<float>(bytes, 76 + 4 * i);
    }
    f.intent_code = field<std::int16_t>(bytes, 68);
    f.datatype = field<std::int16_t>(bytes, 70);
    f.bitpix = field<std::int16_t>(bytes, 72);
    f.vox_offset = field<float>(bytes, 108);
    f.xyzt_units = bytes[123];
    f.cal_max = field<float>(bytes, 124);
    f.cal_min = field<float>(bytes, 128);
    f.descrip.assign(reinterpret_cast<const char*>(&bytes[148]));
    f.qform_code = field<std::int16_t>(bytes, 252);
    f.sform_code = field<std::int16_t>(bytes, 254);
    for (int i = 0; i < 3; ++i) {
        f.quatern[i] = field<float>(bytes, 256 + 4 * i);
        f.qoffset[i] = field<float>(bytes, 268 + 4 * i);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            f.srow[r][c] = field<float>(bytes, 280 + 16 * r + 4 * c);
    // The explicit length keeps the closing NUL, which the test compares as part of the magic.
    f.magic.assign(reinterpret_cast<const char*>(&bytes[344]), 4);
    // Everything from the offset to the end of the file counts as voxels, so missing or surplus
    // bytes show up in the size the test asserts.
    f.voxels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(f.vox_offset), bytes.end());
    return f;
}

// The three extents differ, so a mask written with two axes swapped fails the header and voxel
// checks.
constexpr int width = 40;
constexpr int height = 30;
constexpr int frames = 4;

class label_mask_test : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        set_image_geometry(width, height, 0.1, 0.05);
        path = folder + "/mask.nii.gz";
    }

    // Slices 0.2 cm apart along z, the first at (1, 2, 3) cm; frame 2 a further `lag` cm along.
    void add_volume(int count = frames, bool sixteen_bit = true, double lag = 0)
    {
        // With no lag the frames lie at z = 3, 3.2, 3.4 and 3.6 cm. A lag of 0.06 moves only frame
        // 2, to 3.46, and leaves frame 3 in its place.
        for (int k = 0; k < count; ++k) {
            pose_t pose{1, 2, float(3 + 0.2 * k + (k == 2 ? lag : 0)), 0, 0, 0};
            if (!sixteen_bit) {
                add_frame(pose, std::vector<std::uint8_t>(width * height));
                continue;
            }
            auto data = std::make_unique<std::uint16_t[]>(width * height);
            auto image = std::make_unique<std::uint8_t[]>(width * height);
            frame_buffer->push_image(make_16bit_image_handle(std::move(data), width * height, std::move(image)));
            // Each image gets one position, pushed in the same order, so image k and pose k
            // describe the same frame.
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        }
        // The count is taken from the buffer, so it has to be written after the frames are pushed.
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }

    // Object 0 covers 10 columns of rows 5 to 9 in frames 1 and 2; object 2 covers 3 columns
    // of row 7 in frame 2 over object 0, and a run reaching past the right edge.
    void add_surfaces()
    {
        surface_interp& a = surfaces.add(0);
        for (int k : {1, 2}) {
            covered_rows rows(height);
            for (int y = 5; y < 10; ++y)
                rows[y].push_back({10, 19});
            // Frames 0 and 3 get no entry at all, and the tests expect them to come out as
            // background.
            a.covered[k] = rows;
        }
        // Object numbers start at 0 and labels at 1, so this object is label 3. Object 1 has no
        // surface, which leaves label 2 unused.
        surface_interp& b = surfaces.add(2);
        covered_rows rows(height);
        rows[7].push_back({12, 14});
        rows[20].push_back({35, 60});
        b.covered[2] = rows;
    }

    fake_surfaces surfaces;
    wxString path;
};

TEST_F(label_mask_test, a_compressed_mask_of_all_objects_reads_back_as_a_nifti1_label_volume)
{
    add_volume();
    add_surfaces();
    // This is the source of the expected cal_max of 12, although the highest label drawn is 3.
    res->current_max_objects->write(12);
    ASSERT_TRUE(save_surface_mask(path, -1, true));

    // A gzip stream, not plain bytes.
    wxFFile raw(path, "rb");
    unsigned char magic[2] = {};
    ASSERT_EQ(raw.Read(magic, 2), 2u);
    EXPECT_EQ(magic[0], 0x1f);
    EXPECT_EQ(magic[1], 0x8b);

    const std::optional<nifti1_file> f = read_nifti1(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->sizeof_hdr, 348);
    const std::int16_t dims[8] = {3, width, height, frames, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f->dim[i], dims[i]) << i;
    EXPECT_EQ(f->intent_code, 1002);
    EXPECT_EQ(f->datatype, 2);
    EXPECT_EQ(f->bitpix, 8);
    EXPECT_FLOAT_EQ(f->pixdim[0], 1.0f) << "frames step along +z: a right-handed set in RAS";
    // Sizes go from centimetres to millimetres: 0.1 becomes 1, 0.05 becomes 0.5 and the 0.2 step
    // becomes 2.
    EXPECT_FLOAT_EQ(f->pixdim[1], 1.0f);
    EXPECT_FLOAT_EQ(f->pixdim[2], 0.5f);
    EXPECT_FLOAT_EQ(f->pixdim[3], 2.0f);
    EXPECT_FLOAT_EQ(f->vox_offset, 352.0f);
    EXPECT_EQ(f->xyzt_units, 2);
    EXPECT_FLOAT_EQ(f->cal_max, 12.0f);
    EXPECT_FLOAT_EQ(f->cal_min, 0.0f);
    EXPECT_EQ(f->descrip, "Label mask created with Quorvane");
    EXPECT_EQ(f->qform_code, 1);
    EXPECT_EQ(f->sform_code, 1);
    EXPECT_FLOAT_EQ(f->quatern[0], 0.0f);
    EXPECT_FLOAT_EQ(f->quatern[1], 0.0f);
    // The quaternion (0, 0, 1) is a half turn about z. It negates x and y, as the affine's first
    // two rows do.
    EXPECT_FLOAT_EQ(f->quatern[2], 1.0f);
    // The centre of pixel (0, 0) of frame 0: (1 + 0.05, 2 + 0.025, 3) cm.
    EXPECT_FLOAT_EQ(f->qoffset[0], -10.5f);
    EXPECT_FLOAT_EQ(f->qoffset[1], -20.25f);
    EXPECT_FLOAT_EQ(f->qoffset[2], 30.0f);
    // The same placement as the exact affine.
    const float srow[3][4] = {{-1, 0, 0, -10.5f}, {0, -0.5f, 0, -20.25f}, {0, 0, 2, 30}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(f->srow[r][c], srow[r][c]) << r << "," << c;
    EXPECT_EQ(f->magic, std::string("n+1\0", 4));

    ASSERT_EQ(f->voxels.size(), std::size_t(width) * height * frames);
    // Object 0 covers 5 rows of 10 columns in two frames, 100 voxels, of which 97 remain.
    EXPECT_EQ(f->count(1), 2u * 50 - 3);  // object 2 overwrites three voxels of frame 2
    EXPECT_EQ(f->count(3), 3u + 5);       // the run past the edge is clipped to columns 35 to 39
    EXPECT_EQ(f->count(0), f->voxels.size() - 97 - 8);
    EXPECT_EQ(f->at(10, 5, 1), 1);
    EXPECT_EQ(f->at(19, 9, 2), 1);
    // The same pixel lies under both objects in frame 2, where the later object wins, but under
    // object 0 alone in frame 1.
    EXPECT_EQ(f->at(13, 7, 2), 3);
    EXPECT_EQ(f->at(13, 7, 1), 1);
    EXPECT_EQ(f->at(39, 20, 2), 3);
    EXPECT_EQ(f->at(10, 5, 0), 0);
    EXPECT_EQ(f->at(10, 5, 3), 0);
}

TEST_F(label_mask_test, a_mask_of_one_object_holds_its_label_alone)
{
    add_volume();
    // The other two objects are added as well, so the counts below fail if any of their labels
    // leaks into the mask.
    surface_interp& s = surfaces.add(4);
    covered_rows rows(height);
    rows[0].push_back({0, 3});
    s.covered[0] = rows;
    add_surfaces();
    path = folder + "/mask.nii";
    ASSERT_TRUE(save_surface_mask(path, 4, false));
    const std::optional<nifti1_file> f = read_nifti1(path);
    ASSERT_TRUE(f);
    // The size on disk, 352 + 4800 = 5152 bytes, proves the file is uncompressed, which the reader
    // could not show.
    EXPECT_EQ(wxFileName::GetSize(path), 352u + width * height * frames);  // written plainly
    EXPECT_FLOAT_EQ(f->cal_max, 5.0f);
    EXPECT_EQ(f->count(5), 4u);
    EXPECT_EQ(f->count(0), f->voxels.size() - 4);
}

// Data sets that are not an imported regular volume, or too large for the format.
struct refusal_case {
    // It also becomes the test's name suffix, so it must be unique among the cases.
    const char* name;
    int frame_count;
    double lag;  // cm, frame 2 off the steady step
    long width;
    const char* warning;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const refusal_case& c, std::ostream* out)
{
    *out << c.name;
}

class label_mask_refusal_test : public label_mask_test, public testing::WithParamInterface<refusal_case> {};

TEST_P(label_mask_refusal_test, warns_and_writes_no_file)
{
    const refusal_case& c = GetParam();
    add_volume(c.frame_count, false, c.lag);
    // Only the declared width changes, after the frames are added at their normal size. The case
    // of 40000 exceeds 32767, the largest value a 16-bit dim can hold.
    res->buf_width->write(c.width);
    captured_log log;
    EXPECT_FALSE(save_surface_mask(path, -1, true));
    EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
    EXPECT_FALSE(wxFileExists(path));
    // The temporary name is checked too, so a refusal may not leave a partial file behind.
    EXPECT_FALSE(wxFileExists(path + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    cases, label_mask_refusal_test,
    testing::Values(refusal_case{"a_frame_off_the_steady_step", frames, 0.06, width,
                                 "Frame 2 does not lie where frame 0 and the step to frame 1 put it"},
                    refusal_case{"one_frame", 1, 0, width, "positions for its first two frames"},
                    refusal_case{"wider_than_nifti1", frames, 0, 40000, "does not fit the NIfTI-1 format"}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST_F(label_mask_test, a_mask_that_cannot_be_written_leaves_the_old_file)
{
    add_volume();
    {
        // The inner scope closes the file, so its three bytes are on disk before the save is
        // tried.
        wxFFile old(path, "wb");
        old.Write(wxString("old"));
    }
    // A directory holding the temporary file's name makes opening it for writing fail, without
    // relying on file permissions.
    ASSERT_TRUE(wxMkdir(path + ".tmp"));
    captured_log log;
    EXPECT_FALSE(save_surface_mask(path, -1, true));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening surface mask file for writing."));
    EXPECT_EQ(wxFileName::GetSize(path), 3u);
}

// Frames that step at a slant to their normal (a tilted probe on a straight stage): the sform
// holds the slanted step exactly.
TEST(label_mask_header_test, a_slanted_step_is_exact_in_the_sform)
{
    const double tilt = 10 * std::acos(-1.0) / 180;
    label_mask_geometry g;
    g.width = 4, g.height = 3, g.frames = 5;
    g.xscale = 0.1, g.yscale = 0.05, g.spacing = 0.2;
    // The origin is already the centre of the first voxel: it maps straight to -10, -20 and 30 mm,
    // with no half-pixel shift.
    g.origin[0] = 1, g.origin[1] = 2, g.origin[2] = 3;
    // This is a unit vector, so the 0.2 cm spacing sets the length: a frame moves about -0.347 mm
    // in RAS y and 1.970 mm in z.
    const double step[3] = {0, std::sin(tilt), std::cos(tilt)};
    std::copy(step, step + 3, g.axes[2]);
    const auto bytes = label_mask_header(g);
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.end());
    EXPECT_EQ(field<std::int16_t>(header, 252), 1);
    EXPECT_EQ(field<std::int16_t>(header, 254), 1);
    // RAS millimetres: the world's x and y turned round.
    const double srow[3][4] = {{-1, 0, 0, -10}, {0, -0.5, -2 * step[1], -20}, {0, 0, 2 * step[2], 30}};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(field<float>(header, 280 + 16 * r + 4 * c), srow[r][c], 1e-6) << r << "," << c;
    EXPECT_FLOAT_EQ(field<float>(header, 76), 1.0f) << "a right-handed set in RAS";
}

} // namespace
