// The script functions in the running program's main window with a phantom data set open:
// pictures of the views, the view keys and wheel, the Draw page's objects and surfaces, closing,
// the functions that the Thickness page and the DICOM calibration refuse, and the Thickness
// page's functions on a CT tube phantom whose cortex is known.
#include "tests/app/program_window_test.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"
#include "script_test_files.h"

#include "outline/outline_canvas.h"
#include "reslice/reslice_info.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "script/gui/scripts_page.h"
#include "segmentation/contour_object.h"
#include "segmentation/draw_task_page.h"
#include "surfaces/surface_interp.h"
#include "tools/icosphere_ply.h"
#include "tests/thickness/ct_slices.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/imported_volume.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Page positions in view_notebook. show_view_page selects by them and expects current_visual_page
// to read back the same number.
constexpr int blank_page = 0, ortho_page = 1, reslice_page = 2;

// Runs scripts through the Scripts page of the real main window, with a 10-frame phantom open.
// run() executes a body and out() gives the text it left on the page, so a test can check the
// outcome, the messages and the program's resources together.
class script_functions_test : public program_window_test {
protected:
    script_functions_test() : program_window_test("qv_script_functions", true) {}

    void SetUp() override
    {
        program_window_test::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the code below would go on with a window that may not have been set up.
        if (HasFatalFailure())
            return;
        // Gives late_bound_delete a function that deletes a surface_interp. The lambda is compiled
        // here, where the full type is included, so the destructor really runs.
        late_bound_delete<surface_interp>::install([](surface_interp* s) { delete s; });
        open_phantom("--frames 10 --size 160x120", 10);
    }

    void TearDown() override
    {
        // The resource holds a plain pointer. It is set to null before the surface is deleted, so
        // that nothing reading the resource can reach a dead object, and this happens before the
        // base TearDown takes down what the test ran in.
        if (surface_interp* s = res->surface(0)->read()) {
            res->surface(0)->write(nullptr);
            delete s;
        }
        program_window_test::TearDown();
    }

    // Runs the body after a results_dir line naming the test's folder; true when it ran
    // without error. The output stays in out().
    bool run(const wxString& body)
    {
        // Clearing first limits out() to this run. Otherwise a line left by an earlier run could
        // satisfy a later check.
        frame->scripts->output()->Clear();
        return frame->scripts->script().run("results_dir " + folder + "\n" + body);
    }
    wxString out() const { return frame->scripts->output()->GetValue(); }

    // Each body stops its run with its line in the output.
    template <std::size_t n>
    void expect_refused(const std::pair<const char*, const char*> (&cases)[n])
    {
        // Each body is a run of its own, because a refused function stops its script and would
        // hide the cases after it. The line is searched for anywhere in the output, as other lines
        // may surround it.
        for (const auto& [body, line] : cases) {
            EXPECT_FALSE(run(body)) << body;
            EXPECT_TRUE(out().Contains(line)) << out();
        }
    }

    void show_view_page(int page)
    {
        // The yield lets the events of the page change be handled before the resource is read. The
        // ASSERT leaves only this helper, so a calling test goes on after a failure.
        frame->view_notebook->SetSelection(page);
        wxYield();
        ASSERT_EQ(res->current_visual_page->read(), page);
    }

    wxString file(const wxString& name) const { return folder + "/" + name; }

    draw_task_page& draw() { return *draw_task_page::of(*frame); }

    // Gives object 0 a one-triangle surface and a name.
    void give_object_a_surface(const wxString& name)
    {
        // The name is changed in place, which is not a write of a resource; writing object_flag is
        // what announces the change.
        res->object->read()[0].name = name;
        res->object_flag->write();
        surface_mesh mesh;
        // The first element spells out std::tuple so that the type of the list can be deduced; the
        // two bare brace lists after it then convert to the same type.
        for (const auto& [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}) {
            surface_vertex v;
            v.x = x;
            v.y = y;
            v.z = z;
            mesh.vertices.push_back(v);
        }
        mesh.triangles.push_back({0, 1, 2, 0});
        // The surface must outlive this function, since the resource keeps the pointer; the one
        // still there at the end of the test is deleted by TearDown.
        res->surface(0)->write(new surface_interp(0, name, {mesh}));
        res->current_object->write(0);
        // Lets the pages handle the new surface before a script uses them; the saving test relies
        // on the Draw page's save button being enabled by then.
        qv_test::flush_events();
    }
};

// Every value RES_SCRIPT_RESULTS_NAME takes while it is watched.
class names_watch final : public base_functor {
public:
    // Values are collected as they come, because reading the resource after the run would show
    // just the last one and miss a name that was handed over and then replaced.
    void operator()() override { names.push_back(res->script_results_name->current_value()); }
    std::vector<wxString> names;
};

// False also covers a file that cannot be loaded or pictures of different size. The size test has
// to come before std::equal, which reads as many bytes from the second picture as the first one
// has: three per pixel, so 160 x 120 pixels make 57600 bytes.
bool same_pictures(const wxString& a, const wxString& b)
{
    wxImage first, second;
    return first.LoadFile(a, wxBITMAP_TYPE_PNG) && second.LoadFile(b, wxBITMAP_TYPE_PNG) &&
           first.GetSize() == second.GetSize() &&
           std::equal(first.GetData(), first.GetData() + 3 * first.GetWidth() * first.GetHeight(), second.GetData());
}

TEST_F(script_functions_test, pictures_share_one_number_per_base_name_and_numbering_restarts_with_each_run)
{
    // The counter belongs to the base name and not to the function. The three pictures named a
    // take 000, 001 and 002 although two functions save them, while b starts at 000 again, so
    // a003.png must not appear.
    ASSERT_TRUE(run("func SAVE_3D a\nfunc SAVE_REVIEW a\nfunc SAVE_3D a\nfunc SAVE_REVIEW b\n")) << out();
    for (const char* name : {"a000.png", "a001.png", "a002.png", "b000.png"})
        EXPECT_TRUE(wxFileName::FileExists(file(name))) << name;
    EXPECT_FALSE(wxFileName::FileExists(file("a003.png")));
    // The review picture shows the phantom's frame, not a cleared window.
    EXPECT_GT(colours_in(file("a001.png")), 2u);
    EXPECT_TRUE(out().Contains(">>  run SAVE_REVIEW\n"));

    // With a000.png removed, its return shows that a new run counts from 0 again. The files
    // a001.png and a002.png are still there, and the count does not continue after them at 003.
    wxRemoveFile(file("a000.png"));
    ASSERT_TRUE(run("func SAVE_3D a\n")) << out();
    EXPECT_TRUE(wxFileName::FileExists(file("a000.png")));
    EXPECT_FALSE(wxFileName::FileExists(file("a003.png")));
}

TEST_F(script_functions_test, a_picture_name_that_leaves_the_results_folder_or_cannot_be_written_stops_the_run)
{
    EXPECT_FALSE(run("func SAVE_3D ../a\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: SAVE_3D image name '../a' cannot be part of a file name.\n")) << out();

    // A folder where the picture should go: nothing can be written there.
    ASSERT_TRUE(wxFileName::Mkdir(file("c000.png")));
    captured_log log;
    // This run counts from 0, so the picture must go to c000.png, which is now a folder. The error
    // names that very path: the function does not move on to c001.png.
    EXPECT_FALSE(run("func SAVE_REVIEW c\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: SAVE_REVIEW could not write the picture " + file("c000.png") + "\n"))
        << out();
}

TEST_F(script_functions_test, functions_on_a_reslice_view_need_its_view_page_and_look_the_word_up_first)
{
    show_view_page(blank_page);
    // With the blank page in front, six functions fail for lack of their view. The last two cases
    // show that the word is checked first: "on" is reported as an unknown key although the reslice
    // view is not showing either. "Left" with a capital is refused too, so key words are matched
    // by case.
    const std::pair<const char*, const char*> cases[] = {
        {"func SAVE_RESLICE s\n", ">> ERROR: Window not currently active for SAVE_RESLICE\n"},
        {"func SAVE_ORTHO_LEFT s\n", ">> ERROR: Window not currently active for SAVE_ORTHO_LEFT\n"},
        {"func SAVE_ORTHO_RIGHT s\n", ">> ERROR: Window not currently active for SAVE_ORTHO_RIGHT\n"},
        {"func ROTATE_RESLICE left\n", ">> ERROR: Window not currently active for ROTATE_RESLICE\n"},
        {"func MOVE_ORTHO_LEFT up\n", ">> ERROR: Window not currently active for MOVE_ORTHO_LEFT\n"},
        {"func ZOOM_ORTHO_RIGHT up\n", ">> ERROR: Window not currently active for ZOOM_ORTHO_RIGHT\n"},
        {"func ZOOM_RESLICE on\n", ">> ERROR: ZOOM_RESLICE key type 'on' not recognised.\n"},
        {"func ROTATE_3D Left\n", ">> ERROR: ROTATE_3D key type 'Left' not recognised.\n"},
    };
    expect_refused(cases);
    EXPECT_FALSE(wxFileName::FileExists(file("s000.png")));
    // The counter did not move: the first picture that is saved is number 0.
    show_view_page(ortho_page);
    // The refused saves above used the same base name s. Had one of them advanced a counter that
    // outlives its run, this picture would not be s000.png.
    ASSERT_TRUE(run("func SAVE_ORTHO_RIGHT s\n")) << out();
    EXPECT_TRUE(wxFileName::FileExists(file("s000.png")));
}

TEST_F(script_functions_test, turning_the_reslice_plane_changes_its_picture)
{
    show_view_page(reslice_page);
    // The rotation step has to be different from zero, since with a step of 0 a turn changes
    // nothing. The script then takes one picture before any turn, one after each kind of turn, and
    // the checks compare neighbours.
    res->cursor_rotation->write(30);
    ASSERT_TRUE(run("func SAVE_RESLICE r\nfunc ROTATE_RESLICE left\nfunc SAVE_RESLICE r\n"
                    "func ROTATE_RESLICE_3D up\nfunc SAVE_RESLICE r\n"))
        << out();
    EXPECT_GT(colours_in(file("r000.png")), 2u);
    EXPECT_FALSE(same_pictures(file("r000.png"), file("r001.png")));
    EXPECT_FALSE(same_pictures(file("r001.png"), file("r002.png")));
}

// What the key functions may move, as one list of numbers.
std::vector<double> view_state(const outline_canvas& outline)
{
    // Entry 0 is the plane that the reslice functions move; entries 1 and 2 are used by the Ortho
    // page's functions. The numbers are laid out as 0 to 5 for the two view vectors, 6 to 8 for
    // the centre, 9 for the frame and 10 onward for the plane. has_moved depends on this order.
    const reslice_info& plane = res->reslice->read()[0];
    const view_vectors v = outline.get_viewpoint();
    std::vector<double> state{v.right.x, v.right.y, v.right.z, v.front.x, v.front.y, v.front.z,
                              outline.cog.x, outline.cog.y, outline.cog.z,
                              double(res->buf_current_frame->read())};
    for (const auto* values : {&plane.normal, &plane.centre, &plane.up_point})
        state.insert(state.end(), values->begin(), values->end());
    return state;
}

// Indices into view_state.
enum moved { outline_turned, outline_moved, frame_stepped, plane_moved };

bool has_moved(moved what, const std::vector<double>& before, const std::vector<double>& after)
{
    // Compares a half-open range of positions. The tolerance of 1e-12 lets a value that was merely
    // recomputed, with a difference in its last digits, count as unmoved.
    const auto differs = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (std::abs(before[i] - after[i]) > 1e-12)
                return true;
        return false;
    };
    // The enumerators select ranges rather than single positions. Anything added to view_state
    // must go at the end to be counted with the plane, or these bounds have to be changed with it.
    switch (what) {
    case outline_turned: return differs(0, 6);
    case outline_moved: return differs(6, 9);
    case frame_stepped: return differs(9, 10);
    case plane_moved: return differs(10, before.size());
    }
    // Reached only by a value that is none of the enumerators; the function still has to return
    // something there.
    return false;
}

TEST_F(script_functions_test, each_key_function_moves_what_its_view_or_widget_moves)
{
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    // The cast gives null if the window is of another class, and the test has to stop before using
    // it.
    ASSERT_NE(outline, nullptr);
    show_view_page(reslice_page);
    // Both steps are set to a value other than zero, so that a key press has a visible effect. The
    // reslice page was brought to the front above because functions such as ROTATE_RESLICE refuse
    // to run without their view.
    res->cursor_rotation->write(10);
    res->cursor_movement->write(10);
    const std::pair<const char*, moved> cases[] = {
        {"ROTATE_3D left", outline_turned},      {"TWIST_3D up", outline_turned},
        {"MOVE_3D right", outline_moved},        {"ROTATE_RESLICE up", plane_moved},
        {"TWIST_RESLICE right", plane_moved},    {"ROTATE_RESLICE_3D left", plane_moved},
        {"TWIST_RESLICE_3D down", plane_moved},  {"MOVE_RESLICE right", plane_moved},
        {"OFFSET_RESLICE up", plane_moved},      {"OFFSET_REVIEW right", frame_stepped},
    };
    for (const auto& [call, what] : cases) {
        // The state is taken anew before each call, so the cases add up on the same view without
        // disturbing each other's comparison.
        const std::vector<double> before = view_state(*outline);
        ASSERT_TRUE(run(wxString("func ") + call + "\n")) << out();
        qv_test::flush_events();
        const std::vector<double> after = view_state(*outline);
        // All four groups are checked after each call: the expected one must have changed and the
        // other three must not. MOVE_3D right, for example, may shift the centre but must leave
        // both view vectors, the frame and the plane alone.
        for (moved other : {outline_turned, outline_moved, frame_stepped, plane_moved})
            EXPECT_EQ(has_moved(other, before, after), other == what) << call << " moving " << other;
    }

    // A step of nothing changes nothing and still succeeds.
    res->cursor_rotation->write(0);
    const std::vector<double> before = view_state(*outline);
    ASSERT_TRUE(run("func ROTATE_3D up\n")) << out();
    EXPECT_TRUE(out().Contains(">>  run ROTATE_3D\n"));
    // This comparison is exact, without the tolerance of has_moved, so a turn by zero may not even
    // disturb the last digit.
    EXPECT_EQ(view_state(*outline), before);
}

// The Ortho page's functions move their own plane only, and zoom their own view only.
TEST_F(script_functions_test, the_ortho_functions_move_and_zoom_their_own_plane_and_view)
{
    show_view_page(ortho_page);
    res->cursor_movement->write(10);
    // Copies one plane's vectors into a list, so that the state before a call survives the change
    // the call makes to the resource.
    const auto plane = [](int entry) {
        const reslice_info& p = res->reslice->read()[entry];
        std::vector<double> state;
        for (const auto* values : {&p.normal, &p.centre, &p.up_point})
            state.insert(state.end(), values->begin(), values->end());
        return state;
    };
    // Positions in the reslice resource: the left view's plane is entry 2 and the right view's is
    // entry 1, the reverse of what their places on the page suggest.
    constexpr int left = 2, right = 1;
    const std::pair<const char*, int> cases[] = {{"MOVE_ORTHO_LEFT right", left},
                                                 {"MOVE_ORTHO_RIGHT up", right},
                                                 {"OFFSET_ORTHO_LEFT up", left},
                                                 {"OFFSET_ORTHO_RIGHT right", right}};
    for (const auto& [call, entry] : cases) {
        const std::vector<double> left_before = plane(left), right_before = plane(right);
        ASSERT_TRUE(run(wxString("func ") + call + "\n")) << out();
        qv_test::flush_events();
        // Each line demands a change in one direction and none in the other: after MOVE_ORTHO_LEFT
        // the left plane must differ and the right plane must be equal, number for number.
        EXPECT_EQ(plane(left) != left_before, entry == left) << call;
        EXPECT_EQ(plane(right) != right_before, entry == right) << call;
    }

    // A scroll zoom of 5 means 5 per cent per notch: up divides by 0.95 and down multiplies by it.
    // The left view's zoom is centre_zoom and the right one's is corner_zoom. Each starts at 1,
    // and lock_zoom is false while the two are expected to change separately.
    res->scroll_zoom->write(5);
    res->lock_zoom->write(false);
    res->centre_zoom->write(1.0);
    res->corner_zoom->write(1.0);
    ASSERT_TRUE(run("func ZOOM_ORTHO_LEFT up\n")) << out();
    EXPECT_NEAR(res->centre_zoom->read(), 1 / 0.95, 1e-9);
    EXPECT_NEAR(res->corner_zoom->read(), 1.0, 1e-9);
    ASSERT_TRUE(run("func ZOOM_ORTHO_RIGHT down\n")) << out();
    EXPECT_NEAR(res->corner_zoom->read(), 0.95, 1e-9);
    // Still the value from the left view's step, about 1.0526, so zooming the right view has not
    // touched it.
    EXPECT_NEAR(res->centre_zoom->read(), 1 / 0.95, 1e-9);
}

TEST_F(script_functions_test, one_wheel_notch_zooms_by_the_scroll_zoom_and_back)
{
    res->scroll_zoom->write(5);
    res->outline_zoom->write(1.0);
    // Up and down are exact inverses: 1 / 0.95 and then times 0.95 is 1 again. Subtracting and
    // adding 5 per cent would end at 0.9975 instead.
    ASSERT_TRUE(run("func ZOOM_3D up\n")) << out();
    EXPECT_NEAR(res->outline_zoom->read(), 1 / 0.95, 1e-9);
    ASSERT_TRUE(run("func ZOOM_3D down\n")) << out();
    EXPECT_NEAR(res->outline_zoom->read(), 1.0, 1e-9);

    res->review_zoom->write(1.0);
    // The three calls differ in what follows the word: a full position, half of one, and one that
    // is not a number. None of them is an error, and "right" zooms in just as "up" does, so the
    // zoom ends at (1 / 0.95) cubed, about 1.166.
    ASSERT_TRUE(run("func ZOOM_REVIEW up 100 200\nfunc ZOOM_REVIEW up 100\nfunc ZOOM_REVIEW right 100 abc\n")) << out();
    EXPECT_NEAR(res->review_zoom->read(), std::pow(1 / 0.95, 3), 1e-9);
}

TEST_F(script_functions_test, the_3d_view_takes_an_orientation_and_a_centre_only_from_usable_numbers)
{
    auto* outline = dynamic_cast<outline_canvas*>(frame->outline_window);
    ASSERT_NE(outline, nullptr);
    // The first three numbers are the right vector and the last three the front vector. The front
    // vector (0, 2, 0) comes back with length 1, so its y is 1 and not 2.
    ASSERT_TRUE(run("func ORIENT_3D 1 0 0 0 2 0\nfunc LOCATE_3D 1 2 3\n")) << out();
    const view_vectors set = outline->get_viewpoint();
    EXPECT_NEAR(set.front.y, 1.0, 1e-12);
    EXPECT_NEAR(set.right.x, 1.0, 1e-12);
    EXPECT_EQ(outline->cog.z, 3.0);

    // "nan" and "inf" parse as numbers in many readers but are refused here like plain words.
    // Vectors that point in opposite directions, such as (0, 1, 0) and (0, -3, 0), count as
    // parallel.
    const std::pair<const char*, const char*> refused[] = {
        {"func ORIENT_3D 1 0 0 0 x 0\n", ">> ERROR: ORIENT_3D should be followed by 6 floats, separated by spaces.\n"},
        {"func ORIENT_3D 1 0 0 0 nan 0\n", ">> ERROR: ORIENT_3D should be followed by 6 floats, separated by spaces.\n"},
        {"func ORIENT_3D 0 0 0 0 1 0\n",
         ">> ERROR: ORIENT_3D needs a right and a front vector that are neither zero nor parallel.\n"},
        {"func ORIENT_3D 0 1 0 0 -3 0\n",
         ">> ERROR: ORIENT_3D needs a right and a front vector that are neither zero nor parallel.\n"},
        {"func LOCATE_3D 1 inf 3\n", ">> ERROR: LOCATE_3D should be followed by 3 floats, separated by spaces.\n"},
        {"func LOCATE_3D 1 2 three\n", ">> ERROR: LOCATE_3D should be followed by 3 floats, separated by spaces.\n"},
    };
    expect_refused(refused);
    // A refused call must change nothing, not even in part: LOCATE_3D 1 inf 3 has a usable first
    // number, and the centre is still the one set before.
    const view_vectors kept = outline->get_viewpoint();
    EXPECT_EQ(kept.front.y, set.front.y);
    EXPECT_EQ(kept.right.x, set.right.x);
    EXPECT_EQ(outline->cog.y, 2.0);
}

TEST_F(script_functions_test, the_surface_settings_are_chosen_by_their_text_ignoring_case)
{
    // The quotes keep the two words together as one argument. The checks below read the entry in
    // the control's own spelling, which shows that an existing entry was selected and the script's
    // text was not copied in.
    ASSERT_TRUE(run("func SURFACE_RESOLUTION \"very HIGH\"\nfunc SURFACE_SMOOTHING none\n")) << out();
    EXPECT_EQ(draw().resolution->GetStringSelection(), "Very high");
    EXPECT_EQ(draw().strength->GetStringSelection(), "None");
    EXPECT_TRUE(draw().surface_settings_changed);

    const std::pair<const char*, const char*> refused[] = {
        {"func SURFACE_RESOLUTION Ultra\n", ">> ERROR: selected SURFACE_RESOLUTION 'Ultra' does not exist.\n"},
        {"func SURFACE_SMOOTH_TYPE Ultra\n", ">> ERROR: selected SURFACE_SMOOTH_TYPE does not exist.\n"},
        {"func SURFACE_SMOOTHING Ultra\n", ">> ERROR: selected SURFACE_SMOOTHING does not exist.\n"},
    };
    expect_refused(refused);
    // The failed choice of "Ultra" leaves the earlier selection in place.
    EXPECT_EQ(draw().resolution->GetStringSelection(), "Very high");
}

TEST_F(script_functions_test, objects_are_chosen_renamed_and_made_transparent_by_name)
{
    // The names are read from the control, so the test does not depend on what a new data set
    // calls its objects.
    const wxString first = draw().current_object->GetString(0);
    const wxString second = draw().current_object->GetString(1);
    // The upper-case name shows that objects are found regardless of case. The rename in the next
    // script line then applies to the object just chosen, number 1, and has to reach both the
    // object record and the list on the page.
    ASSERT_TRUE(run("func CURRENT_OBJECT \"" + second.Upper() + "\"\nfunc RENAME_CURRENT Femur\n")) << out();
    EXPECT_EQ(res->current_object->read(), 1);
    EXPECT_EQ(res->object->read()[1].name, "Femur");
    EXPECT_EQ(draw().current_object->GetString(1), "Femur");

    // Opacity is limited to the range 0 to 1 without an error: 1.7 becomes 1.0 and -2 becomes 0.0.
    ASSERT_TRUE(run("func OBJECT_OPACITY Femur 1.7\nfunc OBJECT_OPACITY \"" + first + "\" -2\n")) << out();
    EXPECT_EQ(res->object->read()[1].opacity, 1.0);
    EXPECT_EQ(res->object->read()[0].opacity, 0.0);
    EXPECT_EQ(draw().rows[1].opacity->GetValue(), "1.0");

    // In the last case the object exists and only the number is bad, so the message concerns the
    // number; the opacity of 1.0 must survive it.
    const std::pair<const char*, const char*> refused[] = {
        {"func CURRENT_OBJECT Tibia\n", ">> ERROR: Specified current surface 'Tibia' does not exist.\n"},
        {"func OBJECT_OPACITY Tibia 1\n", ">> ERROR: Object for OBJECT_OPACITY 'Tibia' does not exist.\n"},
        {"func OBJECT_OPACITY Femur half\n", ">> ERROR: OBJECT_OPACITY alpha 'half' not a float.\n"},
    };
    expect_refused(refused);
    EXPECT_EQ(res->current_object->read(), 1);
    EXPECT_EQ(res->object->read()[1].opacity, 1.0);

    // The script functions follow the state of the page's controls: with this one disabled,
    // renaming is refused just as a user could not do it by hand.
    draw().current_object->Disable();
    EXPECT_FALSE(run("func RENAME_CURRENT Tibia\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: RENAME_CURRENT is currently disabled.\n")) << out();
    EXPECT_EQ(res->object->read()[1].name, "Femur");
}

TEST_F(script_functions_test, the_current_surface_is_saved_beside_the_data_file_by_name_suffix_and_format)
{
    give_object_a_surface("Femur");
    // Saving needs the button enabled. Asserting it here separates a surface that never reached
    // the page from a fault in the save function.
    ASSERT_TRUE(draw().save->IsThisEnabled());
    // Without arguments the file is Femur.wrl. With two, the first is the suffix and the second
    // the format. A single argument that names a format, as plyA does, is taken as the format, so
    // the last call writes Femur.ply without a suffix.
    ASSERT_TRUE(run("func SAVE_CURRENT_SURFACE\nfunc SAVE_CURRENT_SURFACE _left ply\nfunc SAVE_CURRENT_SURFACE plyA\n"))
        << out();
    for (const char* name : {"Femur.wrl", "Femur_left.ply", "Femur.ply"})
        EXPECT_TRUE(wxFileName::FileExists(file(name))) << name;

    // Separators in the object's name are replaced; in a suffix they are refused.
    give_object_a_surface("Left/Right");
    ASSERT_TRUE(run("func SAVE_CURRENT_SURFACE\n")) << out();
    EXPECT_TRUE(wxFileName::FileExists(file("Left_Right.wrl")));
    EXPECT_FALSE(run("func SAVE_CURRENT_SURFACE /../x ply\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: SAVE_CURRENT_SURFACE suffix '/../x' cannot be part of a file name.\n"))
        << out();
}

TEST_F(script_functions_test, a_surface_that_is_not_written_is_an_error)
{
    give_object_a_surface("Femur");
    // A folder that already has the target's name makes the write fail.
    ASSERT_TRUE(wxFileName::Mkdir(file("Femur.wrl")));
    captured_log log;
    EXPECT_FALSE(run("func SAVE_CURRENT_SURFACE\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: SAVE_CURRENT_SURFACE wrote no surface to " + file("Femur.wrl") +
                               ": the object has no surface or the file cannot be written.\n"))
        << out();
}

TEST_F(script_functions_test, each_save_as_adds_its_suffix_and_a_data_file_not_written_is_an_error)
{
    // The first call makes phantom_b.qv the open data file, and the second builds on that name,
    // which gives phantom_b_b.qv and not phantom_b.qv again. The function puts in the underscore
    // itself.
    ASSERT_TRUE(run("func FILE_SAVEAS b\nfunc FILE_SAVEAS b\n")) << out();
    EXPECT_TRUE(wxFileName::FileExists(file("phantom_b.qv")));
    EXPECT_TRUE(wxFileName::FileExists(file("phantom_b_b.qv")));
    EXPECT_TRUE(wxFileName::FileExists(file("phantom_b_b.qvi"))) << "the image file goes with its data file";
    EXPECT_EQ(res->ascii_filename->read().GetFullPath(), file("phantom_b_b.qv"));


    // A name longer than the file system allows.
    const wxString suffix(wxUniChar('x'), 260);
    captured_log log;
    // The name would have 12 + 260 + 3 = 275 characters, where common file systems allow 255. It
    // is built on phantom_b_b, the name left by the second save.
    EXPECT_FALSE(run("func FILE_SAVEAS " + suffix + "\n"));
    // The reason the toolkit logged comes with it.
    EXPECT_TRUE(out().Contains(">> ERROR: FILE_SAVEAS could not write the data file " + file("phantom_b_b_" + suffix + ".qv") +
                               ": Error opening file for writing.\n"))
        << out();
}

TEST_F(script_functions_test, import_finds_ply_files_under_the_data_folder_before_vrml_files)
{
    // No matching file: nothing happens and nothing is said.
    ASSERT_TRUE(run("func IMPORT_SURFACE sphere\n")) << out();
    EXPECT_FALSE(out().Contains("IMPORT_SURFACE"));

    // Neither file holds a model, just a first line, so the import has to fail whichever is taken,
    // and the error shows which one that was. The .ply file lies in a subfolder and the .wrl file
    // beside the data, yet the .ply file is expected to win.
    wxFFile(file("sphere.wrl"), "wb").Write("#VRML V2.0 utf8\n");
    wxFileName::Mkdir(file("models"));
    wxFFile(file("models/sphere.ply"), "wb").Write("ply\n");
    // A number other than the default, so that the last check can tell whether a failed import
    // leaves the current object alone.
    res->current_object->write(3);
    names_watch handed_over;
    // The watch is a local object registered by address; it has to be removed before it goes out
    // of scope, or a later write would call a dead object.
    res->script_results_name->add_proc(&handed_over);
    EXPECT_FALSE(run("func IMPORT_SURFACE sphere\n"));
    res->script_results_name->remove_proc(&handed_over);
    EXPECT_TRUE(out().Contains(">> ERROR: IMPORT_SURFACE could not import " + file("models/sphere.ply") + ".\n"))
        << out();
    EXPECT_NE(std::find(handed_over.names.begin(), handed_over.names.end(), file("models/sphere.ply")),
              handed_over.names.end());
    EXPECT_EQ(std::find(handed_over.names.begin(), handed_over.names.end(), file("sphere.wrl")),
              handed_over.names.end());
    EXPECT_EQ(res->current_object->read(), 3);
}

// Closing or replacing a data set with a change unsaved asks from the Scripts page as File >
// Close does: Cancel stops the run with the data set still open and its file as it was, Save
// writes the change to the file first, Discard drops it. Afterwards the Scripts page is in front,
// from whichever task page was shown.
TEST_F(script_functions_test, file_close_and_file_open_ask_before_unsaved_changes_go)
{
    // Positions in task_notebook. Inside this test the name draw_task_page means this number and
    // hides the class of the same name.
    constexpr int draw_task_page = 7, scripts_task_page = 12;
    const wxString data_file = res->ascii_filename->read().GetFullPath();
    const wxString saved = read_text(data_file);
    const struct {
        const char* function;
        int answer;
    } cases[] = {{"FILE_CLOSE", wxID_CANCEL}, {"FILE_CLOSE", wxID_NO}, {"FILE_CLOSE", wxID_YES},
                 {"FILE_OPEN", wxID_CANCEL},  {"FILE_OPEN", wxID_NO},  {"FILE_OPEN", wxID_YES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString::Format("%s answered %d", c.function, c.answer));
        // The answer Yes rewrites the data file, so its first text is put back before each case.
        // The temporary wxFFile closes the file at the end of the statement, before the program
        // reads it.
        wxFFile(data_file, "w").Write(saved);
        // A case that closed the data set leaves no frames, and the next one needs it open again.
        // It is opened through the menu command, with the file dialog answered by the test.
        if (res->buf_frames->read() == 0) {
            wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
            wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
        }
        frame->task_notebook->SetSelection(draw_task_page);
        qv_test::flush_events();
        // The character at position 5 tells the functions apart, O in FILE_OPEN and C in
        // FILE_CLOSE; only FILE_OPEN is given a path. It reopens the same file, so the data set is
        // replaced by itself.
        const wxString call = wxString("func ") + c.function + (c.function[5] == 'O' ? " " + data_file : "") + "\n";
        bool ran = false;
        wxString question;
        // The param line makes the unsaved change that the question is about. The result is
        // assigned inside the macro because the dialog appears, and is answered, while run is
        // still working.
        wxTEST_DIALOG(ran = run("param XSCALE 0.0125\n" + call), expect_unsaved_question(c.answer, &question));
        EXPECT_TRUE(question.StartsWith("There are unsaved changes for:\n\n - Calibration parameters\n")) << question;
        // Cancel has to keep three things: the 10 frames, the file name and the text on disk. The
        // remaining checks are for the other two answers, so the loop goes on from here.
        if (c.answer == wxID_CANCEL) {
            EXPECT_FALSE(ran);
            EXPECT_TRUE(out().Contains(wxString(">> ERROR: ") + c.function +
                                       " stopped: the data set with unsaved changes stays open.\n"))
                << out();
            EXPECT_EQ(res->buf_frames->read(), 10);
            EXPECT_EQ(res->ascii_filename->read().GetFullPath(), data_file);
            EXPECT_EQ(read_text(data_file), saved);
            continue;
        }
        EXPECT_TRUE(ran) << out();
        EXPECT_TRUE(out().Contains(wxString(">>  run ") + c.function + "\n")) << out();
        // The change of XSCALE to 0.0125 is found in the file, written with six decimals, exactly
        // when the answer was Yes.
        EXPECT_EQ(read_text(data_file).Contains("RES_XSCALE 0.012500\n"), c.answer == wxID_YES);
        if (c.answer == wxID_NO) {
            EXPECT_EQ(read_text(data_file), saved);
        }
        if (c.function[5] == 'C') {
            EXPECT_EQ(res->buf_frames->read(), 0);
            // The pending events are handled first, so that the page in front is the one that
            // stays after closing. The notebook, the resource and the screen must then all agree
            // on it.
            qv_test::flush_events();
            EXPECT_EQ(frame->task_notebook->GetSelection(), scripts_task_page);
            EXPECT_EQ(res->current_task_page->read(), scripts_task_page);
            EXPECT_TRUE(frame->scripts->IsShownOnScreen());
        } else {
            EXPECT_EQ(res->buf_frames->read(), 10);
        }
    }
}

// A run over the files of a folder closes each data set with FILE_CLOSE: the Scripts page shows
// afterwards whichever task page was shown when the run began, the Templates and Scripts pages
// among them.
TEST_F(script_functions_test, a_file_loop_ends_on_the_scripts_page_from_every_task_page)
{
    constexpr int scripts_task_page = 12;
    const wxFileName data_file = res->ascii_filename->read();
    // Positions in the task notebook: the first two pages, the Draw page and the Scripts page
    // itself, where the run must not switch away.
    for (int start : {0, 1, 7, scripts_task_page}) {
        SCOPED_TRACE(start);
        if (res->buf_frames->read() == 0) {
            wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
            wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file.GetFullPath()));
        }
        frame->task_notebook->SetSelection(start);
        qv_test::flush_events();
        ASSERT_EQ(res->current_task_page->read(), start);
        // The open line takes a folder and a file name to match, and the lines after it run for
        // what it finds. The script has no FILE_CLOSE of its own; the loop adds it, and the check
        // on the output below shows that it ran.
        ASSERT_TRUE(run("open " + data_file.GetPath() + " " + data_file.GetName() + "\nfunc SAVE_REVIEW loop\n"))
            << out();
        EXPECT_TRUE(out().Contains(">>  run FILE_CLOSE\n")) << out();
        qv_test::flush_events();
        EXPECT_EQ(frame->task_notebook->GetSelection(), scripts_task_page);
        EXPECT_EQ(res->current_task_page->read(), scripts_task_page);
        EXPECT_TRUE(frame->scripts->IsShownOnScreen());
        EXPECT_FALSE(frame->task_notebook->GetPage(0)->IsShownOnScreen()) << "the Templates page";
    }
}

// The enclosed volume of a surface's meshes, in its own units cubed.
double enclosed_volume(const surface_interp& surface)
{
    // Sums the signed volumes of the tetrahedra that join the origin to each triangle. For a
    // closed surface with consistent winding the parts outside it cancel, wherever the origin
    // lies. The absolute value makes the direction of the winding irrelevant.
    double six_volume = 0;
    for (const surface_mesh& m : surface.meshes)
        for (const surface_triangle& t : m.triangles) {
            const surface_vertex& a = m.vertices[std::size_t(t.index0)];
            const surface_vertex& b = m.vertices[std::size_t(t.index1)];
            const surface_vertex& c = m.vertices[std::size_t(t.index2)];
            // This is a · (b × c), six times the tetrahedron's volume. With corners (1, 0, 0), (0,
            // 1, 0) and (0, 0, 1) it is 1, for a volume of 1/6.
            six_volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
        }
    return std::abs(six_volume) / 6;
}

// A phantom whose images cut a sphere opened by the script: the sphere is imported into the
// current object's contours and SURFACE_CURRENT builds that object's surface from them alone.
TEST_F(script_functions_test, surface_current_builds_the_current_object_s_surface_from_its_contours)
{
    // The data set and its model get a folder of their own, because IMPORT_SURFACE searches under
    // the folder of the open data file.
    const wxString data_file = file("sphere/scan.qv");
    wxFileName::Mkdir(file("sphere"));
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 40 --icosphere '" + file("sphere/sphere.ply") +
                             "' '" + data_file + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
    ASSERT_TRUE(run("func FILE_OPEN " + data_file + "\nfunc IMPORT_SURFACE sphere\n")) << out();
    // The import leaves the model's own mesh as the object's surface.
    const long current = res->current_object->read();
    const surface_interp* imported = res->surface(int(current))->read();
    ASSERT_NE(imported, nullptr);
    // Counted before the next run, because SURFACE_CURRENT may replace the surface that this
    // pointer refers to.
    const std::size_t imported_triangles = imported->meshes.at(0).triangles.size();
    ASSERT_TRUE(run("func SURFACE_CURRENT\n")) << out();
    const surface_interp* built = res->surface(int(current))->read();
    ASSERT_NE(built, nullptr) << out();
    ASSERT_FALSE(built->meshes.empty());
    // A different number of triangles shows that the imported mesh was not just left in place;
    // equal volumes alone could not tell the two apart.
    EXPECT_NE(built->meshes[0].triangles.size(), imported_triangles) << "a mesh of its own, from the contours";
    // The sphere's 20 mm radius in the data set's centimetres.
    const double sphere_volume = 4.0 / 3.0 * M_PI * std::pow(phantom_icosphere_radius_mm / 10, 3);
    // With a radius of 2 cm the volume is about 33.5 cubic centimetres, so the 2 per cent allow
    // roughly 0.67 either way.
    EXPECT_NEAR(enclosed_volume(*built), sphere_volume, 0.02 * sphere_volume);
    // Building the current object's surface must not create one for another object.
    for (int other = 0; other < 200; ++other) {
        if (other != current) {
            EXPECT_EQ(res->surface(other)->read(), nullptr) << other;
        }
    }
}

TEST_F(script_functions_test, functions_their_pages_refuse_stop_the_run_naming_why)
{
    // No surface has been made here, so these controls are disabled. That is checked before the
    // name: "Femur" does not exist either, but the message speaks of the disabled function.
    const std::pair<const char*, const char*> cases[] = {
        {"func THICKNESS_SURFACE Femur\n", ">> ERROR: THICKNESS_SURFACE is currently disabled.\n"},
        {"func THICKNESS_SURF_SAVE\n", ">> ERROR: THICKNESS_SURF_SAVE is currently disabled.\n"},
        {"func THICKNESS_SAVE_ALTERNATE _v2 ply\n", ">> ERROR: THICKNESS_SAVE_ALTERNATE is currently disabled.\n"},
        {"func DICOM_CALIBRATE\n",
         ">> ERROR: DICOM_CALIBRATE needs a DICOM volume with landmarks on its calibration phantom.\n"},
    };
    show_view_page(ortho_page);
    expect_refused(cases);
}

// The Thickness page's functions on the tube phantom, a CT volume whose cortex is known at every
// angle, with the tube's outer surface in object 0 and nothing else open.
class thickness_script_test : public program_window_test {
protected:
    thickness_script_test() : program_window_test("qv_thickness_script", true) {}

    void SetUp() override
    {
        program_window_test::SetUp();
        if (HasFatalFailure())
            return;
        // Replaces the query about the imported volume with fixed answers. TearDown removes it
        // again, so that it does not stay installed for the tests that follow.
        install_imported_volume_query([] { return imported_volume_facts{true, 0.1, 0}; });
        res->dicom_hum->write(1.0);
        res->dicom_hub->write(-1024.0);
        res->pos_rec->write(true);
        load_ct_slices(tube::size, tube::size, 6, tube::pixel, 0.1, tube::hounsfield(random));
        // The file is not created here. Its name supplies the folder and the stem for results,
        // such as leg_tube_density.png.
        res->ascii_filename->write(wxFileName(folder, "leg.qvd"));
        tube_surface = publish(0, "tube", tube::tube_surface({0.2, 0.3}, 72));
    }
    void TearDown() override
    {
        install_imported_volume_query(nullptr);
        // The tests put surfaces into objects 0 and 1 only. As the resources hold plain pointers,
        // each is set to null before its surface is deleted.
        for (int object : {0, 1})
            if (surface_interp* s = res->surface(object)->read()) {
                res->surface(object)->write(nullptr);
                delete s;
            }
        program_window_test::TearDown();
    }

    surface_interp* publish(int object, const wxString& name, surface_mesh mesh)
    {
        res->object->read()[object].name = name;
        res->object_flag->write();
        // An initializer list would copy the mesh, whereas push_back can move it into the vector.
        std::vector<surface_mesh> meshes;
        meshes.push_back(std::move(mesh));
        auto* surface = new surface_interp(object, name, std::move(meshes));
        res->surface(object)->write(surface);
        // The pending writes and events are completed here, so the page already knows the object's
        // name and surface when a script chooses it.
        base_res_t::make_pending_writes_happen();
        qv_test::flush_events();
        return surface;
    }

    bool run(const wxString& body)
    {
        frame->scripts->output()->Clear();
        return frame->scripts->script().run("results_dir " + folder + "\n" + body);
    }
    wxString out() const { return frame->scripts->output()->GetValue(); }

    // The file of the folder whose name ends so, or nothing.
    wxString file_ending(const wxString& ending) const
    {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*" + ending, wxDIR_FILES);
        // Two or more matches give an empty name just as none does, so a caller never picks one at
        // random.
        return files.size() == 1 ? files[0] : wxString();
    }

    // A fixed seed, and a new fixture object for each test, give the same sequence in each run,
    // whatever the order of the tests.
    std::mt19937 random{11};
    surface_interp* tube_surface = nullptr;
};

// The value of thickness_err at a vertex for which the fit gave no measurement.
constexpr double unset_value = 1e10;

TEST_F(thickness_script_test, a_mapped_surface_is_measured_within_the_tube_s_truth_saved_and_loaded_back)
{
    res->thickness_b->write(1600.0);  // the cortex's density, given
    res->thickness_outer_layer->write(false);
    ASSERT_TRUE(run("func THICKNESS_SURFACE tube\nfunc THICKNESS_SURF_FIT\nfunc THICKNESS_SURF_SAVE\n")) << out();
    // A reference to the mesh the script works on, not a copy, so it shows the results of the fit
    // and later those of the load.
    const surface_mesh& m = tube_surface->meshes[0];
    ASSERT_EQ(m.thickness.size(), m.vertices.size());
    int measured = 0;
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        if (m.thickness_err[k] == unset_value)
            continue;
        ++measured;
        const surface_vertex& v = m.vertices[k];
        // The true thickness follows from the vertex's angle about the tube's axis; the factor 10
        // turns centimetres into millimetres.
        const double truth_mm = 10 * tube::cortex_at(std::atan2(v.y - tube::axis, v.x - tube::axis));
        EXPECT_NEAR(m.thickness[k], truth_mm, 0.4) << "vertex " << k;
    }
    // Vertices without a measurement were skipped above, so a fit that measured nothing would pass
    // the loop. More than nine tenths must have been measured: with 1000 vertices, at least 901.
    EXPECT_GT(measured, int(m.vertices.size()) * 9 / 10);

    // The results go to the results folder under the object's name, and come back from there.
    const wxString saved = file_ending("tube_thick_dat.bin");
    ASSERT_FALSE(saved.empty()) << out();
    // Copied because m refers to the mesh that the next line fills with zeros. The load then has
    // to bring the values back exactly, which also means that the file may not round them.
    const std::vector<double> mapped = m.thickness;
    tube_surface->meshes[0].thickness.assign(m.vertices.size(), 0.0);
    ASSERT_TRUE(run("func THICKNESS_SURF_LOAD\n")) << out();
    EXPECT_EQ(tube_surface->meshes[0].thickness, mapped);
}

TEST_F(thickness_script_test, the_density_estimate_writes_the_tube_s_cortical_density_and_its_plot)
{
    // The estimate belongs to the model-fitting techniques: "Manual" refuses it, "CBM v2" allows it.
    EXPECT_FALSE(run("param THICKNESS_TYPE 0\nfunc THICKNESS_SURFACE tube\nfunc THICKNESS_EST_DENSITY\n"));
    EXPECT_TRUE(out().Contains(">> ERROR: THICKNESS_EST_DENSITY is currently disabled.\n")) << out();
    // No plot after the refused run, so the one found at the end comes from the second run.
    EXPECT_FALSE(wxFileName::FileExists(folder + "/leg_tube_density.png"));
    ASSERT_TRUE(run("param THICKNESS_TYPE 4\nfunc THICKNESS_SURFACE tube\nfunc THICKNESS_EST_DENSITY\n")) << out();
    // The estimate is written to thickness_b. It must lie within 5 per cent of the tube's 1600,
    // that is from 1520 to 1680.
    EXPECT_NEAR(res->thickness_b->read(), 1600, 80);
    EXPECT_TRUE(wxFileName::FileExists(folder + "/leg_tube_density.png"));
}

// A second tube 0.3 mm outside the first: comparing measures that gap at every vertex.
TEST_F(thickness_script_test, comparing_with_an_alternate_surface_measures_the_gap_between_them)
{
    surface_mesh outer = tube::tube_surface({0.2, 0.3}, 72);
    // The vertices move along their normals by 0.03 cm, which is the 0.3 mm expected below. This
    // is done before publishing, since publish takes the mesh over. The z coordinate stays, so the
    // tube keeps its length.
    for (surface_vertex& v : outer.vertices) {
        v.x += 0.03 * v.nx;
        v.y += 0.03 * v.ny;
    }
    publish(1, "outer", std::move(outer));
    ASSERT_TRUE(run("func THICKNESS_SURFACE tube\nfunc THICKNESS_ALTERNATE outer\nfunc THICKNESS_COMPARE\n")) << out();
    const surface_mesh& m = tube_surface->meshes[0];
    ASSERT_EQ(m.thickness.size(), m.vertices.size());
    for (std::size_t k = 0; k < m.vertices.size(); ++k)
        ASSERT_NEAR(m.thickness[k], 0.3, 0.05) << "vertex " << k;

    // Both functions choose by object name, and each has its own message for a name that is not
    // there.
    const std::pair<const char*, const char*> refused[] = {
        {"func THICKNESS_SURFACE femur\n", ">> ERROR: Specified current surface 'femur' does not exist.\n"},
        {"func THICKNESS_ALTERNATE femur\n", ">> ERROR: Specified alternate surface 'femur' does not exist.\n"},
    };
    for (const auto& [body, line] : refused) {
        EXPECT_FALSE(run(body)) << body;
        EXPECT_TRUE(out().Contains(line)) << out();
    }
}

// The mapped tube's cortex becomes a layer surface in the alternate object, saved beside the data.
TEST_F(thickness_script_test, a_created_layer_surface_goes_into_the_alternate_object_and_is_saved_from_there)
{
    // Object 1 gets a name but no surface, so THICKNESS_ALTERNATE must accept an empty object by
    // its name; THICKNESS_CREATE then fills it.
    res->object->read()[1].name = "layer";
    res->object_flag->write();
    res->thickness_b->write(1600.0);
    res->thickness_outer_layer->write(false);
    // Completes the writes above before the script looks for the name "layer", as publish does for
    // its objects.
    base_res_t::make_pending_writes_happen();
    qv_test::flush_events();
    // The order matters: the layer is built from the thickness mapped by the fit, so the fit has
    // to come before THICKNESS_CREATE.
    ASSERT_TRUE(run("func THICKNESS_SURFACE tube\nfunc THICKNESS_SURF_FIT\nfunc THICKNESS_ALTERNATE layer\n"
                    "func THICKNESS_CREATE\n"))
        << out();
    surface_interp* layer = res->surface(1)->read();
    ASSERT_NE(layer, nullptr) << out();
    ASSERT_FALSE(layer->meshes.empty());
    EXPECT_GT(layer->meshes[0].vertices.size(), tube_surface->meshes[0].vertices.size()) << "inner and outer boundaries";

    run("func THICKNESS_SAVE_ALTERNATE ply\n");
    EXPECT_TRUE(out().Contains(">>  run THICKNESS_SAVE_ALTERNATE\n")) << out();
    // The file is named after the measured object, tube, and not after the alternate one, layer.
    // As in SAVE_CURRENT_SURFACE, the single argument is taken as the format.
    EXPECT_TRUE(wxFileName::FileExists(folder + "/tube_alternate.ply")) << out();
}

}  // namespace
