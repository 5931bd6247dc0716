// The readers against files made by writers that share no code with them: Analyze volumes by
// nibabel, NRRD by teem's unu and ITK, MetaImage by VTK's vtkMetaImageWriter and ITK, TIFF
// pages joined by tiffcp and given a resolution by tiffset, 16-bit grey TIFF and numbered PNG
// sequences by ImageMagick; the NRRD and MetaImage voxels placed where ITK's reader puts them.
// tools/install-deps installs all of these; a missing tool fails the test with its name, a
// missing ITK skips the placement checks.
#include "import/dicom_series_loading.h"
#include "import/import_refusal.h"
#include "import/stored_volume.h"
#include "tests/import/drawn_volume.h"
#include "tests/import/held_values_notice.h"
#include "tests/import/plain_image_import_fixture.h"
#include "tests/import/volume_writers.h"

#include "resources/mtx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace {

constexpr const char* imagemagick = "convert-im6.q16";

class independent_writer_test : public plain_image_import_test {
protected:
    // Runs `command` in the test's folder after checking that `tool` is installed.
    void run(const std::string& tool, const std::string& command)
    {
        const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(probe.c_str()), 0) << tool << " is missing: run tools/install-deps";
        const std::string in_folder = "cd '" + file("") + "' && " + command;
        ASSERT_EQ(std::system(in_folder.c_str()), 0) << command;
    }

    // Little-endian 16-bit grey samples for ImageMagick's raw "gray:" input.
    void write_grey16(const char* name, const std::vector<std::uint16_t>& samples)
    {
        std::ofstream out(file(name), std::ios::binary);
        for (std::uint16_t v : samples) {
            const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
            out.write(bytes, 2);
        }
    }
};

TEST_F(independent_writer_test, an_analyze_volume_written_by_nibabel)
{
    // Signed samples -500 + 10 i, x fastest; no four equal corners, so nothing counts as padding.
    run("/usr/bin/python3",
        "/usr/bin/python3 -c \"import nibabel as nib, numpy as np\n"
        "a = (np.arange(24, dtype=np.int16) * 10 - 500).reshape((4, 3, 2), order='F')\n"
        "img = nib.AnalyzeImage(a, np.diag([0.6, 0.8, 2.5, 1]))\n"
        "h = img.header\n"
        "h['extents'] = 16384; h['regular'] = b'r'; h['glmax'] = 1500; h['glmin'] = -100\n"
        "nib.save(img, 'ct.hdr')\"");
    const frame f0 = read(path("ct.hdr"));
    ASSERT_EQ(f0.result, 12);
    EXPECT_EQ(res->buf_frames->pending_value(), 2);
    EXPECT_EQ(res->buf_width->pending_value(), 4);
    EXPECT_EQ(res->buf_height->pending_value(), 3);
    EXPECT_NEAR(res->xscale->pending_value(), 0.06, 1e-7);
    EXPECT_NEAR(res->yscale->pending_value(), 0.08, 1e-7);
    EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 1);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), -32768);
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->pending_value(), 700);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->pending_value(), 1600);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f0.samples[std::size_t(i)], 32768 - 500 + 10 * i) << i;
    const frame f1 = read_frame(path("ct.hdr"), 1, 1);
    ASSERT_EQ(f1.result, 12);
    EXPECT_EQ(f1.samples[11], 32768 - 500 + 10 * 23);
    // nibabel centres a volume without an origin on it: the two slices 2.5 mm apart lie at -1.25 and +1.25 mm.
    EXPECT_NEAR(f0.pose[2], -0.125, 1e-6);
    EXPECT_NEAR(f1.pose[2], 0.125, 1e-6);
    EXPECT_NEAR(dicom_utility::slice_thickness, 0.25, 1e-7);

    // nibabel's defaults leave the legacy fields extents and regular empty: the file is read all the same.
    run("/usr/bin/python3",
        "/usr/bin/python3 -c \"import nibabel as nib, numpy as np\n"
        "a = (np.arange(24, dtype=np.int16) * 10 - 500).reshape((4, 3, 2), order='F')\n"
        "nib.save(nib.AnalyzeImage(a, np.diag([0.6, 0.8, 2.5, 1])), 'plain.hdr')\"");
    const frame plain = read(path("plain.hdr"), 1, 0);
    ASSERT_EQ(plain.result, 12);
    EXPECT_EQ(plain.samples[11], 32768 - 500 + 10 * 23);
}

// Pixel Spacing names the spacing of the rows (down the image) before that of the columns
// (across it): with pixels 0.5 mm wide and 0.8 mm high, every pixel's centre lies where the
// file's position, orientation and spacing put it.
TEST_F(independent_writer_test, a_dicom_image_of_oblong_pixels_written_by_pydicom)
{
    constexpr int rows = 3, columns = 5;
    constexpr double row_step_mm = 0.8, column_step_mm = 0.5;
    const point3 across{0.8, 0.36, 0.48}, down{-0.6, 0.48, 0.64}, first_mm{4.0, -7.5, 20.0};
    run("/usr/bin/python3",
        "/usr/bin/python3 -c \"import numpy as np, pydicom\n"
        "from pydicom.dataset import Dataset, FileMetaDataset\n"
        "from pydicom.uid import ExplicitVRLittleEndian, generate_uid\n"
        "m = FileMetaDataset(); m.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'\n"
        "m.MediaStorageSOPInstanceUID = generate_uid(); m.TransferSyntaxUID = ExplicitVRLittleEndian\n"
        "d = Dataset(); d.file_meta = m; d.is_little_endian = True; d.is_implicit_VR = False\n"
        "d.SOPClassUID = m.MediaStorageSOPClassUID; d.SOPInstanceUID = m.MediaStorageSOPInstanceUID\n"
        "d.Modality = 'CT'; d.SeriesInstanceUID = generate_uid(); d.InstanceNumber = 1\n"
        "d.ImagePositionPatient = [4.0, -7.5, 20.0]\n"
        "d.ImageOrientationPatient = [0.8, 0.36, 0.48, -0.6, 0.48, 0.64]\n"
        "d.PixelSpacing = [0.8, 0.5]; d.SliceThickness = 1\n"
        "d.Rows = 3; d.Columns = 5; d.SamplesPerPixel = 1; d.PhotometricInterpretation = 'MONOCHROME2'\n"
        "d.BitsAllocated = 16; d.BitsStored = 16; d.HighBit = 15; d.PixelRepresentation = 0\n"
        "d.RescaleIntercept = 0; d.RescaleSlope = 1\n"
        "d.PixelData = (np.arange(15, dtype='<u2') * 100).reshape((3, 5)).tobytes()\n"
        "d.save_as('oblong.dcm', write_like_original=False)\"");
    const frame f = read(path("oblong.dcm"));
    ASSERT_EQ(f.result, rows * columns);
    EXPECT_EQ(res->buf_width->pending_value(), columns);
    EXPECT_EQ(res->buf_height->pending_value(), rows);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), column_step_mm / 10);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), row_step_mm / 10);
    const mtx placed = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
    double worst_mm = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const point3 got = mtx_transform_point(placed, {(i + 0.5) * column_step_mm / 10, (j + 0.5) * row_step_mm / 10, 0});
            const point3 want = point3_add(first_mm, point3_add(point3_scale(i * column_step_mm, across),
                                                                 point3_scale(j * row_step_mm, down)));
            const point3 miss = point3_sub(point3_scale(10, got), want);
            worst_mm = std::max(worst_mm, std::sqrt(point3_dot(miss, miss)));
        }
    EXPECT_LE(worst_mm, 0.001) << "mm between a pixel's centre and where the file puts it";
}

TEST_F(independent_writer_test, sixteen_bit_grey_tiff_written_by_imagemagick_at_100_pixels_per_cm)
{
    write_grey16("grey.raw", {0, 1000, 2000, 3000, 40000, 65535});
    run(imagemagick, std::string(imagemagick) + " -size 3x2 -depth 16 -endian LSB gray:grey.raw"
                         " -units PixelsPerCentimeter -density 100 grey16.tif");
    const frame f = read(path("grey16.tif"));
    ASSERT_EQ(f.result, 6);
    EXPECT_EQ(f.samples, (std::vector<std::uint16_t>{0, 1000, 2000, 3000, 40000, 65535}));
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.01);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.01);
    EXPECT_FALSE(dicom_utility::frames_8bit);
}

TEST_F(independent_writer_test, pages_joined_by_tiffcp_with_a_resolution_set_by_tiffset)
{
    for (int k = 1; k <= 3; ++k) {
        const std::string page = "p" + std::to_string(k) + ".tif";
        run(imagemagick, std::string(imagemagick) + " -size 4x3 xc:'gray(" + std::to_string(40 * k) +
                             ")' -depth 8 -type Grayscale " + page);
    }
    run("tiffcp", "tiffcp p1.tif p2.tif p3.tif pages.tif");
    run("tiffset", "tiffset -s 296 3 pages.tif && tiffset -s 282 40 pages.tif && tiffset -s 283 20 pages.tif");
    ASSERT_EQ(read(path("pages.tif")).result, 12);
    EXPECT_EQ(res->buf_frames->pending_value(), 3);
    EXPECT_DOUBLE_EQ(res->xscale->pending_value(), 0.025);
    EXPECT_DOUBLE_EQ(res->yscale->pending_value(), 0.05);
    for (int k = 0; k < 3; ++k) {
        const frame f = read_frame(path("pages.tif"), k, k);
        ASSERT_EQ(f.result, 12) << k;
        EXPECT_EQ(f.image[5], 40 * (k + 1)) << k;
        EXPECT_TRUE(dicom_utility::frames_8bit);
    }
}

TEST_F(independent_writer_test, a_numbered_png_sequence_written_by_imagemagick)
{
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "slice" + std::to_string(k) + ".png";
        run(imagemagick, std::string(imagemagick) + " -size 5x4 xc:'gray(" + std::to_string(50 * k) +
                             ")' -depth 8 -type Grayscale " + name);
    }
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("slice2.png"))));
    ASSERT_EQ(frame_buffer->images.size(), 3u);
    EXPECT_EQ(res->buf_width->pending_value(), 5);
    EXPECT_EQ(res->buf_height->pending_value(), 4);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(frame_buffer->images[k].image()[7], 50 * (k + 1)) << k;
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 2}));
}

// Element types as unu, numpy and the test name them, with the range of values drawn. Integers
// spanning at most 65536 values are held exactly; fractions and wider spans are held to 65536
// steps over their range, and said; NaNs and infinities are read as 0, and counted.
struct element_kind {
    const char* unu;
    const char* numpy;
    int bytes;
    bool floating;
    double low, high;
    bool integral;
    int not_numbers;  // values written as NaN or an infinity
    bool held_to_steps() const { return !integral || high - low > 65535; }
};

const element_kind element_kinds[] = {
    {"short", "<i2", 2, false, -2000, 3000, true, 0},   {"ushort", "<u2", 2, false, 0, 65535, true, 0},
    {"uchar", "u1", 1, false, 0, 255, true, 0},         {"float", "<f4", 4, true, -1000, 1000, true, 0},
    {"float", "<f4", 4, true, -1.5, 2.5, false, 0},     {"int", "<i4", 4, false, -1e6, 1e6, true, 0},
    {"double", "<f8", 8, true, -250, 250.5, false, 0},  {"float", "<f4", 4, true, -1000, 1000, true, 3},
    {"double", "<f8", 8, true, 10.25, 20.75, false, 1},
};

class stored_volume_writer_test : public independent_writer_test {
protected:
    static constexpr int w = 5, h = 4, d = 3;

    // Random values of `kind`, written little-endian to `raw`; the seed is printed on failure.
    // The values that are not numbers come first: NaN, then infinities of either sign.
    std::vector<double> write_values(const element_kind& kind, unsigned seed, const std::string& raw = "in.raw")
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> draw(kind.low, kind.high);
        std::vector<double> values(w * h * d);
        std::ofstream out(file(raw.c_str()), std::ios::binary);
        const double not_numbers[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
        for (std::size_t n = 0; n < values.size(); ++n) {
            double& v = values[n];
            v = kind.integral ? std::round(draw(random)) : kind.bytes == 4 ? double(float(draw(random))) : draw(random);
            if (int(n) < kind.not_numbers)
                v = not_numbers[n % 3];
            char bytes[8];
            if (kind.floating && kind.bytes == 4) {
                const float f = float(v);
                std::memcpy(bytes, &f, 4);
            } else if (kind.floating) {
                std::memcpy(bytes, &v, 8);
            } else {
                for (int k = 0; k < kind.bytes; ++k)
                    bytes[k] = char((std::int64_t(v) >> (8 * k)) & 0xFF);
            }
            out.write(bytes, kind.bytes);
        }
        return values;
    }

    // Every slice's values through the stored slope and intercept: exactly the values written
    // (0 for those that are not numbers) and nothing said; or, for values the samples cannot
    // hold, within half a step of them, the step named in a warning and on the status line with
    // the values that are not numbers counted.
    void expect_values(const wxString& name, const std::vector<double>& written, const element_kind& kind)
    {
        const std::size_t mark = log.records().size();
        res->alert_string->write(" ");
        ASSERT_EQ(read(name).result, w * h);
        ASSERT_EQ(res->buf_frames->pending_value(), d);
        const double slope = res->dicom_hum->pending_value();
        const double intercept = res->dicom_hub->pending_value();
        const held_values_notice notice =
            held_values_notice_of(log, mark, wxFileName(name).GetFullName().utf8_string());
        EXPECT_EQ(notice.step > 0, kind.held_to_steps()) << notice.text;
        EXPECT_EQ(notice.not_numbers, kind.not_numbers) << notice.text;
        EXPECT_EQ(res->alert_string->pending_value(), notice.text.empty() ? " " : notice.text) << "the status line";
        if (notice.step > 0) {
            // The values that are not numbers, read as 0, widen the range to 0.
            const double low = kind.not_numbers ? std::min(kind.low, 0.0) : kind.low;
            const double high = kind.not_numbers ? std::max(kind.high, 0.0) : kind.high;
            EXPECT_NEAR(notice.step, slope, 1e-5 * slope) << "the step named is the slope kept";
            EXPECT_LE(slope, (high - low) / 65535 * 1.001) << "65536 steps over the values' range";
        }
        std::vector<double> values = written;
        for (double& v : values)
            v = std::isfinite(v) ? v : 0;
        for (int k = 0; k < d; ++k) {
            const frame f = read_frame(name, k, k);
            ASSERT_EQ(f.result, w * h) << k;
            for (int i = 0; i < w * h; ++i) {
                const double v = values[std::size_t(k * w * h + i)];
                if (notice.step > 0)
                    ASSERT_NEAR(f.samples[std::size_t(i)] * slope + intercept, v, slope / 2 * (1 + 1e-9)) << i;
                else
                    ASSERT_EQ(f.samples[std::size_t(i)] * slope + intercept, v) << "slice " << k << " pixel " << i;
            }
        }
        // The window shows every value.
        const double centre = res->dicom_win_centre->pending_value();
        const double width = res->dicom_win_width->pending_value();
        for (double v : values)
            ASSERT_LE(std::abs(v - centre), width / 2 + slope) << v;
    }
};

TEST_F(stored_volume_writer_test, nrrd_written_by_unu_in_every_type_encoding_and_placement)
{
    unsigned seed = 1;
    for (const element_kind& kind : element_kinds)
        for (const char* encoding : {"raw", "gzip"})
            for (const char* name : {"v.nrrd", "v.nhdr"})
                for (const char* endian : {"little", "big"}) {
                    SCOPED_TRACE(testing::Message() << kind.unu << " " << kind.low << " to " << kind.high << ", "
                                                    << kind.not_numbers << " not numbers, " << encoding << " " << name
                                                    << " " << endian << " seed " << seed);
                    const std::vector<double> values = write_values(kind, seed++);
                    forget_stored_volume();
                    run("teem-unu", std::string("teem-unu make -i in.raw -t ") + kind.unu +
                                        " -s 5 4 3 -spc LPS -orig '(10,20,30)'"
                                        " -dirs '(0,0.5,0) (0.75,0,0) (0,0,2)' -o - | teem-unu save -f nrrd -e " +
                                        encoding + " -en " + endian + " -o " + name);
                    // Every form at face value, attached raw little-endian unsigned shorts too.
                    expect_values(path(name), values, kind);
                    EXPECT_NEAR(res->xscale->pending_value(), 0.05, 1e-9);
                    EXPECT_NEAR(res->yscale->pending_value(), 0.075, 1e-9);
                    const frame last = read_frame(path(name), 2, 2);
                    const mtx m = mtx_from_pose(last.pose[0], last.pose[1], last.pose[2], last.pose[3],
                                                last.pose[4], last.pose[5]);
                    // The first pixel's centre at the origin, moved two slices along.
                    const point3 first = mtx_transform_point(m, {0.05 / 2, 0.075 / 2, 0});
                    EXPECT_NEAR(first.x, 1, 1e-5);
                    EXPECT_NEAR(first.y, 2, 1e-5);
                    EXPECT_NEAR(first.z, 3 + 2 * 0.2, 1e-5);
                    EXPECT_NEAR(m.m[0][1], 1, 1e-5);
                }
}

TEST_F(stored_volume_writer_test, nrrd_with_plain_spacings_and_attached_unsigned_shorts_at_face_value_written_by_unu)
{
    const std::vector<double> values = write_values(element_kinds[1], 77);
    run("teem-unu", "teem-unu make -i in.raw -t ushort -s 5 4 3 -sp 0.5 0.75 2 -o plain.nhdr");
    expect_values(path("plain.nhdr"), values, element_kinds[1]);
    EXPECT_NEAR(res->yscale->pending_value(), 0.075, 1e-9);
    EXPECT_NEAR(dicom_utility::slice_thickness, 0.2, 1e-9);

    // Attached raw little-endian unsigned shorts with origin and directions read as stored, as
    // ITK reads them: only the legacy "3space" form has a scaling of its own.
    forget_stored_volume();
    run("teem-unu", "teem-unu make -i in.raw -t ushort -s 5 4 3 -spc LPS -orig '(0,0,0)'"
                    " -dirs '(0,0.5,0) (0.75,0,0) (0,0,2)' -o attached.nrrd");
    expect_values(path("attached.nrrd"), values, element_kinds[1]);
    EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 1);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), 0);
}

TEST_F(stored_volume_writer_test, metaimage_written_by_vtk_as_mha_and_mhd_raw_and_compressed)
{
    // One Python run writes every case: importing VTK costs seconds, which twenty runs would pay
    // twenty times.
    struct written_case {
        const element_kind* kind;
        std::string name;
        std::string compressed;
        unsigned seed;
        std::vector<double> values;
    };
    std::vector<written_case> cases;
    std::string script = "import vtk, numpy as np\n"
                         "from vtk.util import numpy_support as ns\n"
                         "def write(raw, dtype, name, compressed):\n"
                         "    img = vtk.vtkImageData(); img.SetDimensions(5, 4, 3)\n"
                         "    img.SetSpacing(0.5, 0.75, 2); img.SetOrigin(10, 20, 30)\n"
                         "    img.GetPointData().SetScalars(ns.numpy_to_vtk(np.fromfile(raw, dtype=dtype), deep=1))\n"
                         "    w = vtk.vtkMetaImageWriter(); w.SetFileName(name)\n"
                         "    w.SetCompression(compressed); w.SetInputData(img); w.Write()\n";
    unsigned seed = 100;
    for (const element_kind& kind : element_kinds)
        for (const char* extension : {".mha", ".mhd"})
            for (const char* compressed : {"False", "True"}) {
                const std::string stem = "v" + std::to_string(seed);
                written_case c{&kind, stem + extension, compressed, seed, {}};
                c.values = write_values(kind, seed++, stem + ".in");
                script += "write('" + stem + ".in', '" + kind.numpy + "', '" + c.name + "', " + compressed + ")\n";
                cases.push_back(std::move(c));
            }
    std::ofstream(file("write_metaimages.py")) << script;
    run("/usr/bin/python3", "/usr/bin/python3 write_metaimages.py");

    for (const written_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind->numpy << " " << c.kind->low << " to " << c.kind->high << ", "
                                        << c.kind->not_numbers << " not numbers, " << c.name << " compressed "
                                        << c.compressed << " seed " << c.seed);
        forget_stored_volume();
        expect_values(path(c.name.c_str()), c.values, *c.kind);
        EXPECT_NEAR(res->xscale->pending_value(), 0.05, 1e-9);
        const frame last = read_frame(path(c.name.c_str()), 2, 2);
        // The first pixel's centre at the origin: the frame's corner half a pixel before it.
        EXPECT_NEAR(last.pose[0] + 0.05 / 2, 1, 1e-6);
        EXPECT_NEAR(last.pose[1] + 0.075 / 2, 2, 1e-6);
        EXPECT_NEAR(last.pose[2], 3 + 2 * 0.2, 1e-6);
    }
}

} // namespace

namespace {

// ------------------------------------------------------------------------------------------
// Geometry: where the frames' voxel centres lie, against ITK's own reader of the same file.

struct itk_voxel {
    double at[3];  // LPS mm
    double value;
};

// A file written by one of the field's writers, with where its writer was told to put it.
struct geometry_case {
    const char* what;
    const char* name;          // the file written
    std::string command;       // how, run in the test's folder; "itk:ARGS" calls the ITK tool
    int dimensions;            // 2 or 3
};

class volume_geometry_test : public independent_writer_test {
protected:
    static constexpr int w = 5, h = 4, d = 3;

#ifdef QV_ITK_VOLUME_TOOL
    // Every voxel's centre and value as ITK's reader gives them, in file order.
    std::vector<itk_voxel> itk_voxels(const std::string& name)
    {
        const std::string command = std::string(QV_ITK_VOLUME_TOOL) + " points '" + file(name.c_str()) + "' 2>/dev/null";
        std::vector<itk_voxel> voxels;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return voxels;
        itk_voxel v{};
        while (std::fscanf(pipe, "%lf %lf %lf %lf", &v.at[0], &v.at[1], &v.at[2], &v.value) == 4)
            voxels.push_back(v);
        pclose(pipe);
        return voxels;
    }
#endif

    // Every imported frame's pixel centres (mm) within 0.01 mm of ITK's, and every value exact:
    // ITK's, or `values` where given (ITK reads colour as luminance, the import as the mean).
    void expect_where_itk_puts_them(const std::string& name, int slices, const std::vector<double>* values = nullptr)
    {
#ifdef QV_ITK_VOLUME_TOOL
        const std::vector<itk_voxel> truth = itk_voxels(name);
        ASSERT_EQ(truth.size(), std::size_t(w * h * slices)) << "ITK read " << name;
        forget_stored_volume();
        ASSERT_EQ(read(path(name.c_str())).result, w * h);
        ASSERT_EQ(res->buf_frames->pending_value(), slices);
        const double xs = res->xscale->pending_value(), ys = res->yscale->pending_value();
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        double worst = 0;
        for (int k = 0; k < slices; ++k) {
            const frame f = read_frame(path(name.c_str()), k, k);
            ASSERT_EQ(f.result, w * h) << "slice " << k;
            const mtx m = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const itk_voxel& v = truth[std::size_t((k * h + j) * w + i)];
                    const point3 at = point3_scale(10, mtx_transform_point(m, {(i + 0.5) * xs, (j + 0.5) * ys, 0}));
                    const point3 miss = point3_sub(at, {v.at[0], v.at[1], v.at[2]});
                    worst = std::max(worst, std::sqrt(point3_dot(miss, miss)));
                    const double value = values ? (*values)[std::size_t((k * h + j) * w + i)] : v.value;
                    ASSERT_EQ(f.samples[std::size_t(j * w + i)] * slope + intercept, value)
                        << "voxel " << i << "," << j << "," << k;
                }
        }
        EXPECT_LE(worst, 0.01) << "mm from ITK's voxel centres";
#else
        (void)name;
        (void)slices;
        (void)values;
        GTEST_SKIP() << "ITK is not installed (libinsighttoolkit5-dev): the placement of NRRD and MetaImage "
                        "voxels is not checked against ITK's reader";
#endif
    }

    // Random 16-bit signed values for every writer, little-endian, x fastest.
    void write_values(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> draw(-3000, 3000);
        std::ofstream out(file("in.raw"), std::ios::binary);
        for (int n = 0; n < count; ++n) {
            const int v = draw(random);
            const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
            out.write(bytes, 2);
        }
    }
};

// Axis directions written through ITK: identity, an oblique turn, a flip of two axes.
const char* const itk_identity = "1 0 0  0 1 0  0 0 1";
const char* const itk_oblique = "0.8 0.36 0.48  -0.6 0.48 0.64  0 -0.8 0.6";
const char* const itk_flipped = "1 0 0  0 -1 0  0 0 -1";

TEST_F(volume_geometry_test, nrrd_and_metaimage_voxels_lie_where_itk_reads_them)
{
    const std::string itk = "itk:";
    const std::string unu_volume = "teem-unu make -i in.raw -t short -s 5 4 3 ";
    const geometry_case cases[] = {
        {"ITK NRRD, identity", "itk_id.nrrd", itk + "3 in.raw itk_id.nrrd 5 4 3 0.5 0.75 2 10 -20 30 " + itk_identity, 3},
        {"ITK NRRD, oblique", "itk_ob.nrrd", itk + "3 in.raw itk_ob.nrrd 5 4 3 0.5 0.75 2 -7 12 40 " + itk_oblique, 3},
        {"ITK NRRD, flipped, detached", "itk_fl.nhdr",
         itk + "3 in.raw itk_fl.nhdr 5 4 3 0.6 0.6 2.5 1 2 3 " + itk_flipped, 3},
        {"ITK MetaImage, axis-aligned", "itk_id.mha", itk + "3 in.raw itk_id.mha 5 4 3 0.5 0.75 2 10 -20 30 " + itk_identity,
         3},
        {"ITK MetaImage, oblique", "itk_ob.mha", itk + "3 in.raw itk_ob.mha 5 4 3 0.5 0.75 2 -7 12 40 " + itk_oblique, 3},
        {"ITK MetaImage, flipped, detached", "itk_fl.mhd",
         itk + "3 in.raw itk_fl.mhd 5 4 3 0.6 0.6 2.5 1 2 3 " + itk_flipped, 3},
        {"unu NRRD, LPS oblique", "unu_lps.nrrd",
         unu_volume + "-spc LPS -orig '(10,20,30)' -dirs '(0.4,0.3,0) (0,0,0.75) (1.2,-1.6,0)' -o unu_lps.nrrd", 3},
        {"unu NRRD, RAS, detached gzip", "unu_ras.nhdr",
         unu_volume + "-spc RAS -orig '(10,20,30)' -dirs '(0.5,0,0) (0,-0.75,0) (0,0,2)' -e gzip -o unu_ras.nhdr", 3},
        {"unu NRRD, left-handed", "unu_left.nrrd",
         unu_volume + "-spc LPS -orig '(-5,0,8)' -dirs '(0,0.5,0) (0.75,0,0) (0,0,2)' -o unu_left.nrrd", 3},
        {"ITK NRRD, 2-D oblique", "itk_2d.nrrd", itk + "2 in.raw itk_2d.nrrd 5 4 0.5 0.75 10 20 0.8 0.6 -0.6 0.8", 2},
        {"ITK MetaImage, 2-D oblique", "itk_2d.mha", itk + "2 in.raw itk_2d.mha 5 4 0.5 0.75 10 20 0.8 0.6 -0.6 0.8", 2},
        {"unu NRRD, 2-D, detached", "unu_2d.nhdr",
         "teem-unu make -i in.raw -t short -s 5 4 -spc 2 -orig '(-3,4)' -dirs '(0,0.5) (-0.75,0)' -o unu_2d.nhdr", 2},
    };
    unsigned seed = 500;
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
        write_values(seed++, w * h * (c.dimensions == 3 ? d : 1));
        if (c.command.rfind(itk, 0) == 0) {
#ifdef QV_ITK_VOLUME_TOOL
            run(QV_ITK_VOLUME_TOOL, std::string(QV_ITK_VOLUME_TOOL) + " write " + c.command.substr(itk.size()));
#else
            continue;
#endif
        } else {
            run("teem-unu", c.command);
        }
        expect_where_itk_puts_them(c.name, c.dimensions == 3 ? d : 1);
    }
}

TEST_F(volume_geometry_test, colour_nrrd_is_read_as_the_mean_of_its_colours_where_itk_places_it)
{
    std::mt19937 random(900);
    std::uniform_int_distribution<int> draw(0, 255);
    std::vector<double> grey;
    {
        std::ofstream out(file("rgb.raw"), std::ios::binary);
        for (int p = 0; p < w * h; ++p) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) {
                const int v = draw(random);
                sum += v;
                out.put(char(v));
            }
            grey.push_back(sum / 3);
        }
    }
    for (const char* kind : {"RGB-color", "3-color"}) {
        SCOPED_TRACE(kind);
        run("teem-unu", std::string("teem-unu make -i rgb.raw -t uchar -s 3 5 4 -k ") + kind +
                            " domain domain -spc 2 -orig '(10,20)' -dirs 'none (0.5,0) (0,0.75)' -o rgb.nrrd");
        expect_where_itk_puts_them("rgb.nrrd", 1, &grey);
    }
}

// Colour MetaImage, three unsigned channels as VTK and ITK write them, is read as the colour
// NRRD is: each pixel the mean of its colours, where ITK places it.
TEST_F(volume_geometry_test, colour_metaimage_written_by_vtk_is_read_as_the_mean_of_its_colours)
{
    std::mt19937 random(901);
    std::uniform_int_distribution<int> draw(0, 255);
    std::vector<double> grey;
    std::string colours;
    for (int p = 0; p < w * h; ++p) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = draw(random);
            sum += v;
            colours += std::to_string(v) + ",";
        }
        grey.push_back(sum / 3);
    }
    run("/usr/bin/python3", "/usr/bin/python3 -c \"import vtk, numpy as np\n"
                            "from vtk.util import numpy_support as ns\n"
                            "img = vtk.vtkImageData(); img.SetDimensions(5, 4, 1)\n"
                            "img.SetSpacing(0.5, 0.75, 1); img.SetOrigin(10, 20, 0)\n"
                            "a = np.array([" + colours + "], dtype=np.uint8).reshape((20, 3))\n"
                            "img.GetPointData().SetScalars(ns.numpy_to_vtk(a, deep=1))\n"
                            "w = vtk.vtkMetaImageWriter(); w.SetFileName('rgb.mha'); w.SetCompression(False)\n"
                            "w.SetInputData(img); w.Write()\"");
    expect_where_itk_puts_them("rgb.mha", 1, &grey);
}

} // namespace

namespace {

// ------------------------------------------------------------------------------------------
// Geometry drawn at random: every file either placed where its writer was told to put it (and
// where ITK's reader puts it, for the files ITK reads right), or refused naming the file and
// the reason.

class drawn_geometry_test : public volume_geometry_test {
protected:
    // ITK's voxels of `name`, or none when ITK is not installed or does not read the file.
    std::vector<itk_voxel> itk_reading(const std::string& name)
    {
#ifdef QV_ITK_VOLUME_TOOL
        return itk_voxels(name);
#else
        (void)name;
        return {};
#endif
    }

    // The worst distance (mm) between `truth` and the voxels of `voxels`, in file order.
    static double worst_miss(const drawn_volume& v, const std::vector<itk_voxel>& voxels)
    {
        double worst = 0;
        for (int k = 0; k < v.size[2]; ++k)
            for (int j = 0; j < v.size[1]; ++j)
                for (int i = 0; i < v.size[0]; ++i) {
                    const itk_voxel& got = voxels[std::size_t((k * v.size[1] + j) * v.size[0] + i)];
                    const point3 miss = point3_sub(v.voxel(i, j, k), {got.at[0], got.at[1], got.at[2]});
                    worst = std::max(worst, std::sqrt(point3_dot(miss, miss)));
                }
        return worst;
    }

    // Reads `name` as a load does: its header, then every slice. The voxels' centres (LPS mm)
    // and values (through the stored slope and intercept) in file order, or none when refused.
    std::vector<itk_voxel> import_reading(const std::string& name)
    {
        forget_stored_volume();
        import_refusal::clear();
        std::vector<itk_voxel> voxels;
        if (read(path(name.c_str())).result == 0)
            return voxels;
        const long w = res->buf_width->pending_value(), h = res->buf_height->pending_value();
        const int slices = res->buf_frames->pending_value();
        const double xs = res->xscale->pending_value(), ys = res->yscale->pending_value();
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        for (int k = 0; k < slices; ++k) {
            const frame f = read_frame(path(name.c_str()), k, k);
            if (f.result != w * h)
                return {};
            const mtx m = mtx_from_pose(f.pose[0], f.pose[1], f.pose[2], f.pose[3], f.pose[4], f.pose[5]);
            for (long j = 0; j < h; ++j)
                for (long i = 0; i < w; ++i) {
                    const point3 at = point3_scale(10, mtx_transform_point(m, {(double(i) + 0.5) * xs,
                                                                                (double(j) + 0.5) * ys, 0}));
                    voxels.push_back({{at.x, at.y, at.z}, f.samples[std::size_t(j * w + i)] * slope + intercept});
                }
        }
        return voxels;
    }

    // The file is read with every voxel within 0.01 mm of where the draw put it and every value
    // `value_of` the drawn one; or, when `refusal` is given, refused with a warning that names
    // the file and holds those words, and no DICOM words.
    void expect_outcome(const std::string& name, const drawn_volume& v, const std::string& refusal,
                        double (*value_of)(std::int16_t))
    {
        const std::size_t mark = log.records().size();
        const std::vector<itk_voxel> got = import_reading(name);
        const auto records = log.records();
        std::string said;
        for (std::size_t k = mark; k < records.size(); ++k)
            if (records[k].level == wxLOG_Warning)
                said += records[k].text + "\n";
        EXPECT_EQ(said.find("DICOM"), std::string::npos) << said;
        ++(refusal.empty() ? placed : refused);
        if (!refusal.empty()) {
            EXPECT_TRUE(got.empty()) << "read, not refused";
            EXPECT_NE(said.find(name + ": "), std::string::npos) << "the refusal names the file: " << said;
            EXPECT_NE(said.find(refusal), std::string::npos) << "the refusal says \"" << refusal << "\": " << said;
            return;
        }
        ASSERT_EQ(got.size(), std::size_t(v.count())) << "refused: " << said;
        EXPECT_LE(worst_miss(v, got), 0.01) << "mm from where the file puts its voxels";
        for (std::size_t n = 0; n < got.size(); ++n)
            ASSERT_EQ(got[n].value, value_of(v.values[n])) << "voxel " << n;
    }

    // ITK's reading agrees with the draw (positions within 0.01 mm, values equal): the test's
    // own placement of the draw is the field's.
    void expect_itk_agrees(const std::string& name, const drawn_volume& v, double (*value_of)(std::int16_t))
    {
#ifndef QV_ITK_VOLUME_TOOL
        if (!itk_missing_said)
            std::printf("ITK is not installed (libinsighttoolkit5-dev): the draws are not checked against ITK\n");
        itk_missing_said = true;
        return;
#endif
        const std::vector<itk_voxel> itk = itk_reading(name);
        ASSERT_EQ(itk.size(), std::size_t(v.count())) << "ITK read " << name;
        EXPECT_LE(worst_miss(v, itk), 0.01) << "mm between ITK's voxels and the draw";
        for (std::size_t n = 0; n < itk.size(); ++n)
            ASSERT_EQ(itk[n].value, value_of(v.values[n])) << "ITK's voxel " << n;
    }

    static double as_written(std::int16_t s) { return s; }

    void TearDown() override
    {
        std::printf("%d files drawn: %d to be placed, %d to be refused\n", placed + refused, placed, refused);
        volume_geometry_test::TearDown();
    }

    bool itk_missing_said = false;
    int placed = 0;
    int refused = 0;
};

// The spaces NRRD names, as teem defines them: the signs that turn their coordinates into
// left-posterior-superior ones.
struct nrrd_space_case {
    const char* name;
    double sign[3];
    bool with_time;
    bool left_handed;  // refused: no anatomical axis says how to turn it right-handed
    bool itk_reads;    // ITK places 3-D files in it right (it turns LAS over along x, not y, and
                       // reads no 4-D space)
};

const nrrd_space_case nrrd_space_cases[] = {
    {"RAS", {-1, -1, 1}, false, false, true},
    {"right-anterior-superior", {-1, -1, 1}, false, false, true},
    {"LAS", {1, -1, 1}, false, false, false},
    {"left-anterior-superior", {1, -1, 1}, false, false, false},
    {"LPS", {1, 1, 1}, false, false, true},
    {"left-posterior-superior", {1, 1, 1}, false, false, true},
    {"RAST", {-1, -1, 1}, true, false, false},
    {"LAST", {1, -1, 1}, true, false, false},
    {"LPST", {1, 1, 1}, true, false, false},
    {"scanner-xyz", {1, 1, 1}, false, false, true},
    {"scanner-xyz-time", {1, 1, 1}, true, false, false},
    {"3D-right-handed", {1, 1, 1}, false, false, true},
    {"3D-right-handed-time", {1, 1, 1}, true, false, false},
    {"3D-left-handed", {1, 1, 1}, false, true, false},
    {"3D-left-handed-time", {1, 1, 1}, true, true, false},
};

const drawn_fault all_faults[] = {drawn_fault::none, drawn_fault::sheared, drawn_fault::not_a_number,
                                  drawn_fault::zero, drawn_fault::parallel};

point3 in_space(const point3& p, const double sign[3])
{
    return {p.x * sign[0], p.y * sign[1], p.z * sign[2]};
}

// "space directions" of the drawn axes in a space, with a zero time part where it has one.
std::string directions_text(const drawn_volume& v, const double sign[3], bool with_time)
{
    std::string text;
    for (int a = 0; a < v.index_dimensions; ++a)
        text += (a ? " " : "") + vector_text(in_space(v.axes[a], sign), 3, with_time ? std::vector<double>{0} : std::vector<double>{});
    return text;
}

std::string sizes_text(const drawn_volume& v)
{
    std::string text;
    for (int a = 0; a < v.index_dimensions; ++a)
        text += (a ? " " : "") + std::to_string(v.size[a]);
    return text;
}

TEST_F(drawn_geometry_test, nrrd_in_every_space_is_placed_as_teem_defines_it_or_refused_by_name)
{
    // Three sound draws in each space for each of every fault.
    const drawn_fault faults[] = {drawn_fault::none,         drawn_fault::none, drawn_fault::none,
                                  drawn_fault::sheared,      drawn_fault::zero, drawn_fault::parallel,
                                  drawn_fault::not_a_number};
    unsigned seed = 7000;
    for (const nrrd_space_case& space : nrrd_space_cases)
        for (const drawn_fault fault : faults) {
            std::mt19937 random(seed);
            const bool single_image = std::bernoulli_distribution(0.25)(random);
            const drawn_volume v = draw_volume(random, single_image ? 2 : 3, fault);
            const bool attached = std::bernoulli_distribution(0.5)(random);
            const char* centring = std::bernoulli_distribution(0.5)(random) ? "cell" : "node";
            const std::string name = "s" + std::to_string(seed) + (attached ? ".nrrd" : ".nhdr");
            SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << space.name << ", " << fault_name(fault)
                                            << (single_image ? ", one image" : "") << ", " << centring << ", "
                                            << name);
            ++seed;
            write_drawn_values(file("in.raw"), v);
            const std::vector<double> time = space.with_time ? std::vector<double>{12.5} : std::vector<double>{};
            const std::string origin = vector_text(in_space(v.origin, space.sign), 3, time);
            const std::string directions = directions_text(v, space.sign, space.with_time);
            if (fault == drawn_fault::not_a_number) {
                // teem writes no direction that is not a number: the header is written here.
                write_text(file(name.c_str()),
                           "NRRD0004\ntype: short\ndimension: " + std::to_string(v.index_dimensions) + "\nspace: "
                               + space.name + "\nsizes: " + sizes_text(v) + "\nspace directions: " + directions
                               + "\nendian: little\nencoding: raw\nspace origin: " + origin
                               + "\ndata file: in.raw\n\n");
            } else {
                std::string centres = " -cn";
                for (int a = 0; a < v.index_dimensions; ++a)
                    centres += std::string(" ") + centring;
                run("teem-unu", "teem-unu make -i in.raw -t short -s " + sizes_text(v) + " -spc " + space.name
                                    + " -orig '" + origin + "' -dirs '" + directions + "'" + centres + " -o " + name);
            }
            expect_outcome(name, v, space.left_handed ? "left-handed" : refusal_words(fault), as_written);
            if (space.itk_reads && !single_image && fault == drawn_fault::none)
                expect_itk_agrees(name, v, as_written);
        }
}


// The legacy form of this program's own files: a "3space" field, attached raw unsigned shorts
// that mean value x 0.1 - 1000. teem reads no "3space" field, so the file is written here.
TEST_F(drawn_geometry_test, legacy_3space_nrrd_keeps_its_scaling_and_places_left_anterior_superior_as_that_space)
{
    const nrrd_space_case legacy[] = {
        {"LPS", {1, 1, 1}, false, false, false},
        {"left-anterior-superior", {1, -1, 1}, false, false, false},
        {"scanner-xyz", {1, 1, 1}, false, false, false},
        {"RAS", {-1, -1, 1}, false, false, false},  // refused, as the legacy form always refused it
    };
    const auto scaled = [](std::int16_t s) { return double(s + 32768) * 0.1 - 1000; };
    unsigned seed = 7500;
    for (const nrrd_space_case& space : legacy)
        for (const drawn_fault fault : {drawn_fault::none, drawn_fault::sheared}) {
            std::mt19937 random(seed);
            const drawn_volume v = draw_volume(random, 3, fault);
            const std::string name = "legacy" + std::to_string(seed) + ".nrrd";
            SCOPED_TRACE(testing::Message() << "seed " << seed++ << ": 3space " << space.name << ", "
                                            << fault_name(fault));
            write_drawn_values(file("in.raw"), v, 32768);
            std::ifstream raw(file("in.raw"), std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
            write_text(file(name.c_str()), "NRRD0004\ntype: unsigned short\ndimension: 3\n3space: "
                                               + std::string(space.name) + "\nsizes: " + sizes_text(v)
                                               + "\nspace directions: " + directions_text(v, space.sign, false)
                                               + "\nendian: little\nencoding: raw\nspace origin: "
                                               + vector_text(in_space(v.origin, space.sign)) + "\n\n" + data);
            const bool refused_space = std::string(space.name) == "RAS";
            expect_outcome(name, v, refused_space ? "legacy 3space" : refusal_words(fault), scaled);
        }
}

// Files without a space, as teem places their samples: spacings (written by unu), or axis
// mins with spacings or maxs, cell- or node-centred (written here: unu makes no mins). ITK
// agrees where the file gives spacings; with mins and maxs alone it steps 1 mm whatever their
// span says.
TEST_F(drawn_geometry_test, nrrd_without_a_space_is_placed_by_spacings_and_axis_mins_with_its_centring)
{
    enum class form { spacings, mins_and_spacings, mins_and_maxs };
    unsigned seed = 7600;
    for (const form f : {form::spacings, form::mins_and_spacings, form::mins_and_maxs})
        for (const char* centring : {"cell", "node", "???"})
            for (const drawn_fault fault : {drawn_fault::none, drawn_fault::zero}) {
                std::mt19937 random(seed);
                const bool single_image = std::bernoulli_distribution(0.25)(random);
                drawn_volume v = draw_volume(random, single_image ? 2 : 3, fault, drawn_turn::aligned);
                if (single_image)
                    v.origin.z = 0;
                const std::string name = "plain" + std::to_string(seed) + ".nhdr";
                SCOPED_TRACE(testing::Message() << "seed " << seed++ << ": form " << int(f) << ", " << centring
                                                << ", " << fault_name(fault) << (single_image ? ", one image" : ""));
                write_drawn_values(file("in.raw"), v);
                const bool node = std::string(centring) == "node";
                std::string spacings, mins, maxs, centres;
                for (int a = 0; a < v.index_dimensions; ++a) {
                    const double xyz[3] = {v.origin.x, v.origin.y, v.origin.z};
                    const double step = a == 0 ? v.axes[0].x : a == 1 ? v.axes[1].y : v.axes[2].z;
                    const double min = xyz[a] - (node ? 0 : step / 2);
                    spacings += " " + number_text(step);
                    mins += " " + number_text(min);
                    maxs += " " + number_text(min + step * (node ? v.size[a] - 1 : v.size[a]));
                    centres += std::string(" ") + centring;
                }
                if (f == form::spacings) {
                    // Without mins the first sample lies at 0. unu writes no zero spacing.
                    v.origin = {0, 0, 0};
                    if (fault == drawn_fault::none)
                        run("teem-unu", "teem-unu make -i in.raw -t short -s " + sizes_text(v) + " -sp" + spacings
                                            + " -cn" + centres + " -o " + name);
                    else
                        write_text(file(name.c_str()), "NRRD0004\ntype: short\ndimension: "
                                                           + std::to_string(v.index_dimensions) + "\nsizes: "
                                                           + sizes_text(v) + "\nspacings:" + spacings
                                                           + "\nendian: little\nencoding: raw\ndata file: in.raw\n\n");
                } else {
                    // A node-centred axis of one sample has no span: its step is 1.
                    for (int a = 0; a < v.index_dimensions && f == form::mins_and_maxs; ++a)
                        if (node && v.size[a] == 1)
                            v.axes[a] = point3_unit(v.axes[a]);
                    write_text(file(name.c_str()),
                               "NRRD0004\ntype: short\ndimension: " + std::to_string(v.index_dimensions) + "\nsizes: "
                                   + sizes_text(v) + "\ncenters:" + centres + "\naxis mins:" + mins
                                   + (f == form::mins_and_spacings ? "\nspacings:" + spacings : "\naxis maxs:" + maxs)
                                   + "\nendian: little\nencoding: raw\ndata file: in.raw\n\n");
                }
                if (fault == drawn_fault::zero && f == form::mins_and_maxs)
                    continue;  // a zero span is no step: teem makes the spacing 1 of no file
                expect_outcome(name, v, refusal_words(fault), as_written);
                if (fault == drawn_fault::none && f != form::mins_and_maxs && !single_image)
                    expect_itk_agrees(name, v, as_written);
            }
}

// MetaImage with and without each of its placing keys (TransformMatrix, Rotation or
// Orientation; Offset, Position or Origin; ElementSpacing or ElementSize), 2-D and 3-D, data
// local, beside the header, in a sub-folder or by absolute path. ITK writes the files of its
// own keys; the others are written here. ITK's reader is the truth for every file it reads.
TEST_F(drawn_geometry_test, metaimage_with_every_placing_key_lies_where_itk_reads_it_or_is_refused_by_name)
{
    const char* const matrix_keys[] = {"TransformMatrix", "Rotation", "Orientation", ""};
    const char* const offset_keys[] = {"Offset", "Position", "Origin", ""};
    const char* const spacing_keys[] = {"ElementSpacing", "ElementSize", ""};
    ASSERT_TRUE(wxFileName::Mkdir(path("data"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    unsigned seed = 8000;
    for (const drawn_fault fault : all_faults)
        for (int n = 0; n < (fault == drawn_fault::none ? 32 : 8); ++n) {
            std::mt19937 random(seed);
            const std::string matrix = matrix_keys[n % 4];
            const std::string offset = offset_keys[std::uniform_int_distribution<int>(0, 3)(random)];
            const std::string spacing = spacing_keys[std::uniform_int_distribution<int>(0, 2)(random)];
            const int dimensions = std::bernoulli_distribution(0.25)(random) ? 2 : 3;
            // Without a matrix the axes are the world's; a fault needs one to be written in.
            const drawn_fault drawn = matrix.empty() ? drawn_fault::none : fault;
            drawn_volume v = draw_volume(random, dimensions, drawn,
                                         matrix.empty() ? drawn_turn::aligned
                                         : dimensions == 2 ? drawn_turn::planar
                                                           : drawn_turn::any);
            if (offset.empty())
                v.origin = {0, 0, 0};
            if (dimensions == 2)
                v.origin.z = 0;  // a 2-D image lies in the plane z = 0
            if (spacing.empty())
                for (point3& a : v.axes)
                    a = v.direction(int(&a - v.axes));
            const bool by_itk = matrix == "TransformMatrix" && offset == "Offset" && spacing == "ElementSpacing"
                                && (drawn == drawn_fault::none || drawn == drawn_fault::sheared);
            const int place = std::uniform_int_distribution<int>(0, 3)(random);  // local, beside, sub-folder, absolute
            const std::string stem = "m" + std::to_string(seed);
            const std::string name = stem + (place == 0 ? ".mha" : ".mhd");
            SCOPED_TRACE(testing::Message() << "seed " << seed++ << ": " << fault_name(drawn) << ", " << dimensions
                                            << "-D, keys '" << matrix << "' '" << offset << "' '" << spacing << "', "
                                            << name << (by_itk ? " by ITK" : "") << ", data place " << place);
            write_drawn_values(file("in.raw"), v);
            if (by_itk) {
#ifdef QV_ITK_VOLUME_TOOL
                std::string args = std::to_string(dimensions) + " in.raw " + name;
                for (int a = 0; a < dimensions; ++a)
                    args += " " + std::to_string(v.size[a]);
                for (int a = 0; a < dimensions; ++a)
                    args += " " + number_text(v.spacing(a));
                const double origin[3] = {v.origin.x, v.origin.y, v.origin.z};
                for (int a = 0; a < dimensions; ++a)
                    args += " " + number_text(origin[a]);
                for (int a = 0; a < dimensions; ++a) {
                    const point3 d = v.direction(a);
                    const double xyz[3] = {d.x, d.y, d.z};
                    for (int j = 0; j < dimensions; ++j)
                        args += " " + number_text(xyz[j]);
                }
                run(QV_ITK_VOLUME_TOOL, std::string(QV_ITK_VOLUME_TOOL) + " write " + args);
#else
                continue;
#endif
            } else {
                const auto numbers = [&](const point3& p) {
                    const double xyz[3] = {p.x, p.y, p.z};
                    std::string text;
                    for (int j = 0; j < dimensions; ++j)
                        text += " " + number_text(xyz[j]);
                    return text;
                };
                std::string header = "ObjectType = Image\nNDims = " + std::to_string(dimensions)
                                     + "\nBinaryData = True\nBinaryDataByteOrderMSB = False\nCompressedData = False\n";
                if (!matrix.empty()) {
                    header += matrix + " =";
                    for (int a = 0; a < dimensions; ++a)
                        header += numbers(v.direction(a));
                    header += "\n";
                }
                if (!offset.empty())
                    header += offset + " =" + numbers(v.origin) + "\n";
                if (!spacing.empty()) {
                    header += spacing + " =";
                    for (int a = 0; a < dimensions; ++a)
                        header += " " + number_text(v.spacing(a));
                    header += "\n";
                }
                header += "DimSize = " + sizes_text(v) + "\nElementType = MET_SHORT\n";
                std::ifstream raw(file("in.raw"), std::ios::binary);
                const std::string data((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
                if (place == 0) {
                    header += "ElementDataFile = LOCAL\n" + data;
                } else {
                    const std::string data_name = place == 1 ? stem + ".raw"
                                                  : place == 2 ? "data/" + stem + ".raw"
                                                               : file(("data/" + stem + ".raw").c_str());
                    header += "ElementDataFile = " + data_name + "\n";
                    write_text(place == 3 ? data_name : file(data_name.c_str()), data);
                }
                write_text(file(name.c_str()), header);
            }
            const std::vector<itk_voxel> ours = import_reading(name);
            expect_outcome(name, v, refusal_words(drawn), as_written);
            if (drawn != drawn_fault::none)
                continue;
            expect_itk_agrees(name, v, as_written);
#ifdef QV_ITK_VOLUME_TOOL
            const std::vector<itk_voxel> itk = itk_reading(name);
            ASSERT_EQ(ours.size(), itk.size());
            double worst = 0;
            for (std::size_t k = 0; k < itk.size(); ++k) {
                const point3 miss = point3_sub({ours[k].at[0], ours[k].at[1], ours[k].at[2]},
                                               {itk[k].at[0], itk[k].at[1], itk[k].at[2]});
                worst = std::max(worst, std::sqrt(point3_dot(miss, miss)));
                ASSERT_EQ(ours[k].value, itk[k].value) << "voxel " << k;
            }
            EXPECT_LE(worst, 0.01) << "mm from ITK's voxel centres";
#endif
        }
}

} // namespace

namespace {

// A MetaImage that gives its place under more than one key, in any order: the import takes the
// one ITK's reader takes.
TEST_F(drawn_geometry_test, metaimage_with_several_placing_keys_lies_where_itk_reads_it)
{
#ifndef QV_ITK_VOLUME_TOOL
    GTEST_SKIP() << "ITK is not installed (libinsighttoolkit5-dev)";
#else
    const std::vector<std::vector<std::string>> orders = {
        {"Offset", "Origin"},   {"Origin", "Offset"},   {"Offset", "Position"},           {"Position", "Offset"},
        {"Origin", "Position"}, {"Position", "Origin"}, {"Offset", "Position", "Origin"}, {"Origin", "Position", "Offset"},
    };
    std::string data;
    for (int k = 0; k < 2 * 2 * 2; ++k)
        data += std::string{char(k), '\0'};
    for (const std::vector<std::string>& keys : orders) {
        std::string header = "ObjectType = Image\nNDims = 3\nBinaryData = True\nCompressedData = False\n";
        std::string trace;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            header += keys[k] + " = " + std::to_string(10 * (k + 1)) + " " + std::to_string(-20 * int(k + 1)) + " 7\n";
            trace += keys[k] + " ";
        }
        SCOPED_TRACE(trace);
        header += "ElementSpacing = 1 1 1\nDimSize = 2 2 2\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
        write_text(file("keys.mha"), header + data);
        const std::vector<itk_voxel> ours = import_reading("keys.mha");
        const std::vector<itk_voxel> itk = itk_reading("keys.mha");
        ASSERT_EQ(itk.size(), 8u);
        ASSERT_EQ(ours.size(), itk.size());
        // Within what the frame poses (in float centimetres) hold, as every file of this test; the
        // keys' places lie 10 mm apart.
        for (std::size_t k = 0; k < itk.size(); ++k)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(ours[k].at[a], itk[k].at[a], 0.01) << "voxel " << k << ", axis " << a;
    }
#endif
}

} // namespace
