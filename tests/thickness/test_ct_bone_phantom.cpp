// The CT bone phantom as a new user meets it: the series opens, its outer surface is imported,
// mapped within the phantom's known truth, coloured, saved and loaded back equal.
#include "import/dicom_utility.h"
#include "import/import_ui.h"
#include "resources/dynabuf.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/quiet_import_ui.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/imported_volume.h"
#include "thickness/thickness_files.h"
#include "thickness/thickness_mapping.h"
#include "tools/ct_bone_phantom.h"

#include <cmath>
#include <map>

namespace {

// The fixture writes a phantom series and its surface into a folder of its own, and the single
// test carries them through the whole chain. The slices are loaded first, because the mapping
// needs the volume they leave in the shared resources; the model file then becomes a surface whose
// mesh arrays the mapping fills. Those arrays are compared with the phantom's geometry, coloured
// and saved, and a second surface built from the same model file receives the saved values.
constexpr double unset = 1e10;

class ct_bone_phantom_test : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        install_import_ui(&ui);
        // The lambda reads the import's values when it is called, so it can be installed before
        // the series is loaded and still report the loaded one.
        install_imported_volume_query([] {
            return imported_volume_facts{dicom_utility::data_loaded, dicom_utility::slice_thickness,
                                         dicom_utility::padding_value};
        });
        folder = path("bone");
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        ASSERT_TRUE(write_ct_bone_phantom_series(folder.utf8_string()));
        ASSERT_TRUE(write_ct_bone_phantom_surface((folder + "/outer_surface.ply").utf8_string()));
    }
    void TearDown() override
    {
        install_imported_volume_query(nullptr);
        install_import_ui(nullptr);
        dicom_import_test::TearDown();
    }

    // Null means that the model could not be read or failed its check. A call parses the file
    // again into the one shared model and gives the caller a new surface to own.
    std::unique_ptr<surface_interp> imported_surface()
    {
        wrl_object& model = *res->wrl_object->read();
        if (!model.parse_ply_file(folder + "/outer_surface.ply") || !model.check_file_and_mtx(folder + "/outer_surface.ply"))
            return nullptr;
        return std::make_unique<surface_interp>(0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    }

    quiet_import_ui ui;
    wxString folder;
};

TEST_F(ct_bone_phantom_test, opens_maps_within_its_truth_and_saves_and_loads_back_equal)
{
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(folder)));
    base_res_t::make_pending_writes_happen();
    ASSERT_EQ(res->buf_frames->read(), ct_bone_phantom::slices);
    EXPECT_NEAR(res->xscale->read(), 0.05, 1e-9);
    auto surface = imported_surface();
    ASSERT_TRUE(surface && surface->built());

    res->thickness_b->write(1600.0);  // the density given
    res->thickness_outer_layer->write(false);
    base_res_t::make_pending_writes_happen();
    map_thickness(*surface);
    const surface_mesh& m = surface->meshes[0];
    tube::error_bands bands;
    double offset = 0;
    int measured = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        if (m.thickness_err[k] == unset)
            continue;
        ++measured;
        const surface_vertex& v = m.vertices[k];
        // Vertices are in cm, so the axis is converted from mm; the angle around it picks the true
        // thickness in mm, the unit of the measured one.
        const double axis = ct_bone_phantom::axis_mm / 10;
        const double truth = ct_bone_phantom::cortex_mm(std::atan2(v.y - axis, v.x - axis));
        tube::add_to_band(bands, truth, m.thickness[k] - truth);
        offset += m.surface_offset[k];
    }
    // Integer arithmetic: of 1000 vertices more than 900 must be measured. An empty mesh stops
    // here too, as 0 is not above 0, so the division by measured below never meets a zero.
    ASSERT_GT(measured, int(m.vertices.size()) * 9 / 10);
    tube::expect_bands_within(bands, 0.1, 0.2);
    EXPECT_NEAR(offset / measured, 0, 0.1) << "surface offset, mm";

    surface->colour_thickness_map(0);
    int coloured = 0;
    for (const surface_vertex& v : m.vertices)
        coloured += v.colour != 0;
    EXPECT_EQ(coloured, measured) << "every measured vertex is coloured";
    ASSERT_TRUE(save_thickness(*surface, folder + "/bone.bin", true));
    auto reloaded = imported_surface();
    ASSERT_TRUE(load_thickness(*reloaded, folder + "/bone_thick_dat.bin"));
    EXPECT_EQ(reloaded->meshes[0].thickness, m.thickness);
    EXPECT_EQ(reloaded->meshes[0].thickness_err, m.thickness_err);
    EXPECT_EQ(reloaded->meshes[0].density, m.density);
    EXPECT_EQ(reloaded->meshes[0].surface_offset, m.surface_offset);
}

} // namespace
