// Thickness mapping over a surface: known truth on the tube phantom, the density pass, the
// preconditions, excluded vertices, the averages and cancelling part-way.
#include "segmentation/contour_object.h"
#include "resources/timestamp.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "tests/thickness/ct_volume_fixture.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/thickness_mapping.h"

#include <map>

namespace {

constexpr double unset = 1e10;
using tube::axis;
using tube::tube_surface;

double angle_of(const surface_vertex& v)
{
    return std::atan2(v.y - axis, v.x - axis);
}

// A clock that moves a tenth of a second at every reading, so progress is reported every
// few vertices.
class stepping_ticks final : public tick_source {
public:
    std::uint64_t now() const override { return ticks_ += timestamp::ticks_per_second / 10; }
    void sleep_until(std::uint64_t) override {}

private:
    mutable std::uint64_t ticks_ = 0;
};

class cancelling_progress final : public surface_operation_progress {
public:
    explicit cancelling_progress(int updates, std::vector<wxString>& messages) : left_(updates), messages_(messages) {}
    bool update(int, const wxString& message) override
    {
        messages_.push_back(message);
        return --left_ > 0;
    }

private:
    int left_;
    std::vector<wxString>& messages_;
};

class thickness_mapping_test : public ct_volume_test {
protected:
    void SetUp() override
    {
        ct_volume_test::SetUp();
        std::mt19937 random(7);
        load_volume(tube::size, tube::size, 6, tube::pixel, 0.1, tube::hounsfield(random));
        set(res->thickness_b, 1600.0);
        res->object->read()[0].name = "tube";
    }
    void TearDown() override
    {
        installed_surface_progress_factory() = nullptr;
        delete program_clock;
        program_clock = nullptr;
        ct_volume_test::TearDown();
    }

    std::unique_ptr<surface_interp> surface_of(surface_mesh mesh)
    {
        std::vector<surface_mesh> meshes;
        meshes.push_back(std::move(mesh));
        return std::make_unique<surface_interp>(0, "tube", std::move(meshes));
    }

    void report_progress_until(int updates)
    {
        program_clock = new timestamp(std::make_unique<stepping_ticks>());
        installed_surface_progress_factory() = [this, updates](const surface_progress_request& request) {
            titles.push_back(request.title);
            return std::make_unique<cancelling_progress>(updates, messages);
        };
    }

    std::vector<wxString> titles, messages;
};

TEST_F(thickness_mapping_test, the_tube_is_mapped_within_its_known_truth)
{
    auto surface = surface_of(tube_surface({0.2, 0.3}, 72));
    map_thickness(*surface);
    const surface_mesh& m = surface->meshes[0];
    tube::error_bands bands;  // error in mm per 0.5 mm band of the truth
    double offset = 0, fwhm = 0;
    int measured = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        if (m.thickness_err[k] == unset)
            continue;
        ++measured;
        const double truth = tube::cortex_at(angle_of(m.vertices[k])) * 10;
        tube::add_to_band(bands, truth, m.thickness[k] - truth);
        offset += m.surface_offset[k];
        fwhm += 2.3548 * m.blur[k];
        EXPECT_NEAR(m.density[k], 1600, 1e-9) << "the density given";
    }
    ASSERT_GE(measured, 140);
    tube::expect_bands_within(bands, 0.1, 0.2);
    EXPECT_NEAR(offset / measured, 0, 0.1) << "surface offset, mm";
    EXPECT_NEAR(fwhm / measured, 1.0, 0.15) << "fitted FWHM, mm";
    EXPECT_TRUE(m.joint.empty()) << "no outer layer asked for";
    EXPECT_NEAR(res->thickness_a_average->read(), 0, 20) << "mean tissue density outside the cortex";
}

TEST_F(thickness_mapping_test, nothing_changes_unless_a_posed_medical_volume_of_two_frames_is_loaded)
{
    struct row {
        const char* what;
        bool dicom, positions;
        int slices;
        bool pose_dropped;
    };
    const row rows[] = {
        {"not a medical volume", false, true, 6, false},
        {"positions not recorded", true, false, 6, false},
        {"one frame", true, true, 1, false},
        {"a frame without its pose", true, true, 6, true},
    };
    for (const row& r : rows) {
        std::mt19937 random(7);
        load_volume(tube::size, tube::size, r.slices, tube::pixel, 0.1, tube::hounsfield(random));
        set(res->buf_dicom, r.dicom);
        set(res->pos_rec, r.positions);
        if (r.pose_dropped)
            frame_buffer->positions.pop_back();
        surface_mesh mesh = tube_surface({0.2}, 8);
        mesh.thickness.assign(8, 5.0);
        auto surface = surface_of(mesh);
        map_thickness(*surface);
        EXPECT_EQ(surface->meshes[0].thickness, std::vector<double>(8, 5.0)) << r.what;
        EXPECT_TRUE(surface->meshes[0].thickness_err.empty()) << r.what;
    }
}

TEST_F(thickness_mapping_test, excluded_vertices_keep_empty_entries_and_leave_the_averages_unset)
{
    surface_mesh mesh = tube_surface({0.2}, 8);
    for (surface_vertex& v : mesh.vertices)
        v.state = vertex_cap;
    set(res->thickness_endo_model, true);
    set(res->thickness_outer_layer, true);
    auto surface = surface_of(mesh);
    map_thickness(*surface);
    const surface_mesh& m = surface->meshes[0];
    EXPECT_EQ(m.thickness, std::vector<double>(8, 0.0));
    EXPECT_EQ(m.thickness_err, std::vector<double>(8, unset));
    EXPECT_EQ(m.blur_err, std::vector<double>(8, unset));
    EXPECT_EQ(m.endo_err, std::vector<double>(8, unset)) << "the endocortical arrays are made";
    EXPECT_EQ(m.joint_err, std::vector<double>(8, unset)) << "the joint space of the outer layer";
    EXPECT_EQ(m.surface_offset.size(), 8u);
    EXPECT_EQ(res->thickness_c_average->read(), unset);
    EXPECT_EQ(res->thickness_a_average->read(), unset);
}

TEST_F(thickness_mapping_test, the_marrow_average_is_kept_once_set)
{
    set(res->thickness_outer_layer, false);
    auto surface = surface_of(tube_surface({0.2}, 24));
    map_thickness(*surface);
    const double marrow = res->thickness_c_average->read();
    EXPECT_NEAR(marrow, 100, 30) << "mean density inside the cortex";
    set(res->thickness_c_average, 55.0);
    map_thickness(*surface);
    EXPECT_EQ(res->thickness_c_average->read(), 55.0) << "a set average is left alone";
}

TEST_F(thickness_mapping_test, cancelling_stops_with_the_rest_unmeasured)
{
    report_progress_until(3);
    auto surface = surface_of(tube_surface({0.2, 0.3}, 36));
    map_thickness(*surface);
    ASSERT_EQ(titles, std::vector<wxString>{"Mapping thickness over tube"});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[1].StartsWith("Calculating thickness values close to point ")) << messages[1];
    EXPECT_TRUE(messages[1].EndsWith(" of 72.\n")) << messages[1];
    const surface_mesh& m = surface->meshes[0];
    std::size_t last_measured = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k)
        if (m.thickness_err[k] != unset)
            last_measured = k;
    EXPECT_GT(last_measured, 0u);
    EXPECT_LT(last_measured, 20u) << "the vertices after the cancel are not measured";
}

TEST_F(thickness_mapping_test, a_density_pass_with_the_density_given_bins_nothing)
{
    report_progress_until(1000);
    density_pass pass;
    pass.density = 1234;
    auto surface = surface_of(tube_surface({0.2}, 24));
    map_thickness(*surface, &pass);
    EXPECT_EQ(titles, std::vector<wxString>{"Estimating density for tube"});
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().Find("Not enough information to determine density."), wxNOT_FOUND) << messages.back();
    for (double w : pass.weight_sums)
        ASSERT_EQ(w, 0);
    EXPECT_EQ(pass.density, 1234) << "a failed fit keeps the earlier result";
    EXPECT_EQ(pass.rms, 0);
    EXPECT_EQ(surface->meshes[0].thickness_err, std::vector<double>(24, unset));
    EXPECT_FALSE(surface->meshes[0].no_thickness == false) << "a global pass holds masses";
}

TEST_F(thickness_mapping_test, a_density_pass_finds_the_cortical_density_background_and_blur)
{
    // The estimation's settings: the local peak taken as the density, nothing fixed.
    set(res->thickness_fwhm, true);
    set(res->thickness_b, unset);
    set(res->thickness_outer_layer, false);
    density_pass pass;
    auto surface = surface_of(tube_surface({0.2, 0.3}, 72));
    map_thickness(*surface, &pass);
    EXPECT_GT(pass.rms, 0) << "the fit stands";
    EXPECT_NEAR(pass.density, 1600, 80);
    EXPECT_GT(pass.sigma, 0);
    int rejected = 0, kept = 0;
    for (double w : pass.weight_sums)
        (w < 0 ? rejected : kept) += w != 0;
    EXPECT_GT(rejected, 0) << "outliers are marked for the plot";
    EXPECT_GT(kept, 3);
    // Every normal lies in the slices: the orientation sums cannot separate the two blurs.
    EXPECT_EQ(density_pass_blurs(pass)[0], 0);
    const surface_mesh& m = surface->meshes[0];
    EXPECT_TRUE(m.no_thickness);
    EXPECT_TRUE(m.surface_offset.empty());
    EXPECT_FALSE(surface->has_thickness());
    surface->convert_mass_to_thickness(pass.density);
    EXPECT_TRUE(surface->has_thickness());
}

TEST_F(thickness_mapping_test, a_bone_2_mm_outside_gives_a_joint_space_of_2_mm)
{
    // A second bone, 2.5 mm thick, round the tube with a 2 mm gap of tissue. The volume reaches
    // far enough only towards +x and +y, so the quarter facing them is checked.
    constexpr double gap = 0.2, neighbour = 0.25;  // cm
    std::mt19937 random(3);
    const auto tube_hu = tube::hounsfield(random);
    const double sigma = tube::fwhm / 2.3548;
    const auto step = [sigma](double r, double at) { return 0.5 * (1 + std::erf((at - r) / (std::sqrt(2.0) * sigma))); };
    load_volume(90, 90, 6, tube::pixel, 0.1, [&](double x, double y, double z) {
        const double r = std::hypot(x - tube::centre, y - tube::centre), inner = tube::outer_radius + gap;
        return tube_hu(x, y, z) + 1600 * (step(r, inner + neighbour) - step(r, inner));
    });
    set(res->thickness_outer_layer, true);
    auto surface = surface_of(tube_surface({0.2, 0.3}, 72));
    map_thickness(*surface);
    const surface_mesh& m = surface->meshes[0];
    ASSERT_EQ(m.joint.size(), m.vertices.size());
    double sum = 0, squares = 0;
    int measured = 0, facing = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        const double angle = angle_of(m.vertices[k]);
        if (angle < 0.2 || angle > tube::pi / 2 - 0.2)
            continue;
        ++facing;
        if (m.joint_err[k] == unset)
            continue;
        ++measured;
        sum += m.joint[k];
        squares += m.joint[k] * m.joint[k];
    }
    ASSERT_GE(measured, facing - 1) << "of " << facing << " vertices facing the neighbour";
    const double mean = sum / measured;
    EXPECT_NEAR(mean, 2.0, 0.2) << "joint space, mm";
    EXPECT_LE(std::sqrt(std::max(0.0, squares / measured - mean * mean)), 0.2) << "spread, mm";
}

} // namespace
