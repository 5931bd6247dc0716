// Known truth for the label mask: a sphere's exact sections drawn on a 16-bit image series, on
// an 8-bit ultrasound sweep or on a CT series opened through the DICOM import, its surface built
// from those contours, the mask written and read back by nibabel (an independent NIfTI reader):
// the labelled voxels' centre lies at the sphere's centre and they match the voxelised sphere,
// whichever way the series runs.
#include "contour_sweep_fixture.h"
#include "scratch_folder.h"

#include "import/dicom_utility.h"
#include "segmentation/label_mask.h"
#include "surfaces/surface_cut_planes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

constexpr int side = 40;             // pixels
constexpr double pixel_cm = 0.05;
constexpr double radius_cm = 0.6;

class label_mask_truth : public contour_sweep_fixture {
protected:
    label_mask_truth()
    {
        res->xscale->write(pixel_cm);
        res->yscale->write(pixel_cm);
        res->buf_width->write(side);
        res->buf_height->write(side);
        install_surface_services();
    }

    // A frame of 16-bit data, as the DICOM import leaves one, or of 8-bit ultrasound.
    void add_slice(const pose_t& pose, bool sixteen_bit)
    {
        auto image = std::make_unique<std::uint8_t[]>(side * side);
        if (sixteen_bit)
            frame_buffer->push_image(make_16bit_image_handle(std::make_unique<std::uint16_t[]>(side * side),
                                                             side * side, std::move(image)));
        else
            frame_buffer->push_image(make_image_handle(std::move(image), side * side));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        res->buf_frames->write(res->buf_frames->read() + 1);
    }

    section_plane plane_at(int frame) const
    {
        section_plane p;
        p.transform = mtx_from_pose_f(*frame_buffer->positioncp(frame).pose());
        p.x_scale = p.y_scale = pixel_cm;
        return p;
    }

    // nibabel's reading: the labelled voxels' centre (RAS mm), their Dice overlap with the
    // voxels whose centres lie within the sphere, the voxel sizes and the affine, row by row.
    // The voxelised sphere is taken on the mask's own grid, or on `grid` (a 3 x 4 affine to RAS
    // mm, row by row) where given.
    static std::vector<double> read_with_nibabel(const std::string& path, const point3& centre_ras_mm, double radius_mm,
                                                 const std::array<double, 12>* grid = nullptr)
    {
        std::ostringstream command;
        command << std::setprecision(17) << "/usr/bin/python3 -c \""
                   "import sys, nibabel as nib, numpy as np\n"
                   "from nibabel.affines import apply_affine\n"
                   "img = nib.load(sys.argv[1]); d = np.asarray(img.dataobj) > 0\n"
                   "c = np.array([float(v) for v in sys.argv[2:5]]); r = float(sys.argv[5])\n"
                   "grid = np.indices(d.shape).reshape(3, -1).T\n"
                   "world = apply_affine(img.affine, grid)\n"
                   "g = np.array([float(v) for v in sys.argv[6:18]]).reshape(3, 4) if len(sys.argv) > 6 else None\n"
                   "grid_world = world if g is None else grid @ g[:, :3].T + g[:, 3]\n"
                   "truth = (np.linalg.norm(grid_world - c, axis=1) <= r).reshape(d.shape)\n"
                   "centre = world[d.reshape(-1)].mean(axis=0)\n"
                   "dice = 2 * (truth & d).sum() / (truth.sum() + d.sum())\n"
                   "print(*centre, dice, *nib.affines.voxel_sizes(img.affine), *img.affine.reshape(-1))\n\" "
                << path << ' ' << centre_ras_mm.x << ' ' << centre_ras_mm.y << ' ' << centre_ras_mm.z << ' '
                << radius_mm;
        if (grid)
            for (double v : *grid)
                command << ' ' << v;
        std::FILE* pipe = popen(command.str().c_str(), "r");
        std::vector<double> values;
        if (!pipe)
            return values;
        double v = 0;
        while (std::fscanf(pipe, "%lf", &v) == 1)
            values.push_back(v);
        pclose(pipe);
        return values;
    }

    // Every voxel's centre by nibabel's affine within 0.01 mm of the centre of its frame's pixel.
    void expect_voxels_on_their_pixels(const std::vector<double>& read)
    {
        double worst = 0;
        for (int k = 0; k < res->buf_frames->read(); ++k) {
            const section_plane plane = plane_at(k);
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i) {
                    const point3 p = mtx_transform_point(plane.transform, {(i + 0.5) * pixel_cm, (j + 0.5) * pixel_cm, 0});
                    const double ras[3] = {-10 * p.x, -10 * p.y, 10 * p.z};
                    for (int r = 0; r < 3; ++r) {
                        const double* row = &read[7 + 4 * std::size_t(r)];
                        worst = std::max(worst, std::abs(row[0] * i + row[1] * j + row[2] * k + row[3] - ras[r]));
                    }
                }
        }
        EXPECT_LE(worst, 0.01) << "mm between a voxel's centre and its pixel's";
    }

    scratch_folder scratch;
};

TEST_F(label_mask_truth, nibabel_finds_the_sphere_where_the_series_put_it)
{
    const point3 along_normal{0, 0, 0};
    const struct {
        const char* what;
        pose_t first;
        double step_cm;   // along the frames' normal, or along the stage
        point3 stage;     // world direction of a straight stage, when not along the normal
        double at[3];     // the centre: image cm of frame 0, and cm along the series
        bool sixteen_bit;
    } cases[] = {
        {"axial slices stepping up", {0, 0, 1.0f, 0, 0, 0}, pixel_cm, along_normal, {1.0, 1.05, 1.5}, true},
        {"axial slices stepping down", {0, 0, 3.0f, 0, 0, 0}, -pixel_cm, along_normal, {0.95, 1.0, 1.45}, true},
        {"slices turned and shifted", {0.3f, -0.2f, 0.8f, 20, 10, 30}, pixel_cm, along_normal, {1.02, 0.97, 1.5}, true},
        {"an 8-bit ultrasound sweep, the probe tilted", {0.5f, 0.3f, 1.2f, -15, 25, 5}, pixel_cm, along_normal,
         {0.98, 1.03, 1.47}, false},
        {"a sweep at 10 degrees elevation on a straight stage", {0.2f, 0.1f, 1.0f, 0, 10, 0}, pixel_cm, {0, 0, 1},
         {1.0, 1.02, 1.5}, false},
        {"a tilted probe on a straight stage", {0.5f, 0.3f, 1.2f, -15, 25, 5}, pixel_cm, {0.6, 0, 0.8},
         {0.98, 1.03, 1.47}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame_buffer->erase_frames(0, 0);
        res->buf_frames->write(0);
        res->object->read()[0].frames.clear();
        // 60 frames along their own normal, through the sphere and beyond it.
        const mtx first = mtx_from_pose_f(c.first);
        const point3 normal{first.m[2][0], first.m[2][1], first.m[2][2]};
        const bool staged = point3_dot(c.stage, c.stage) > 0;
        const point3 step_direction = staged ? c.stage : normal;
        for (int k = 0; k < 60; ++k) {
            const point3 origin = point3_add({first.m[3][0], first.m[3][1], first.m[3][2]},
                                             point3_scale(k * c.step_cm, step_direction));
            pose_t pose = c.first;
            pose.x = static_cast<float>(origin.x);
            pose.y = static_cast<float>(origin.y);
            pose.z = static_cast<float>(origin.z);
            add_slice(pose, c.sixteen_bit);
        }
        const double along = c.step_cm > 0 ? c.at[2] : -c.at[2];
        const point3 centre =
            point3_add(mtx_transform_point(first, {c.at[0], c.at[1], 0}), point3_scale(along, step_direction));
        for (int f = 0; f < res->buf_frames->read(); ++f)
            if (auto section = sphere_section(plane_at(f), centre, radius_cm, section_points))
                res->object->read()[0].add_contour(f, *section);
        auto surface = build(resolution_high);
        ASSERT_GT(surface->volume, 0);
        res->surface(0)->write(surface.get());
        res->current_max_objects->write(1);
        const std::string path = scratch.file("mask.nii.gz");
        const bool written = save_surface_mask(wxString::FromUTF8(path), 0, true);
        res->surface(0)->write(nullptr);
        ASSERT_TRUE(written);
        const point3 centre_ras{-10 * centre.x, -10 * centre.y, 10 * centre.z};
        const std::vector<double> read = read_with_nibabel(path, centre_ras, 10 * radius_cm);
        ASSERT_EQ(read.size(), 23u) << "nibabel read the mask";
        const double half_voxel = 10 * pixel_cm / 2;
        EXPECT_NEAR(read[0], centre_ras.x, half_voxel);
        EXPECT_NEAR(read[1], centre_ras.y, half_voxel);
        EXPECT_NEAR(read[2], centre_ras.z, half_voxel);
        EXPECT_GE(read[3], 0.97) << "Dice against the voxelised sphere";
        for (int a = 0; a < 2; ++a)
            EXPECT_NEAR(read[4 + a], 10 * pixel_cm, 1e-4) << "voxel size " << a;
        EXPECT_NEAR(read[6], 10 * pixel_cm, 1e-4) << "the step from frame to frame";
        expect_voxels_on_their_pixels(read);
    }
}

// CT series written by pydicom (an independent DICOM writer) in four orientations and opened
// through the DICOM import: every frame's first pixel centre lies at its file's Image Position,
// each slice's section of the sphere is drawn from the series' own geometry, and the mask
// matches the sphere voxelised on the series' own voxel grid.
TEST_F(label_mask_truth, a_mask_drawn_on_pydicom_series_matches_the_series_voxels)
{
    constexpr int slices = 60;
    constexpr double pixel_mm = 10 * pixel_cm;
    const struct {
        const char* what;
        const char* folder;
        point3 row, column;  // Image Orientation (Patient)
        double first_mm[3];  // Image Position (Patient) of the first file
        double step_mm;      // from file to file along row x column
    } cases[] = {
        {"axial, stepping up", "up", {1, 0, 0}, {0, 1, 0}, {-12.5, 8.0, 31.0}, pixel_mm},
        {"axial, stepping down", "down", {1, 0, 0}, {0, 1, 0}, {-12.5, 8.0, 60.5}, -pixel_mm},
        {"oblique", "oblique", {0.8, 0.36, 0.48}, {-0.6, 0.48, 0.64}, {4.0, -7.5, 20.0}, pixel_mm},
        {"coronal", "coronal", {1, 0, 0}, {0, 0, -1}, {-10.0, -20.0, 70.0}, pixel_mm},
    };
    std::ostringstream script;
    script << "import sys, numpy as np, pydicom\n"
              "from pydicom.dataset import Dataset, FileMetaDataset\n"
              "from pydicom.uid import ExplicitVRLittleEndian, generate_uid\n"
              "def series(folder, row, col, first, step):\n"
              "    n = np.cross(row, col); uid = generate_uid()\n"
              "    for k in range("
           << slices << "):\n"
              "        m = FileMetaDataset(); m.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'\n"
              "        m.MediaStorageSOPInstanceUID = generate_uid(); m.TransferSyntaxUID = ExplicitVRLittleEndian\n"
              "        d = Dataset(); d.file_meta = m; d.is_little_endian = True; d.is_implicit_VR = False\n"
              "        d.SOPClassUID = m.MediaStorageSOPClassUID; d.SOPInstanceUID = m.MediaStorageSOPInstanceUID\n"
              "        d.Modality = 'CT'; d.SeriesInstanceUID = uid; d.InstanceNumber = k + 1\n"
              "        d.ImagePositionPatient = [float(v) for v in np.array(first) + k * step * n]\n"
              "        d.ImageOrientationPatient = [float(v) for v in list(row) + list(col)]\n"
              "        d.PixelSpacing = ["
           << pixel_mm << ", " << pixel_mm
           << "]; d.SliceThickness = abs(step)\n"
              "        d.Rows = "
           << side << "; d.Columns = " << side
           << "; d.SamplesPerPixel = 1; d.PhotometricInterpretation = 'MONOCHROME2'\n"
              "        d.BitsAllocated = 16; d.BitsStored = 16; d.HighBit = 15; d.PixelRepresentation = 0\n"
              "        d.RescaleIntercept = -1000; d.RescaleSlope = 1\n"
              "        d.PixelData = np.full(("
           << side << ", " << side
           << "), 1000, dtype='<u2').tobytes()\n"
              "        d.save_as('%s/ct%03d.dcm' % (folder, k + 100), write_like_original=False)\n";
    for (const auto& c : cases) {
        ASSERT_TRUE(wxMkdir(wxString::FromUTF8(scratch.file(c.folder))));
        script << "series('" << scratch.file(c.folder) << "', (" << c.row.x << ", " << c.row.y << ", " << c.row.z
               << "), (" << c.column.x << ", " << c.column.y << ", " << c.column.z << "), (" << c.first_mm[0] << ", "
               << c.first_mm[1] << ", " << c.first_mm[2] << "), " << c.step_mm << ")\n";
    }
    {
        std::ofstream(scratch.file("write_series.py")) << script.str();
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + scratch.file("write_series.py")).c_str()), 0)
        << "pydicom wrote the series (python3-pydicom, tools/install-deps)";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame_buffer->erase_frames(0, 0);
        res->buf_frames->write(0);
        res->object->read()[0].frames.clear();
        ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(wxString::FromUTF8(scratch.file(c.folder)), "ct100.dcm")));
        base_res_t::make_pending_writes_happen();
        ASSERT_EQ(res->buf_frames->read(), slices);
        const point3 normal{c.row.y * c.column.z - c.row.z * c.column.y, c.row.z * c.column.x - c.row.x * c.column.z,
                            c.row.x * c.column.y - c.row.y * c.column.x};
        const point3 first_mm{c.first_mm[0], c.first_mm[1], c.first_mm[2]};
        const auto position_mm = [&](long k) { return point3_add(first_mm, point3_scale(double(k) * c.step_mm, normal)); };
        // The sphere well inside the series, its centre at no voxel centre and on no slice plane.
        const point3 centre_mm = point3_add(point3_add(position_mm(slices / 2), point3_scale(0.23 * c.step_mm, normal)),
                                            point3_add(point3_scale(10.2, c.row), point3_scale(9.7, c.column)));
        const point3 centre_cm = point3_scale(0.1, centre_mm);
        std::vector<long> slice_of(slices);
        double worst_mm = 0;
        for (int f = 0; f < slices; ++f) {
            // The file this frame holds, by where the import put its first pixel's centre.
            const point3 first_centre =
                point3_scale(10, mtx_transform_point(plane_at(f).transform, {pixel_cm / 2, pixel_cm / 2, 0}));
            const long k = std::lround(point3_dot(point3_sub(first_centre, first_mm), normal) / c.step_mm);
            ASSERT_TRUE(k >= 0 && k < slices) << "frame " << f;
            slice_of[std::size_t(f)] = k;
            const point3 miss = point3_sub(first_centre, position_mm(k));
            worst_mm = std::max(worst_mm, std::sqrt(point3_dot(miss, miss)));
            // The slice's plane from the series alone: the image's corner half a pixel before
            // the first pixel's centre, its rows and columns along the stated orientation.
            section_plane slice;
            slice.transform = mtx_identity();
            const point3 corner = point3_sub(position_mm(k), point3_scale(pixel_mm / 2, point3_add(c.row, c.column)));
            const point3 axes[4] = {c.row, c.column, normal, point3_scale(0.1, corner)};
            for (int r = 0; r < 4; ++r) {
                slice.transform.m[r][0] = axes[r].x;
                slice.transform.m[r][1] = axes[r].y;
                slice.transform.m[r][2] = axes[r].z;
            }
            slice.x_scale = slice.y_scale = pixel_cm;
            if (auto section = sphere_section(slice, centre_cm, radius_cm, section_points))
                res->object->read()[0].add_contour(f, *section);
        }
        EXPECT_LE(worst_mm, 0.001) << "mm between a first pixel's centre and its Image Position";
        auto surface = build(resolution_high);
        ASSERT_GT(surface->volume, 0);
        res->surface(0)->write(surface.get());
        res->current_max_objects->write(1);
        const std::string path = scratch.file(std::string(c.folder) + ".nii.gz");
        const bool written = save_surface_mask(wxString::FromUTF8(path), 0, true);
        res->surface(0)->write(nullptr);
        ASSERT_TRUE(written);
        // The series' own voxel grid in the mask's voxel order, in RAS.
        const point3 origin = position_mm(slice_of[0]);
        const point3 step = point3_sub(position_mm(slice_of[1]), origin);
        const point3 columns[4] = {point3_scale(pixel_mm, c.row), point3_scale(pixel_mm, c.column), step, origin};
        std::array<double, 12> grid{};
        for (int r = 0; r < 3; ++r)
            for (int a = 0; a < 4; ++a) {
                const double v = r == 0 ? columns[a].x : r == 1 ? columns[a].y : columns[a].z;
                grid[std::size_t(4 * r + a)] = r < 2 ? -v : v;
            }
        const point3 centre_ras{-centre_mm.x, -centre_mm.y, centre_mm.z};
        const std::vector<double> read = read_with_nibabel(path, centre_ras, 10 * radius_cm, &grid);
        ASSERT_EQ(read.size(), 23u) << "nibabel read the mask";
        const double half_voxel = pixel_mm / 2;
        EXPECT_NEAR(read[0], centre_ras.x, half_voxel);
        EXPECT_NEAR(read[1], centre_ras.y, half_voxel);
        EXPECT_NEAR(read[2], centre_ras.z, half_voxel);
        EXPECT_GE(read[3], 0.99) << "Dice against the sphere on the series' own voxels";
    }
}

} // namespace
