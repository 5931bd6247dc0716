// The objects the record owns: what construction makes, and a teardown that destroys the
// reslice engines and surfaces through their libraries' deleters and frees the rest.
#include "resource_record_fixture.h"

#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "resources/late_bound_delete.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "surfaces/wrl_object.h"
#include "thickness/thickness.h"

// Stand-ins for the reslice engine and the surface, whose libraries sit above the record.
class reslice_internals {
public:
    // The number is the view the engine belongs to. destroy_engine logs it, which makes the order
    // of destruction visible after the engines are gone.
    explicit reslice_internals(int view) : view(view) {}
    int view;
};

// Defined outside the unnamed namespace like the engine above: a class of the same name inside it
// would be a different type from the one the record's pointers refer to.
class surface_interp {
public:
    explicit surface_interp(int object) : object(object) {}
    int object;
};

namespace {

// Filled by the two deleters while the record is torn down and read by the tests afterwards. The
// flags start true and are combined with &=, so a single failure sticks. They also stay true when
// no deleter runs, which is why the tests compare the lists as well.
struct teardown_log {
    std::vector<int> engines_destroyed;
    std::vector<int> surfaces_destroyed;
    bool resources_alive_for_engines = true;
    bool contours_released_before_surface = true;
};
teardown_log destroyed;

// Called from within destroy_record for a view's owner. It notes the view, checks that the record
// can still be reached and that the registry still finds the same resource under its name, and
// only then frees the engine.
void destroy_engine(reslice_internals* engine)
{
    destroyed.engines_destroyed.push_back(engine->view);
    // An engine detaches its change procedures: the record and its resources still exist.
    destroyed.resources_alive_for_engines &=
        res != nullptr && base_res_t::find_resource(wxString("RES_REDISPLAY_RESLICE0")) == res->redisplay_reslice0;
    delete engine;
}

void destroy_surface(surface_interp* surface)
{
    destroyed.surfaces_destroyed.push_back(surface->object);
    // Looks up the contours of the object with the surface's own number, so the record's object
    // array must outlive the surfaces while its frames are already emptied. For surface 7 the
    // frames of object 7 must be gone.
    destroyed.contours_released_before_surface &= res->object->read()[surface->object].frames.empty();
    delete surface;
}

class resource_record_objects : public resource_record_test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test logged, then installs the deleters before the base set-up,
        // so they are in place before a test can tear its record down.
        destroyed = teardown_log{};
        late_bound_delete<reslice_internals>::install(destroy_engine);
        late_bound_delete<surface_interp>::install(destroy_surface);
        resource_record_test::SetUp();
    }

    // Adds one frame with a three-point contour directly to the record's array. Without it the
    // frames would be empty from the start, and the order check in destroy_surface would prove
    // nothing.
    void give_object_a_contour(int k)
    {
        frame_contours frame;
        frame.frame = 4;
        frame.contours.push_back(contour{{{1.0, 2.0}, {3.0, 4.0}, {5.0, 1.0}}, true, {}});
        res->object->read()[k].frames.push_back(frame);
    }
};

TEST_F(resource_record_objects, reslice_views_start_unplaced_at_512_pixels)
{
    const reslice_info* views = res->reslice->read();
    // read() gives a pointer to the first of reslice_view_count views, so a null result must end
    // the test before the loop indexes it.
    ASSERT_NE(views, nullptr);
    for (int v = 0; v < reslice_view_count; ++v) {
        EXPECT_EQ(views[v].width, 512);
        EXPECT_EQ(views[v].height, 512);
        EXPECT_EQ(views[v].crop_surface, -1);
        EXPECT_TRUE(views[v].keep_slices);
        EXPECT_TRUE(views[v].interpolate);
        EXPECT_FALSE(views[v].placed);
        EXPECT_EQ(views[v].owner, nullptr);
        EXPECT_EQ(views[v].plane_constant, 0.0);
        EXPECT_EQ(views[v].normal, (std::array<double, 3>{0, 0, 0}));
    }
}

TEST_F(resource_record_objects, object_records_start_empty_and_visible)
{
    const contour_object* objects = res->object->read();
    ASSERT_NE(objects, nullptr);
    for (int k = 0; k < object_record_count; ++k) {
        EXPECT_TRUE(objects[k].frames.empty());
        EXPECT_TRUE(objects[k].name.empty());
        EXPECT_FALSE(objects[k].colour.has_value());
        EXPECT_EQ(objects[k].opacity, 1.0);
        EXPECT_TRUE(objects[k].cap);
    }
    // An object and its surface share one index, as destroy_surface relies on, so the two counts
    // have to agree.
    EXPECT_EQ(object_record_count, surface_resource_count);
}

TEST_F(resource_record_objects, containers_and_models_start_empty)
{
    EXPECT_TRUE(res->comment->read()->empty());
    EXPECT_TRUE(res->dicom_frame_list->read()->empty());
    EXPECT_TRUE(res->curve->read()->curves.empty());
    EXPECT_TRUE(res->landmarks->read()->entries.empty());
    EXPECT_TRUE(res->sweeps->read()->sweeps.empty());
    EXPECT_TRUE(res->sweeps->read()->dividing_segments.empty());
    // An exact comparison: the default must be the very double that 1.0 / 3.0 yields, and a
    // rounded 0.333 would fail.
    EXPECT_EQ(res->thickness->read()->outer_fraction, 1.0 / 3.0);
    EXPECT_EQ(res->thickness->read()->n_lines, 0);
    EXPECT_TRUE(res->thickness->read()->profile.empty());
    EXPECT_EQ(res->fit_model->read()->lad_radius_hint, 1.0);
    EXPECT_EQ(res->fit_model->read()->search_steps_per_mm, 10.0);
    EXPECT_TRUE(res->fit_model->read()->model.vertices.empty());
    EXPECT_TRUE(res->fit_model->read()->target.loaded_vertices.empty());
    EXPECT_EQ(res->wrl_object->read()->n_points, 0);
    EXPECT_TRUE(res->wrl_object->read()->triangles.empty());
}

TEST_F(resource_record_objects, teardown_destroys_engines_of_views_3_4_2_1_0)
{
    reslice_info* views = res->reslice->read();
    // Each view gets an engine carrying its own index, so the log shows the complete order. The
    // record takes ownership, and the test does not delete the engines.
    for (int v = 0; v < reslice_view_count; ++v)
        views[v].owner = new reslice_internals(v);
    destroy_record();
    // The order is not a plain countdown: view 3 goes before view 4, then 2, 1 and 0. Only the log
    // is read here, because the views went with the record.
    EXPECT_EQ(destroyed.engines_destroyed, (std::vector<int>{3, 4, 2, 1, 0}));
    EXPECT_TRUE(destroyed.resources_alive_for_engines);
}

// Contours without a surface must not lead to a call of the surface deleter, and views whose owner
// is still null must not lead to a call of the engine deleter.
TEST_F(resource_record_objects, teardown_without_surfaces_frees_none_and_releases_contours)
{
    give_object_a_contour(0);
    give_object_a_contour(199);
    destroy_record();
    EXPECT_TRUE(destroyed.surfaces_destroyed.empty());
    EXPECT_TRUE(destroyed.engines_destroyed.empty());
}

TEST_F(resource_record_objects, teardown_destroys_each_surface_once_after_its_contours)
{
    // Three scattered indices show that gaps are skipped and that surfaces go in ascending order.
    // The log must hold 0, 7 and 200 once each, so a second deletion would lengthen the list.
    for (int k : {0, 7, 200}) {
        give_object_a_contour(k);
        res->surface(k)->write(new surface_interp(k));
    }
    destroy_record();
    EXPECT_EQ(destroyed.surfaces_destroyed, (std::vector<int>{0, 7, 200}));
    EXPECT_TRUE(destroyed.contours_released_before_surface);
}

// The lists other subsystems hang on the record are freed with it; the leak checker of the
// sanitizer build tells when one is not.
TEST_F(resource_record_objects, teardown_frees_the_published_lists_and_every_resource)
{
    // The four lists are handed over by pointer and belong to the record from here on, so the test
    // must not delete them.
    res->vid_card_list->write(new std::vector<vid_card_list_t>{{"Camera", 1}, {"Telemed", 12}});
    res->utx_preset_list->write(new std::vector<utx_preset_t>{{"preset.xml"}});
    res->terason_preset_list->write(new std::vector<wxFileName>{wxFileName("probe.tps")});
    res->ulaop_sequence_list->write(new std::vector<ulaop_sequence_t>{{"B-mode"}});
    // These entries go into objects the record already owns, giving them heap memory of their own
    // that teardown has to release too.
    res->landmarks->read()->entries.push_back(landmark{{1, 2, 3}, "apex", 0, {}, 0});
    res->sweeps->read()->sweeps.push_back(sweep_record{12, true, {}, {{0, 0, 0}}, {}});
    res->thickness->read()->profile.assign(100, 1.0);
    res->curve->read()->curves.push_back(surface_curve{{curve_vertex{}}, false, false, "rim", 3});
    destroy_record();
    // The registry is reached through a static function, so it can still be asked once the record
    // is gone. An empty one means that every resource has taken itself off the list.
    EXPECT_EQ(base_res_t::first_resource(), nullptr);
}

// No deleter is installed for this type, and its value lets the test see that the object was left
// untouched.
struct type_without_deleter {
    int value = 0;
};

// Without a deleter the object cannot be destroyed safely: it is left alone and the fault
// is reported, instead of being deleted as an incomplete type.
TEST(late_bound_delete_test, without_a_deleter_the_object_is_left_and_reported)
{
    struct error_count : wxLog {
        int errors = 0;
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
        {
            errors += level == wxLOG_Error ? 1 : 0;
        }
    } log;
    wxLog* previous = wxLog::SetActiveTarget(&log);
    auto* object = new type_without_deleter{7};
    late_bound_delete<type_without_deleter>::destroy(object);
    // A null pointer is no fault: the single error expected below comes from the call before this
    // one.
    late_bound_delete<type_without_deleter>::destroy(nullptr);
    // The local log is about to go out of scope, so the former target must be back before the test
    // ends.
    wxLog::SetActiveTarget(previous);

    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(object->value, 7);
    EXPECT_FALSE(late_bound_delete<type_without_deleter>::is_installed());
    // destroy() left the object alone, so it still belongs to the test.
    delete object;
}

}  // namespace
