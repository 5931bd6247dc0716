// The label mask of frames drawn at random (seeds printed with every failure): turned, tilted
// and shifted frames of anisotropic pixels stepping along their normal or at a slant to it,
// read back by nibabel and by the program's own import. Both put every voxel at the centre of
// its frame's pixel and agree on every label; a reader that places the mask by its qform
// (nibabel's qform affine, which ITK's reader uses) misses by no more than the best rigid
// placement scipy finds, and a miss past half a voxel is logged with its size.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "import/dicom_utility.h"
#include "resources/mtx.h"
#include "segmentation/label_mask.h"
#include "tests/segmentation/fake_surfaces.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"

namespace {

// For each mask named, a line: the qform's worst miss from the sform over every voxel, the
// smallest worst miss of a rigid placement that scipy finds from the qform and from nearby
// starts, the voxel sizes, the sform's rows and the labels, x fastest.
constexpr const char* reader_script = R"(
import sys, numpy as np, nibabel as nib
from scipy.optimize import minimize
from scipy.spatial.transform import Rotation
for path in sys.argv[1:]:
    img = nib.load(path); h = img.header
    S = h.get_sform(); Q = h.get_qform()
    grid = np.indices(img.shape).reshape(3, -1).T
    worst = np.linalg.norm(grid @ (Q[:3, :3] - S[:3, :3]).T + (Q[:3, 3] - S[:3, 3]), axis=1).max()
    half = (np.array(img.shape) - 1) / 2.0
    corners = np.array([[a, b, c] for a in (-1, 1) for b in (-1, 1) for c in (-1, 1)]) * half
    hand = np.sign(np.linalg.det(S[:3, :3]))
    def miss(p):
        m = Rotation.from_rotvec(p[:3]).as_matrix() @ np.diag([p[3], p[4], hand * p[5]])
        return np.linalg.norm(corners @ (m - S[:3, :3]).T, axis=1).max()
    zooms = np.sqrt((Q[:3, :3] ** 2).sum(axis=0))
    r = Q[:3, :3] / zooms; r[:, 2] *= np.sign(np.linalg.det(r))
    start = np.concatenate([Rotation.from_matrix(r).as_rotvec(), zooms])
    rng = np.random.default_rng(1)
    best = min(minimize(miss, start + d, method='Nelder-Mead',
                        options={'xatol': 1e-10, 'fatol': 1e-10, 'maxiter': 10000, 'maxfev': 10000}).fun
               for d in [np.zeros(6)] + [rng.normal(0, 0.05, 6) for _ in range(2)])
    print(worst, best, *h.get_zooms(), *S[:3].reshape(-1), *np.asarray(img.dataobj).reshape(-1, order='F'))
)";

struct nibabel_reading {
    double qform_miss_mm = 0;
    double best_rigid_miss_mm = 0;
    double zooms[3] = {};
    double sform[3][4] = {};
    std::vector<int> labels;
};

class label_mask_reader_test : public segmentation_test {
protected:
    // The frames' pixel centres (RAS mm) and labels, as the data set holds them.
    struct drawn_mask {
        int width = 0, height = 0, frames = 0;
        std::vector<point3> centres;  // x fastest
        wxString path;
        std::optional<double> warned_miss_mm;  // the miss a warning gave when the mask was written
        double slant_degrees = 0;
        double lateral_step_mm = 0;  // of the frames' step, along their plane
        std::string description;
    };

    static double uniform(std::mt19937& rng, double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(rng);
    }

    // Frames of a tilted probe moved in a straight line, slanted to their normal or not, and
    // two objects covering runs of each frame.
    drawn_mask draw(std::mt19937& rng, bool slanted)
    {
        drawn_mask m;
        m.width = int(uniform(rng, 6, 16));
        m.height = int(uniform(rng, 5, 14));
        m.frames = int(uniform(rng, 5, 12));
        const double xs = uniform(rng, 0.02, 0.2), ys = uniform(rng, 0.02, 0.2), step = uniform(rng, 0.05, 0.3);
        set_image_geometry(m.width, m.height, xs, ys);
        const pose_t first{float(uniform(rng, -5, 5)),     float(uniform(rng, -5, 5)),   float(uniform(rng, -5, 5)),
                           float(uniform(rng, -180, 180)), float(uniform(rng, -75, 75)), float(uniform(rng, -180, 180))};
        const mtx turn = mtx_from_pose_f(first);
        const point3 across{turn.m[0][0], turn.m[0][1], turn.m[0][2]}, down{turn.m[1][0], turn.m[1][1], turn.m[1][2]};
        const point3 normal{turn.m[2][0], turn.m[2][1], turn.m[2][2]};
        m.slant_degrees = slanted ? uniform(rng, 5, 30) : 0;
        const double slant = m.slant_degrees * std::acos(-1.0) / 180, side = uniform(rng, 0, 2 * std::acos(-1.0));
        const double forward = uniform(rng, 0, 1) < 0.5 ? -1 : 1;
        const point3 lateral = point3_add(point3_scale(std::cos(side), across), point3_scale(std::sin(side), down));
        const point3 direction = point3_add(point3_scale(forward * std::cos(slant), normal), point3_scale(std::sin(slant), lateral));
        m.lateral_step_mm = 10 * step * std::sin(slant);
        if (covering[0] == nullptr)
            covering = {&surfaces.add(0), &surfaces.add(1)};
        surface_interp& a = *covering[0];
        surface_interp& b = *covering[1];
        a.covered.clear();
        b.covered.clear();
        for (int k = 0; k < m.frames; ++k) {
            pose_t pose = first;
            pose.x = float(first.x + k * step * direction.x);
            pose.y = float(first.y + k * step * direction.y);
            pose.z = float(first.z + k * step * direction.z);
            add_frame(pose, std::vector<std::uint8_t>(std::size_t(m.width * m.height)));
            const mtx placed = mtx_from_pose_f(pose);
            for (int j = 0; j < m.height; ++j)
                for (int i = 0; i < m.width; ++i) {
                    const point3 p = mtx_transform_point(placed, {(i + 0.5) * xs, (j + 0.5) * ys, 0});
                    m.centres.push_back({-10 * p.x, -10 * p.y, 10 * p.z});
                }
            covered_rows rows_a(std::size_t(m.height)), rows_b(std::size_t(m.height));
            for (int j = 0; j < m.height; ++j) {
                const int from = int(uniform(rng, 0, m.width)), to = int(uniform(rng, from, m.width));
                (uniform(rng, 0, 1) < 0.5 ? rows_a : rows_b)[std::size_t(j)].push_back({from, to});
            }
            a.covered[k] = rows_a;
            b.covered[k] = rows_b;
        }
        res->current_max_objects->write(2);
        std::ostringstream d;
        d << m.width << " x " << m.height << " x " << m.frames << " of " << xs << " x " << ys << " cm, step " << step
          << " cm slanted " << m.slant_degrees << " degrees";
        m.description = d.str();
        return m;
    }

    // nibabel's reading of each mask, in order; fewer when it could not read them.
    static std::vector<nibabel_reading> read_with_nibabel(const std::string& script, const std::vector<drawn_mask>& masks)
    {
        std::string command = "/usr/bin/python3 '" + script + "'";
        for (const drawn_mask& m : masks)
            command += " '" + m.path.utf8_string() + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        std::vector<nibabel_reading> read;
        if (pipe == nullptr)
            return read;
        char* line = nullptr;
        std::size_t capacity = 0;
        while (read.size() < masks.size() && getline(&line, &capacity, pipe) > 0) {
            std::istringstream numbers(line);
            nibabel_reading r;
            numbers >> r.qform_miss_mm >> r.best_rigid_miss_mm >> r.zooms[0] >> r.zooms[1] >> r.zooms[2];
            for (auto& row : r.sform)
                for (double& v : row)
                    numbers >> v;
            double label = 0;
            while (numbers >> label)
                r.labels.push_back(int(label));
            if (r.labels.size() != masks[read.size()].centres.size())
                break;
            read.push_back(r);
        }
        std::free(line);
        pclose(pipe);
        return read;
    }

    // The worst distance (mm) of a voxel's centre from its pixel's by the program's import, and
    // whether every value equals nibabel's label.
    void expect_import_reading(const drawn_mask& m, const nibabel_reading& nib, const std::string& trace)
    {
        const wxFileName file(m.path);
        ASSERT_GT(dicom_utility::read_dicom_data(file, -1, 0, nullptr, nullptr, nullptr, nullptr), 0) << trace;
        ASSERT_EQ(res->buf_frames->pending_value(), m.frames) << trace;
        const double xs = res->xscale->pending_value(), ys = res->yscale->pending_value();
        const double slope = res->dicom_hum->pending_value(), intercept = res->dicom_hub->pending_value();
        const std::size_t pixels = std::size_t(m.width * m.height);
        std::vector<std::uint16_t> samples(pixels);
        std::vector<std::uint8_t> image(pixels);
        double worst_mm = 0;
        std::size_t wrong = 0;
        for (int k = 0; k < m.frames; ++k) {
            float pose[6];
            ASSERT_EQ(dicom_utility::read_dicom_data(file, k, k, samples.data(), image.data(), nullptr, pose), long(pixels))
                << trace;
            const mtx placed = mtx_from_pose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
            for (int j = 0; j < m.height; ++j)
                for (int i = 0; i < m.width; ++i) {
                    const std::size_t at = std::size_t(k) * pixels + std::size_t(j * m.width + i);
                    const point3 p = mtx_transform_point(placed, {(i + 0.5) * xs, (j + 0.5) * ys, 0});
                    const point3 miss = point3_sub({-10 * p.x, -10 * p.y, 10 * p.z}, m.centres[at]);
                    worst_mm = std::max(worst_mm, std::sqrt(point3_dot(miss, miss)));
                    wrong += samples[std::size_t(j * m.width + i)] * slope + intercept != nib.labels[at];
                }
        }
        EXPECT_LE(worst_mm, 0.001) << trace << ": mm between a voxel read by the import and its pixel";
        EXPECT_EQ(wrong, 0u) << trace << ": labels that differ from nibabel's";
    }

    // The miss (mm) the warning of a qform reader gives, if one was logged.
    static std::optional<double> warned_miss_mm(const captured_log& log)
    {
        for (const captured_log::record& r : log.records()) {
            const std::size_t at = r.text.find("readers that place it by its qform");
            const std::size_t figure = r.text.find("up to ", at);
            if (r.level == wxLOG_Warning && at != std::string::npos && figure != std::string::npos)
                return std::strtod(r.text.c_str() + figure + 6, nullptr);
        }
        return std::nullopt;
    }

    fake_surfaces surfaces;
    std::array<surface_interp*, 2> covering = {};  // the surfaces of objects 0 and 1
};

TEST_F(label_mask_reader_test, nibabel_and_the_import_read_the_mask_where_its_frames_lie)
{
    const std::string script = (folder + "/read_mask.py").utf8_string();
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(reader_script, out);
        std::fclose(out);
    }
    std::vector<drawn_mask> masks;
    std::vector<std::string> traces;
    for (const unsigned seed : {21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u}) {
        std::mt19937 rng(seed);
        for (const bool slanted : {false, true}) {
            frame_buffer->erase_frames(0, 0);
            res->buf_frames->write(0);
            drawn_mask m = draw(rng, slanted);
            traces.push_back("seed " + std::to_string(seed) + ": " + m.description);
            m.path = wxString::Format("%s/mask%u%s.nii%s", folder, seed, slanted ? "s" : "", seed % 2 ? ".gz" : "");
            captured_log log;
            ASSERT_TRUE(save_surface_mask(m.path, -1, seed % 2 == 1)) << traces.back();
            m.warned_miss_mm = warned_miss_mm(log);
            masks.push_back(m);
        }
    }
    const std::vector<nibabel_reading> read = read_with_nibabel(script, masks);
    ASSERT_EQ(read.size(), masks.size()) << "nibabel and scipy read the masks (python3-nibabel, tools/install-deps)";

    for (std::size_t n = 0; n < masks.size(); ++n) {
        const drawn_mask& m = masks[n];
        const nibabel_reading& nib = read[n];
        const std::string& trace = traces[n];
        // The sform puts every voxel at its pixel's centre.
        double sform_worst_mm = 0;
        for (int k = 0; k < m.frames; ++k)
            for (int j = 0; j < m.height; ++j)
                for (int i = 0; i < m.width; ++i) {
                    const point3& want = m.centres[std::size_t((k * m.height + j) * m.width + i)];
                    const double w[3] = {want.x, want.y, want.z};
                    double d2 = 0;
                    for (int r = 0; r < 3; ++r) {
                        const double* row = nib.sform[r];
                        const double d = row[0] * i + row[1] * j + row[2] * k + row[3] - w[r];
                        d2 += d * d;
                    }
                    sform_worst_mm = std::max(sform_worst_mm, std::sqrt(d2));
                }
        EXPECT_LE(sform_worst_mm, 0.001) << trace << ": mm between nibabel's sform voxel and its pixel";

        // A qform reader: the worst miss no worse than the best rigid placement scipy finds, nor
        // than frame 0's orientation placed at the grid's centre (half the frames' lateral drift),
        // and said past half a voxel.
        const double untilted_mm = (m.frames - 1) / 2.0 * m.lateral_step_mm;
        std::printf("%s: a qform reader puts voxels up to %.4f mm off (scipy's best rigid placement %.4f mm, "
                    "untilted %.4f mm)\n",
                    trace.c_str(), nib.qform_miss_mm, nib.best_rigid_miss_mm, untilted_mm);
        EXPECT_LE(nib.qform_miss_mm, nib.best_rigid_miss_mm * 1.001 + 0.001) << trace;
        EXPECT_LE(nib.qform_miss_mm, untilted_mm + 0.001) << trace;
        const double half_voxel = 0.5 * std::min({nib.zooms[0], nib.zooms[1], nib.zooms[2]});
        if (nib.qform_miss_mm > 1.01 * half_voxel) {
            EXPECT_TRUE(m.warned_miss_mm) << trace << ": no warning of the qform's miss";
            if (m.warned_miss_mm) {
                EXPECT_NEAR(*m.warned_miss_mm, nib.qform_miss_mm, 0.006) << trace << ": the miss the warning gives";
            }
        } else if (nib.qform_miss_mm < 0.99 * half_voxel) {
            EXPECT_FALSE(m.warned_miss_mm) << trace << ": a warning for a miss within half a voxel";
        }

        expect_import_reading(m, nib, trace);
    }
}

} // namespace
