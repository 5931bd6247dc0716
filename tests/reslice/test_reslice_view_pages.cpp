// The reslice engines in the running program's main window: a phantom data set opened from
// the File menu, the view pages creating and deleting the engines of their entries, and an
// oblique reslice saved as pictures in both modes.

#include "tests/app/program_window_test.h"
#include "reslice/multi_sweeps.h"
#include "reslice/panorama_internals.h"
#include "reslice/reslice_internals.h"
#include "views/globcmap.h"

#include <wx/choicdlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/notebook.h>

#include <cstdlib>

namespace {

// The voxel export's resolution choice, answered with one entry after its texts are checked.
class expect_resolution_choice : public wxExpectModalBase<wxSingleChoiceDialog, expect_resolution_choice> {
public:
    explicit expect_resolution_choice(int choice) : choice_(choice) {}

protected:
    // Runs in place of showing the dialog. Selecting an entry and returning wxID_OK looks to the
    // calling code like a user who picked that entry and confirmed.
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Export voxel resolution");
        dialog->SetSelection(choice_);
        return wxID_OK;
    }

private:
    int choice_;
};

class reslice_view_pages : public program_window_test {
protected:
    reslice_view_pages() : program_window_test("qv_reslice_pages", false) {}

    // Turns the notebook page as a user would and lets waiting events run, so that what the page
    // creates or deletes is settled before the caller looks. A failed assertion here leaves only
    // this helper; the calling test carries on.
    void show_page(int page)
    {
        frame->view_notebook->SetSelection(page);
        wxYield();
        ASSERT_EQ(res->current_visual_page->read(), page);
    }

    // A reference into the shared table, not a copy: values read through it change when a page or
    // an engine changes the entry. Copy what must be compared later.
    static reslice_info& entry(int index) { return res->reslice->read()[index]; }

    // Writes the grey values themselves, without the colour map, so these pictures differ from
    // those of reslice_file_name_chosen whenever the map is not plain grey.
    static void save_picture(const reslice_internals& engine, const wxString& name)
    {
        const reslice_info& d = engine.description();
        wxImage picture(d.width, d.height);
        const std::uint8_t* grey = engine.image();
        ASSERT_NE(grey, nullptr);
        unsigned char* rgb = picture.GetData();
        // Pixel row 0 is the bottom of the reslice: the picture's top row is the last.
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                // With a height of 3, picture row 0 reads buffer row 2 and picture row 2 reads
                // buffer row 0. The cast makes the index a std::size_t before the multiplication.
                const std::uint8_t v = grey[std::size_t(d.height - 1 - y) * d.width + x];
                unsigned char* p = rgb + 3 * (std::size_t(y) * d.width + x);
                p[0] = p[1] = p[2] = v;
            }
        // Added only when absent, as this helper runs more than once in a program. wxImage takes
        // ownership of the handler.
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(picture.SaveFile(wxString(QV_TEST_OUTPUT_FOLDER) + "/" + name, wxBITMAP_TYPE_PNG));
    }

};

// The pages are visited in one running window, so each row also checks that the engines of the
// page before are gone. The return to the first page shows that an engine can be made again after
// its deletion.
TEST_F(reslice_view_pages, pages_create_placed_engines_with_images_and_others_delete_them)
{
    open_phantom();
    struct row {
        const char* name;
        int page;
        std::vector<int> entries;
    };
    const row rows[] = {
        {"Reslice", 2, {0}},   {"Blank", 0, {}},        {"Ortho", 1, {1, 2}}, {"Isocentre", 3, {3}},
        {"Panorama", 4, {}},   {"Pressure", 5, {4}},    {"Thickness", 6, {}}, {"Reslice again", 2, {0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        show_page(r.page);
        for (int e = 0; e < reslice_view_count; ++e) {
            const bool shown = std::find(r.entries.begin(), r.entries.end(), e) != r.entries.end();
            EXPECT_EQ(entry(e).owner != nullptr, shown) << "entry " << e;
            // A missing engine has already been reported by the check above; going on would use a
            // null owner.
            if (!shown || entry(e).owner == nullptr)
                continue;
            EXPECT_TRUE(entry(e).placed);
            const std::uint8_t* image = entry(e).owner->image();
            ASSERT_NE(image, nullptr);
            const std::size_t pixels = std::size_t(entry(e).width) * entry(e).height;
            // Counts pixels that are not zero, so an image that exists but was left blank fails.
            EXPECT_GT(std::count_if(image, image + pixels, [](std::uint8_t v) { return v != 0; }), 100);
        }
    }
}

// Closing a second sweep makes the Draw page divide space between the two; the reslice
// then shows each sweep within its cell.
TEST_F(reslice_view_pages, closing_sweeps_builds_their_boundaries_and_the_reslice_follows)
{
    open_phantom();
    show_page(2);
    multi_sweeps& sweeps = *res->sweeps->read();
    // Read before the sweeps are added, since only a rise in the count shows that the boundaries
    // were built again.
    const std::uint32_t raised = res->dividing_planes->raise_count_value();
    sweeps.add_sweep(19);
    sweeps.add_sweep(39);
    // The sweeps were changed in place through the pointer, so writing the flag is what announces
    // the change. The pending writes must then be carried out before the results below are read.
    res->sweeps_flag->write();
    base_res_t::make_pending_writes_happen();
    EXPECT_GT(res->dividing_planes->raise_count_value(), raised);
    ASSERT_EQ(sweeps.sweeps.size(), 2u);
    for (const sweep_record& sweep : sweeps.sweeps) {
        EXPECT_TRUE(sweep.has_centroid);
        // A cell needs at least three corners to enclose an area.
        EXPECT_GE(sweep.cell.size(), 3u);
    }
    EXPECT_EQ(sweeps.dividing_segments.size(), 2u);
    const reslice_info& d = entry(0);
    ASSERT_NE(d.owner, nullptr);
    const std::uint8_t* image = d.owner->image();
    ASSERT_NE(image, nullptr);
    const std::size_t pixels = std::size_t(d.width) * d.height;
    EXPECT_GT(std::count_if(image, image + pixels, [](std::uint8_t v) { return v != 0; }), 100);
}

TEST_F(reslice_view_pages, an_oblique_reslice_is_saved_in_both_modes)
{
    open_phantom();
    // Written before the page is shown, so that the plane read from entry 0 below is the one
    // through this frame.
    res->buf_current_frame->write(20);  // the middle of the sweep, among the spheres
    show_page(2);
    reslice_internals* engine = entry(0).owner;
    ASSERT_NE(engine, nullptr);
    // Tilted 20 degrees out of the plane through the current frame, about its up direction.
    const reslice_info& d = entry(0);
    const point3 n = to_point3(d.normal);
    const point3 centre = to_point3(d.centre);
    const point3 up = point3_unit(point3_sub(to_point3(d.up_point), centre));
    // Perpendicular to both the up direction and the normal, so mixing it into the normal turns
    // the plane about the up direction.
    const point3 side = point3_cross(up, n);
    const double a = 20.0 * M_PI / 180;
    // About 0.940 of the normal and 0.342 of the side. The result stays perpendicular to up, so
    // the old up point still lies in the tilted plane.
    const point3 tilted = point3_add(point3_scale(std::cos(a), n), point3_scale(std::sin(a), side));
    // The constant is minus the tilted normal dotted with the centre, which keeps the centre on
    // the plane: it turns there without shifting.
    engine->set_plane(to_array(tilted), -point3_dot(tilted, centre), d.centre, d.up_point, true);
    engine->set_interpolate(true);
    save_picture(*engine, "reslice_oblique_accurate.png");
    // The accurate picture must be saved before this switch, as both pictures are taken from the
    // same engine's image.
    engine->set_interpolate(false);
    save_picture(*engine, "reslice_oblique_fast.png");
    EXPECT_TRUE(wxFileExists(wxString(QV_TEST_OUTPUT_FOLDER) + "/reslice_oblique_fast.png"));
}

TEST_F(reslice_view_pages, a_reslice_saved_as_a_picture_reads_back_in_the_colour_maps_colours)
{
    open_phantom();
    show_page(2);
    reslice_internals* engine = entry(0).owner;
    ASSERT_NE(engine, nullptr);
    const reslice_info& d = entry(0);
    const std::uint8_t* image = engine->image();
    ASSERT_NE(image, nullptr);
    struct row {
        const char* name;
        picture_type type;
        int tolerance;  // JPEG at quality 95 stays within a few levels on average
    };
    for (const row& r : {row{"reslice_saved.png", picture_type::png, 0}, row{"reslice_saved.jpeg", picture_type::jpeg, 4}}) {
        SCOPED_TRACE(r.name);
        const wxString path = wxString(QV_TEST_OUTPUT_FOLDER) + "/" + r.name;
        ASSERT_TRUE(engine->reslice_file_name_chosen(path, r.type));
        // Needed for loading the file back. wxImage owns the handlers and keeps the first of each
        // type, so adding them again on the second turn does no harm.
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxJPEGHandler);
        wxImage picture;
        ASSERT_TRUE(picture.LoadFile(path));
        ASSERT_EQ(picture.GetWidth(), d.width);
        ASSERT_EQ(picture.GetHeight(), d.height);
        double difference = 0;
        const unsigned char* rgb = picture.GetData();
        // Pixel i of the file is compared with pixel i of the engine's image, without the row flip
        // that save_picture makes.
        for (std::size_t i = 0; i < std::size_t(d.width) * d.height; ++i) {
            const std::uint8_t v = image[i];
            // Without a colour map the expected colour is the grey value in all three channels.
            const int expected[3] = {global_cmap ? global_cmap->red_byte(v) : v,
                                     global_cmap ? global_cmap->green_byte(v) : v,
                                     global_cmap ? global_cmap->blue_byte(v) : v};
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(rgb[3 * i + c]) - expected[c]);
        }
        // The mean is taken over all channel bytes. Absolute differences cannot cancel out, so the
        // PNG's tolerance of 0 demands that every byte match.
        EXPECT_LE(difference / (3.0 * d.width * d.height), r.tolerance);
    }
}

TEST_F(reslice_view_pages, export_voxels_writes_a_data_set_through_the_dialogs_and_puts_the_plane_back)
{
    open_phantom();
    show_page(2);
    // Copies, not references, because the export may move the plane and these are the values it
    // must return to.
    const std::array<double, 3> centre = entry(0).centre;
    const double constant = entry(0).plane_constant;
    const long width = entry(0).width;
    const wxString path = wxFileName(folder, "voxels").GetFullPath();
    wxCommandEvent export_voxels(wxEVT_MENU, ID_FILE_EXPORT_VOXELS);
    // The handler runs inside this call, and the dialogs are answered in the order listed: the
    // resolution first, then the file name. Selections count from 0, so 12 picks the thirteenth
    // entry. The path has no extension; the two files checked below show which ones are added.
    wxTEST_DIALOG(frame->ProcessWindowEvent(export_voxels), expect_resolution_choice(12),
                  expect_file_dialog(path, 0).titled("Export voxels as"));
    ASSERT_TRUE(wxFileExists(path + ".qv"));
    ASSERT_TRUE(wxFileExists(path + ".qvi"));
    EXPECT_NEAR(entry(0).plane_constant, constant, 1e-9);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(entry(0).centre[i], centre[i], 1e-9);
    // The export opens as a data set of its own, slices 5 mm apart.
    wxCommandEvent close(wxEVT_MENU, ID_FILE_NEW);
    // Closes the phantom first, so the frame count and width below come from the exported data
    // set.
    frame->ProcessWindowEvent(close);
    wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
    wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(path + ".qv"));
    EXPECT_GE(res->buf_frames->read(), 2);
    // Uses the width noted before the export, as the entry may have changed since another data set
    // was opened.
    EXPECT_EQ(res->buf_width->read(), width);
}

TEST_F(reslice_view_pages, the_panorama_and_pressure_pages_make_the_panorama_builder_and_others_delete_it)
{
    open_phantom();
    struct row {
        const char* name;
        int page;
        bool builder;
    };
    // The builder is made from both pages that use it, and the Reslice row between them checks
    // that it is deleted and then made anew.
    const row rows[] = {{"Panorama", 4, true}, {"Reslice", 2, false}, {"Pressure", 5, true},
                        {"Panorama again", 4, true}, {"Blank", 0, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        show_page(r.page);
        panorama_internals* builder = res->panorama->read();
        // Checks presence and absence alike. The rows that expect no builder stop after this,
        // before the pointer is used.
        ASSERT_EQ(builder != nullptr, r.builder);
        if (builder == nullptr)
            continue;
        ASSERT_NE(builder->image(), nullptr);
        // The phantom sweeps across the image plane: not panoramic.
        EXPECT_FALSE(builder->is_panoramic());
    }
}

} // namespace
