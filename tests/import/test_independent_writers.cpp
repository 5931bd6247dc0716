// The readers against files made by writers that share no code with them: Analyze volumes by
// nibabel, NRRD by teem's unu and ITK, MetaImage by VTK's vtkMetaImageWriter and ITK, TIFF
// pages joined by tiffcp and given a resolution by tiffset, 16-bit grey TIFF and numbered PNG
// sequences by ImageMagick; the NRRD and MetaImage voxels placed where ITK's reader puts them.
// tools/install-deps installs all of these; a missing tool fails the test with its name, a
// missing ITK skips the placement checks.
#include "import/dicom_series_loading.h"
#include "import/stored_volume.h"
#include "tests/import/plain_image_import_fixture.h"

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
    EXPECT_NEAR(f1.pose[2], 0.25, 1e-6);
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

// Element types as unu, numpy and the test name them, with the range of values drawn.
struct element_kind {
    const char* unu;
    const char* numpy;
    int bytes;
    double low, high;
    bool integral;
};

const element_kind element_kinds[] = {
    {"short", "<i2", 2, -2000, 3000, true},  {"ushort", "<u2", 2, 0, 65535, true},
    {"uchar", "u1", 1, 0, 255, true},        {"float", "<f4", 4, -1000, 1000, true},
    {"float", "<f4", 4, -1.5, 2.5, false},
};

class stored_volume_writer_test : public independent_writer_test {
protected:
    static constexpr int w = 5, h = 4, d = 3;

    // Random values of `kind`, written little-endian to `raw`; the seed is printed on failure.
    std::vector<double> write_values(const element_kind& kind, unsigned seed, const std::string& raw = "in.raw")
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> draw(kind.low, kind.high);
        std::vector<double> values(w * h * d);
        std::ofstream out(file(raw.c_str()), std::ios::binary);
        for (double& v : values) {
            v = kind.integral ? std::round(draw(random)) : double(float(draw(random)));
            char bytes[4];
            if (kind.bytes == 1)
                bytes[0] = char(std::uint8_t(v));
            else if (kind.bytes == 2)
                for (int k = 0, i = int(v); k < 2; ++k)
                    bytes[k] = char((i >> (8 * k)) & 0xFF);
            else {
                const float f = float(v);
                std::memcpy(bytes, &f, 4);
            }
            out.write(bytes, kind.bytes);
        }
        return values;
    }

    // Every slice's values through the stored slope and intercept: exactly the values written,
    // or within half a step of the scale for fractional values. The scaled NRRD form keeps the
    // stored samples and reads them as sample / 10 - 1000.
    void expect_values(const wxString& name, const std::vector<double>& values, bool integral, bool scaled = false)
    {
        ASSERT_EQ(read(name).result, w * h);
        ASSERT_EQ(res->buf_frames->pending_value(), d);
        const double slope = res->dicom_hum->pending_value();
        const double intercept = res->dicom_hub->pending_value();
        for (int k = 0; k < d; ++k) {
            const frame f = read_frame(name, k, k);
            ASSERT_EQ(f.result, w * h) << k;
            for (int i = 0; i < w * h; ++i) {
                const double stored = values[std::size_t(k * w * h + i)];
                const double v = scaled ? stored * 0.1 - 1000 : stored;
                if (scaled)
                    ASSERT_EQ(f.samples[std::size_t(i)], stored) << "slice " << k << " pixel " << i;
                else if (integral)
                    ASSERT_EQ(f.samples[std::size_t(i)] * slope + intercept, v) << "slice " << k << " pixel " << i;
                else
                    ASSERT_NEAR(f.samples[std::size_t(i)] * slope + intercept, v, slope / 2 + 1e-6) << i;
            }
        }
        // The window shows every value.
        const double centre = res->dicom_win_centre->pending_value();
        const double width = res->dicom_win_width->pending_value();
        for (double v : values)
            ASSERT_LE(std::abs((scaled ? v * 0.1 - 1000 : v) - centre), width / 2 + slope) << v;
    }
};

TEST_F(stored_volume_writer_test, nrrd_written_by_unu_in_every_type_encoding_and_placement)
{
    unsigned seed = 1;
    for (const element_kind& kind : element_kinds)
        for (const char* encoding : {"raw", "gzip"})
            for (const char* name : {"v.nrrd", "v.nhdr"})
                for (const char* endian : {"little", "big"}) {
                    SCOPED_TRACE(testing::Message() << kind.unu << " " << encoding << " " << name << " " << endian
                                                    << " seed " << seed);
                    const std::vector<double> values = write_values(kind, seed++);
                    forget_stored_volume();
                    run("teem-unu", std::string("teem-unu make -i in.raw -t ") + kind.unu +
                                        " -s 5 4 3 -spc LPS -orig '(10,20,30)'"
                                        " -dirs '(0,0.5,0) (0.75,0,0) (0,0,2)' -o - | teem-unu save -f nrrd -e " +
                                        encoding + " -en " + endian + " -o " + name);
                    const bool scaled = std::string(kind.unu) == "ushort" && std::string(encoding) == "raw"
                                        && std::string(name) == "v.nrrd" && std::string(endian) == "little";
                    expect_values(path(name), values, kind.integral, scaled);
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

TEST_F(stored_volume_writer_test, nrrd_with_plain_spacings_and_the_scaled_form_written_by_unu)
{
    const std::vector<double> values = write_values(element_kinds[1], 77);
    run("teem-unu", "teem-unu make -i in.raw -t ushort -s 5 4 3 -sp 0.5 0.75 2 -o plain.nhdr");
    expect_values(path("plain.nhdr"), values, true);
    EXPECT_NEAR(res->yscale->pending_value(), 0.075, 1e-9);
    EXPECT_NEAR(dicom_utility::slice_thickness, 0.2, 1e-9);

    // Attached raw little-endian unsigned shorts with origin and directions keep their scaling.
    forget_stored_volume();
    run("teem-unu", "teem-unu make -i in.raw -t ushort -s 5 4 3 -spc LPS -orig '(0,0,0)'"
                    " -dirs '(0,0.5,0) (0.75,0,0) (0,0,2)' -o scaled.nrrd");
    expect_values(path("scaled.nrrd"), values, true, true);
    EXPECT_DOUBLE_EQ(res->dicom_hum->pending_value(), 0.1);
    EXPECT_DOUBLE_EQ(res->dicom_hub->pending_value(), -1000);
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
        SCOPED_TRACE(testing::Message() << c.kind->numpy << " " << c.name << " compressed " << c.compressed
                                        << " seed " << c.seed);
        forget_stored_volume();
        expect_values(path(c.name.c_str()), c.values, c.kind->integral);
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

} // namespace
