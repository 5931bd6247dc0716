// The Fit shape model page in the running program, as a new user works with it on a phantom
// recording: its controls, Load through the file dialog, landmarks placed, Fit to landmarks,
// Map points, Start registration (and an abort part-way), Map contours and Save surface; the
// red model in the 3-D view. The page keeps a picture of itself in the build folder.
#include "ellipsoid_shape_model.h"
#include "tests/app/program_window_test.h"
#include "tests/support/captured_log.h"
#include "tests/support/gl_read_back.h"
#include "tests/support/gui_test_support.h"

#include "outline/outline_canvas.h"
#include "resources/dynabuf.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "surfaces/gui/fit_model_task_page.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ffile.h>
#include <wx/progdlg.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <fstream>

namespace {

// Used as a position in the task notebook. The first test ties it to the title "Fit shape model",
// so adding or moving a page before it shows up there.
constexpr int fit_model_page_index = 11;
// The placing of the model reads this frame's pose, and the long test makes the same frame
// current, so the model crosses the plane on show.
constexpr int shown_frame = 20;

struct slider_case {
    int id;
    int value, minimum, maximum;
};

// Shared steps for the tests below. Button and radio events are handled before the helper returns,
// so a test can check the result on its next line.
class fit_model_page_test : public program_window_test {
protected:
    fit_model_page_test() : program_window_test("qv_fit_model_page", true) {}

    // The base class goes first because the page is looked up in its frame. If the lookup fails,
    // the fatal assertion keeps the test body from running with a null page.
    void SetUp() override
    {
        program_window_test::SetUp();
        page = fit_model_task_page::of(*frame);
        ASSERT_NE(page, nullptr);
        frame->task_notebook->SetSelection(fit_model_page_index);
        base_res_t::make_pending_writes_happen();
    }
    void TearDown() override
    {
        // The registration test installs lambdas that hold references to its local variables.
        // Clearing the hook here, which also runs after a failed assertion, keeps them from being
        // called once those locals are gone.
        installed_surface_progress_update() = {};
        program_window_test::TearDown();
    }

    // The event enters at the frame's handler and not at the button itself, so a press goes
    // through even if the button is disabled or hidden; tests must check that state separately.
    void press(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(page->FindWindow(id));
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // wxRadioBox::SetSelection sends no event of its own, so the one a click would cause is built
    // by hand after the selection is in place.
    void choose_type(int selection)
    {
        page->registration_type->SetSelection(selection);
        wxCommandEvent event(wxEVT_RADIOBOX, ID_SSM_REGISTRATION_TYPE);
        event.SetInt(selection);
        event.SetEventObject(page->registration_type);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // Writes two files with the same base name but returns only the ply path, which is all the
    // dialog is given. Each stream is a temporary that closes at the end of its statement, so both
    // files are complete before a load.
    wxString write_model()
    {
        const wxString path = wxFileName(folder, "ellipsoid.ply").GetFullPath();
        std::ofstream(path.utf8_string()) << ellipsoid.ply_text();
        // Binary mode matters because text mode on Windows would put an extra byte before every
        // byte equal to a newline.
        std::ofstream(wxFileName(folder, "ellipsoid.ssm").GetFullPath().utf8_string(), std::ios::binary)
            << ellipsoid.ssm_bytes();
        return path;
    }
    void load(const wxString& path)
    {
        // The press opens a modal dialog, so the macro answers it with the path; the title and the
        // wildcard are checked on the way.
        wxTEST_DIALOG(press(ID_SSM_LOAD_MODEL), expect_file_dialog(path).titled("Open ply file").with_wildcard("PLY file|*.ply"));
    }

    // The model, a quarter of its size, where the shown frame's middle is.
    mtx instance_place() const
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        const mtx to_world = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(shown_frame).pose()), calibration);
        // The middle of the image is scale times half the buffer size on each axis, with z at 0
        // for the image plane.
        const point3 p = mtx_transform_point(
            to_world, {res->xscale->read() * res->buf_width->read() / 2, res->yscale->read() * res->buf_height->read() / 2, 0});
        // The factor 10 takes the point into the model's smaller unit; the test divides by 10
        // again when it places landmarks.
        mtx place = mtx_from_pose(10 * p.x, 10 * p.y, 10 * p.z, 30, 10, 0);
        // Only the 3 by 3 part is scaled, so the centre stays where it was put. The determinant
        // becomes 0.25 cubed, 0.015625, whose cube root is the 0.25 the test later expects from
        // the fit.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                place.m[r][c] *= 0.25;
        return place;
    }

    // The instance's cuts drawn into object 0 on every frame.
    void draw_cuts(const std::vector<point3>& shape)
    {
        const surface_interp cut_source(0, "instance", {ellipsoid.mesh_of(shape)});
        for (long f = 0; f < res->buf_frames->read(); ++f) {
            const std::unique_ptr<frame_contours> cut = cut_source.plane_contour(static_cast<int>(f), 0, false, 0, 0.1);
            for (const contour& c : cut->contours)
                res->object->read()[0].add_contour(static_cast<std::int32_t>(f), c);
        }
        // The contours were added in place through read(), so one write after the loop announces
        // them all.
        res->cont->write();
    }

    // Pixels of the 3-D view in the model's red that are not so without the model.
    int red_model_pixels()
    {
        auto* view = dynamic_cast<outline_canvas*>(frame->outline_window);
        // A colour such as 200, 10, 10 passes, while white fails because its green and blue are
        // not below 30.
        const auto reddish = [](const rgb& c) { return c.red > 60 && c.green < 30 && c.blue < 30; };
        const auto picture = [&] {
            view->render();
            return read_back_buffer(view->GetClientSize().x, view->GetClientSize().y);
        };
        const read_back with = picture();
        // The pointer is kept so that the same surface can be put back after the second picture;
        // without that, later steps would find no model surface.
        surface_interp* model_surface = res->surface200->read();
        res->surface200->write(nullptr);
        const read_back without = picture();
        res->surface200->write(model_surface);
        int count = 0;
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x)
                count += reddish(with.at(x, y)) && !reddish(without.at(x, y));
        return count;
    }

    ellipsoid_shape_model ellipsoid;
    fit_model_task_page* page = nullptr;
};

} // namespace

TEST_F(fit_model_page_test, the_page_shows_its_controls_with_their_ids_labels_and_ranges)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(fit_model_page_index), "Fit shape model");
    EXPECT_EQ(page->model_name->GetLabel(), "none");
    EXPECT_EQ(page->undefined_landmark->GetLabel(), "none");
    const std::pair<int, const char*> buttons[] = {
        {ID_SSM_LOAD_MODEL, "Load"},           {ID_SSM_FIT_LANDMARKS, "Fit to landmarks"},
        {ID_SSM_MAP_POINTS, "Map points"},     {ID_SSM_DO_ICP, "Start registration"},
        {ID_SSM_MAP_CONTOURS, "Map contours"}, {ID_SSM_SAVE_SURFACE, "Save surface"},
    };
    for (const auto& [id, label] : buttons) {
        // The cast gives null both for a missing id and for a control of another kind, so the
        // assertion below covers both.
        auto* button = dynamic_cast<wxButton*>(page->FindWindow(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->GetLabel(), label);
    }
    // Each row is id, start value, minimum, maximum: the first slider starts at 10 and runs from 1
    // to 50.
    const slider_case sliders[] = {{ID_SSM_SLIDER_1, 10, 1, 50}, {ID_SSM_SLIDER_2, 0, 0, 10},
                                   {ID_SSM_SEARCH_RANGE, 100, 0, 100}, {ID_SSM_COMPOUNDING, 0, 0, 50}};
    for (const slider_case& s : sliders) {
        auto* slider = dynamic_cast<wxSlider*>(page->FindWindow(s.id));
        ASSERT_NE(slider, nullptr) << s.id;
        EXPECT_EQ(slider->GetValue(), s.value) << s.id;
        EXPECT_EQ(slider->GetMin(), s.minimum) << s.id;
        EXPECT_EQ(slider->GetMax(), s.maximum) << s.id;
        EXPECT_EQ(slider->GetPageSize(), 1) << s.id;
    }
    EXPECT_EQ(page->every_frames->GetMin(), 1);
    EXPECT_EQ(page->every_frames->GetMax(), 50);
    EXPECT_EQ(page->accuracy->GetValue(), 1);
    EXPECT_EQ(page->accuracy->GetMax(), 10);
    EXPECT_EQ(page->mode_label->GetLabel(), "Nonrigid flexibility:");
    EXPECT_EQ(page->search_label->GetLabel(), "Search range (x0.1 mm):");
    EXPECT_EQ(page->registration_type->GetId(), ID_SSM_REGISTRATION_TYPE);
    EXPECT_EQ(page->registration_type->GetString(page->registration_type->GetSelection()), "LAD");
    // The type can't be chosen until a model is loaded; the long test checks that loading enables
    // it.
    EXPECT_FALSE(page->registration_type->IsEnabled());
    EXPECT_EQ(page->frames->GetSelection(), 0);
    EXPECT_EQ(page->frames->GetCount(), 3u);
    EXPECT_FALSE(page->flip->GetValue());
    EXPECT_EQ(page->flip->GetLabel(), "Flip inside/outside");
    for (wxChoice* choice : {page->points_from, page->contours_to}) {
        EXPECT_EQ(choice->GetCount(), static_cast<unsigned>(res->current_max_objects->read()));
        EXPECT_EQ(choice->GetSelection(), 0);
        EXPECT_EQ(choice->GetString(0), res->object->read()[0].name);
    }
    EXPECT_EQ(page->points_from->GetId(), ID_SSM_CHOICE_1);
    EXPECT_EQ(page->contours_to->GetId(), ID_SSM_CHOICE_2);

    // With five objects the valid choices are 0 to 4, so a selection of 9 no longer exists after
    // the write and has to move.
    page->contours_to->SetSelection(9);
    res->current_max_objects->write(5);
    EXPECT_EQ(page->contours_to->GetCount(), 5u);
    EXPECT_EQ(page->contours_to->GetSelection(), 0) << "the choice falls back to the first object";

    frame->task_notebook->SetSelection(fit_model_page_index);
    EXPECT_TRUE(qv_test::wait_until_shown(page));
    EXPECT_EQ(frame->task_notebook->GetSelection(), fit_model_page_index);
    // Twenty rounds of repainting with 10 ms pauses give the page at least 200 ms to be drawn
    // before its picture is taken.
    for (int i = 0; i < 20; ++i) {
        page->Refresh();
        page->Update();
        qv_test::flush_events();
        wxMilliSleep(10);
    }
    EXPECT_TRUE(qv_test::save_window_picture(page, "fit_model_page.png"));
}

TEST_F(fit_model_page_test, before_a_model_the_buttons_only_warn_and_a_failed_load_leaves_none)
{
    captured_log log;
    press(ID_SSM_MAP_POINTS);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "First load a shape model"));
    press(ID_SSM_DO_ICP);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "First map some points from one of the objects"));
    press(ID_SSM_SAVE_SURFACE);
    // The count runs from the start of the log, so three presses must have given three warnings in
    // all. This covers Save surface without fixing its text.
    EXPECT_EQ(log.count(wxLOG_Warning), 3u);
    const wxString broken = wxFileName(folder, "broken.ply").GetFullPath();
    // The header opens and closes properly but declares no vertices or faces, so there is nothing
    // to build a model from.
    std::ofstream(broken.utf8_string()) << "ply\nformat ascii 1.0\nend_header\n";
    load(broken);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Could not parse ply file\nShape model cleared"));
    EXPECT_EQ(page->model_name->GetLabel(), "none");
    EXPECT_EQ(res->surface200->read(), nullptr);
}

// One long session in which each step uses what the earlier ones left behind, so the order of the
// steps matters.
TEST_F(fit_model_page_test, a_new_user_loads_registers_fits_maps_and_saves_a_model)
{
    open_phantom();
    res->buf_current_frame->write(shown_frame);
    const wxString model_file = write_model();
    load(model_file);
    EXPECT_EQ(page->model_name->GetLabel(), "ellipsoid");
    EXPECT_TRUE(page->registration_type->IsEnabled());
    EXPECT_EQ(page->registration_type->GetSelection(), 0) << "SSM with shape modes";
    EXPECT_EQ(page->mode_label->GetLabel(), "Number of SSM modes:");
    EXPECT_EQ(page->modes->GetMax(), 2);
    EXPECT_EQ(page->undefined_landmark->GetLabel(), "Apex");
    // Type 1 swaps both the label and the range of the same slider, to at most 10; going back to
    // type 0 must restore the model's limit of 2.
    choose_type(1);
    EXPECT_EQ(page->mode_label->GetLabel(), "Nonrigid flexibility:");
    EXPECT_EQ(page->modes->GetMax(), 10);
    choose_type(0);
    EXPECT_EQ(page->modes->GetMax(), 2);

    const mtx place = instance_place();
    // The landmarks and the contours drawn later come from this one instance, so both describe the
    // same shape in the same place.
    const std::vector<point3> instance = ellipsoid.instance(1, 0, place);
    for (const auto& [name, vertex] : ellipsoid.landmarks) {
        const point3& p = instance[static_cast<std::size_t>(vertex)];
        res->landmarks->read()->add({p.x / 10, p.y / 10, p.z / 10}, wxString::FromUTF8(name), landmark_3d);
        res->landmark->write();
    }
    EXPECT_EQ(page->undefined_landmark->GetLabel(), "none");
    // Set to 2 first so that the reset to 0 by the fit can be seen. The second press then runs
    // with the slider at 0.
    page->modes->SetValue(2);
    press(ID_SSM_FIT_LANDMARKS);
    EXPECT_EQ(page->modes->GetValue(), 0) << "Fit to landmarks starts from pose and size";
    press(ID_SSM_FIT_LANDMARKS);
    // A reference and not a copy, so the checks further down see what the later presses change.
    fit_model& model = *res->fit_model->read();
    // A positive determinant means that the fit has not mirrored the model.
    EXPECT_GT(mtx_det3(model.registration), 0);
    EXPECT_NEAR(std::cbrt(mtx_det3(model.registration)), 0.25, 0.02);

    draw_cuts(instance);
    // Points are taken from the object chosen in the list, which is still the first one, where the
    // cuts were just drawn.
    press(ID_SSM_MAP_POINTS);
    EXPECT_GT(model.target.count, 100);
    EXPECT_NE(page->search_label->GetLabel(), "Search range (x0.1 mm):");
    EXPECT_EQ(page->search->GetValue(), page->search->GetMax());

    std::vector<wxString> messages;
    // The hook has to be in place before the press, because the whole registration runs inside it.
    // Returning true lets it go on.
    installed_surface_progress_update() = [&](wxProgressDialog* dialog, int, const wxString& message) {
        EXPECT_EQ(dialog->GetTitle(), "Shape model registration");
        messages.push_back(message);
        return true;
    };
    press(ID_SSM_DO_ICP);
    // Fatal, because front() and back() below are undefined on an empty list. Iterations are
    // numbered from 0, so the last of ten is 9.
    ASSERT_EQ(messages.size(), 10u);
    EXPECT_EQ(messages.front(), "Iteration 0 of 10");
    EXPECT_EQ(messages.back(), "Iteration 9 of 10");
    // Without this the ten messages of the full run would be counted with those of the aborted
    // one.
    messages.clear();
    installed_surface_progress_update() = [&](wxProgressDialog*, int value, const wxString& message) {
        messages.push_back(message);
        // Values 0, 1 and 2 continue and 3 stops, and the message is stored before the answer,
        // which makes four.
        return value < 3;  // the user aborts at the fourth step
    };
    page->modes->SetValue(1);
    press(ID_SSM_DO_ICP);
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_EQ(model.modes_in_use, 1);

    // The second object is the target so that the mapped contours can't be mistaken for the cuts
    // in the first.
    page->contours_to->SetSelection(1);
    press(ID_SSM_MAP_CONTOURS);
    EXPECT_FALSE(res->object->read()[1].frames.empty());

    const wxString saved = wxFileName(folder, "fitted.ply").GetFullPath();
    // The 1 picks the first file type in the dialog, which writes PLY; reading the file back must
    // give as many points as the model has.
    wxTEST_DIALOG(press(ID_SSM_SAVE_SURFACE), expect_file_dialog(saved, 1).titled("Save model surface as"));
    wrl_object back;
    ASSERT_TRUE(back.parse_ply_file(saved));
    EXPECT_EQ(back.n_points, static_cast<std::int32_t>(ellipsoid.size()));
    const wxString as_vrml = wxFileName(folder, "fitted_too.ply").GetFullPath();
    wxTEST_DIALOG(press(ID_SSM_SAVE_SURFACE), expect_file_dialog(as_vrml, 2));
    wxFFile vrml(as_vrml);
    wxString text;
    ASSERT_TRUE(vrml.ReadAll(&text));
    EXPECT_TRUE(text.StartsWith("#VRML")) << "All files writes VRML whatever the name";

    {
        // A save that cannot be written says so and keeps the file there was.
        const wxString kept = wxFileName(folder, "kept.ply").GetFullPath();
        std::ofstream(kept.utf8_string()) << "old";
        // A folder with this name makes it impossible to open a file there, so the save fails
        // before the old file is replaced.
        ASSERT_TRUE(wxFileName::Mkdir(kept + ".part"));
        captured_log log;
        wxTEST_DIALOG(press(ID_SSM_SAVE_SURFACE), expect_file_dialog(kept, 1));
        EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening surface file for writing"));
        wxString text;
        ASSERT_TRUE(wxFFile(kept).ReadAll(&text));
        EXPECT_EQ(text, "old");
    }
    // Moves the sash to three quarters of the height, for example 600 of 800, and lets the layout
    // settle before the view's size is read.
    frame->views_splitter->SetSashPosition(frame->views_splitter->GetSize().y * 3 / 4);
    qv_test::flush_events();
    EXPECT_GT(red_model_pixels(), 50) << "the model in red in the 3-D view";
    dynamic_cast<outline_canvas*>(frame->outline_window)->dump_window("fit_model_outline_view.png", wxBITMAP_TYPE_PNG);
}
