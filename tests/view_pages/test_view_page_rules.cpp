// The view pages' plain rules: save-dialog choices, the slab slider, the crop list, the sweep
// controls, the plane moves, the pages' texts and the oscilloscope's window.
#include "view_pages/image_save_choice.h"
#include "view_pages/reslice_page_rules.h"
#include "view_pages/rf_scope_rules.h"
#include "view_pages/view_page_texts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The typed name decides only the path: an extension is added when the last path component has no
// dot, and a name that has one is kept. The filter index alone decides both the picture type and
// the toolkit's bitmap type, so /tmp/a.png with filter 1 keeps its name and is still written as
// JPEG.
TEST(image_save_choice, names_without_a_dot_get_the_filters_extension_and_type)
{
    struct row {
        const char* typed;
        int filter;
        const char* path;
        picture_type type;
        wxBitmapType bitmap;
    };
    const row rows[] = {
        {"/tmp/a", 0, "/tmp/a.png", picture_type::png, wxBITMAP_TYPE_PNG},
        {"/tmp/a", 1, "/tmp/a.jpeg", picture_type::jpeg, wxBITMAP_TYPE_JPEG},
        {"/tmp/a", 2, "/tmp/a.bmp", picture_type::bmp, wxBITMAP_TYPE_BMP},
        {"/tmp/a", 3, "/tmp/a.tiff", picture_type::tiff, wxBITMAP_TYPE_TIFF},
        {"/tmp/a.png", 1, "/tmp/a.png", picture_type::jpeg, wxBITMAP_TYPE_JPEG},  // kept, written as JPEG
        {"/tmp/v.1/a", 0, "/tmp/v.1/a.png", picture_type::png, wxBITMAP_TYPE_PNG},  // a dotted folder does not count
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(completed_image_path(r.typed, r.filter), r.path);
        EXPECT_EQ(picture_type_of_image_filter(r.filter), r.type);
        EXPECT_EQ(bitmap_type_of_image_filter(r.filter), r.bitmap);
    }
    // These pin the toolkit's own numbering, so a wxWidgets that numbers these two formats
    // differently fails here and not somewhere less obvious.
    EXPECT_EQ(static_cast<int>(wxBITMAP_TYPE_PNG), 15);
    EXPECT_EQ(static_cast<int>(wxBITMAP_TYPE_JPEG), 17);
}

// The slider is quadratic, which gives fine steps for thin slabs. The test goes from position to
// value to text and back to the position, so the two conversions must stay exact inverses at these
// points.
TEST(slab_slider, positions_map_to_slab_values_and_millimetre_texts)
{
    struct row {
        int position;
        double t;
        const char* text;
    };
    // The rows fit value = position squared / 4000 and millimetres = 20 times the value: position
    // 40 gives 1600 / 4000 = 0.4, shown as 8.00. The surrounding spaces are compared too; they fit
    // a number padded to at least five characters, with one space before it and two after.
    const row rows[] = {{200, 10.0, " 200.00  "}, {0, 0.0, "  0.00  "}, {20, 0.1, "  2.00  "}, {40, 0.4, "  8.00  "}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.position);
        EXPECT_DOUBLE_EQ(slab_value_of_position(r.position), r.t);
        EXPECT_EQ(slider_value_text(slab_millimetres(r.t)), r.text);
        EXPECT_EQ(position_of_slab_value(r.t), r.position);
    }
    // A NaN compares false with every bound, and converting one to an integer is undefined in C++,
    // so it has to be caught before the conversion; the slider then goes to 0.
    EXPECT_EQ(position_of_slab_value(std::nan("")), 0);
}

TEST(crop_choice, lists_objects_with_surfaces_between_none_and_all)
{
    std::vector<wxString> names;
    std::vector<bool> surfaces(12, false);
    for (int i = 0; i < 12; ++i)
        names.push_back(wxString::Format("Object %d", i));
    // With no surface at all the list shrinks to a single item, so the closing entry for all
    // objects is not offered either.
    EXPECT_EQ(crop_choice_items(names, surfaces).size(), 1u);
    surfaces[3] = surfaces[7] = true;
    const std::vector<crop_item> items = crop_choice_items(names, surfaces);
    // This has to stop the test on a mismatch, because the loop below indexes the four expected
    // entries by the size of the returned list.
    ASSERT_EQ(items.size(), 4u);
    // An item's value is the object's index, not its place in the list: Object 7 is third but
    // carries 7. The two special entries use negative values, which can never collide with an
    // index.
    const std::pair<const char*, int> expected[] = {{"(none)", -1}, {"Object 3", 3}, {"Object 7", 7}, {"(all)", -2}};
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].label, expected[k].first);
        EXPECT_EQ(items[k].value, expected[k].second);
    }
}

// The controls need at least two sweeps and no contours; otherwise all four are disabled. With two
// sweeps and both check boxes off, two of the four stay enabled.
TEST(sweep_controls, follow_the_sweep_count_contours_and_check_boxes)
{
    struct row {
        int sweeps;
        bool contours;
        bool partitioning, single;
        long shown;
        sweep_control_states expected;
    };
    // The inner braces fill sweep_control_states by position, so reordering its members would
    // shift these values. The shown sweep counts from 0 and the number control from 1: shown 1
    // gives 2 in the range 1 to 2. A shown sweep that does not exist, such as 5 of 2 or 0 of none,
    // gives -1, which lies outside the range.
    const row rows[] = {
        {0, false, true, true, 0, {false, false, false, false, 0, 0, -1}},
        {1, false, true, true, 0, {false, false, false, false, 1, 1, 1}},
        {2, false, true, true, 1, {true, true, true, true, 1, 2, 2}},
        {2, false, false, false, 0, {false, true, false, true, 1, 2, 1}},
        {2, true, true, true, 0, {false, false, false, false, 1, 2, 1}},
        {2, false, true, true, 5, {true, true, true, true, 1, 2, -1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sweeps << " sweeps, contours " << r.contours);
        const sweep_control_states s = sweep_controls(r.sweeps, r.contours, r.partitioning, r.single, r.shown);
        EXPECT_EQ(s.adjustment_enabled, r.expected.adjustment_enabled);
        EXPECT_EQ(s.partitioning_enabled, r.expected.partitioning_enabled);
        EXPECT_EQ(s.number_enabled, r.expected.number_enabled);
        EXPECT_EQ(s.single_sweep_enabled, r.expected.single_sweep_enabled);
        EXPECT_EQ(s.number_min, r.expected.number_min);
        EXPECT_EQ(s.number_max, r.expected.number_max);
        EXPECT_EQ(s.number_value, r.expected.number_value);
    }
}

// A tolerance of 0 demands equal values, though 0 and -0 still match, which matters once a zero
// component is negated. A NaN component fails at any tolerance.
void expect_near(const vec3& a, const vec3& b, double tolerance)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

TEST(plane_moves, flip_and_half_turn_twice_return_the_plane)
{
    // The centre does not satisfy this plane's equation: 0.6 * 2 + 0.8 * 3 is 3.6, not 2.5. The
    // flipped constant of 2.5 therefore holds only if the flip negates the constant and does not
    // work it out again from the centre.
    const plane_placement plane{{0, 0.6, 0.8}, -2.5, {1, 2, 3}, {1, 3, 2.25}};
    const plane_placement flipped = flipped_plane(plane);
    expect_near(flipped.normal, {0, -0.6, -0.8}, 0);
    EXPECT_EQ(flipped.plane_constant, 2.5);
    expect_near(flipped.centre, plane.centre, 0);
    const plane_placement back = flipped_plane(flipped);
    expect_near(back.normal, plane.normal, 0);
    EXPECT_EQ(back.plane_constant, plane.plane_constant);
    const plane_placement turned = rotated_half_turn(plane);
    // The up point is reflected through the centre, 2 * centre - up: (2 - 1, 4 - 3, 6 - 2.25) =
    // (1, 1, 3.75). Reflecting again brings it back.
    expect_near(turned.up_point, {1, 1, 3.75}, 1e-12);
    expect_near(rotated_half_turn(turned).up_point, plane.up_point, 1e-12);
}

TEST(plane_moves, three_landmarks_give_the_analytic_plane)
{
    const plane_placement current{{0, 0, 1}, 0, {0, 0, 0}, {0, 1, 0}};
    // The plane x + y + z = 3 through (3, 0, 0), (0, 3, 0) and (0, 0, 3).
    const vec3 p1{3, 0, 0}, p2{0, 3, 0}, p3{0, 0, 3};
    const plane_placement plane = plane_through_landmarks(p1, p2, p3, current);
    // The cross product has length 9 * sqrt(3), so each component of the unit normal is -1 /
    // sqrt(3).
    const double s = 1 / std::sqrt(3.0);
    // n = (P1 - P3) x (P1 - P2) = (3, 0, -3) x (3, -3, 0) = (-9, -9, -9).
    expect_near(plane.normal, {-s, -s, -s}, 1e-9);
    // The constant is minus the normal's dot product with a landmark: -(-s * 3) = 3s. The loop
    // below checks the same equation, normal . p + constant = 0, at all three landmarks.
    EXPECT_NEAR(plane.plane_constant, 3 * s, 1e-9);
    expect_near(plane.centre, p1, 0);
    // The up point is the first landmark plus the step from the second to the first, not scaled to
    // unit length: (3, 0, 0) + (3, -3, 0) = (6, -3, 0).
    expect_near(plane.up_point, {6, -3, 0}, 1e-9);
    for (const vec3& p : {p1, p2, p3})
        EXPECT_NEAR(plane.normal[0] * p[0] + plane.normal[1] * p[1] + plane.normal[2] * p[2] + plane.plane_constant, 0, 1e-9);
}

TEST(plane_moves, degenerate_landmarks_never_give_the_engine_a_nan)
{
    // The current normal lies along x, so a row expecting (0, 0, 1) shows that the fallback normal
    // is fixed and not taken from the current plane. Only the current up direction, (0, 1, 0), is
    // reused.
    const plane_placement current{{1, 0, 0}, 0, {0, 0, 0}, {0, 1, 0}};
    struct row {
        const char* name;
        vec3 p1, p2, p3;
        vec3 normal;
        vec3 up_point;
    };
    // In the second row the moved landmark is (1, 2, 1), so the cross product is (-3, 0, 0) x (0,
    // -1, 0) = (0, 0, 3) and the normal needs no fallback. In the last row the same move still
    // leaves a zero product, so the fixed normal is used and the up point becomes (0, -1, 0).
    const row rows[] = {
        // Collinear along x: normal (0, 0, 1), up from the second towards the first.
        {"collinear", {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {2, 0, 0}},
        // Coincident first and second: the second moves one unit along y.
        {"first equals second", {1, 1, 1}, {1, 1, 1}, {4, 1, 1}, {0, 0, 1}, {1, 0, 1}},
        // Collinear along z: the up direction lies along the normal; the current one is used.
        {"collinear along the normal", {0, 0, 1}, {0, 0, 0}, {0, 0, 2}, {0, 0, 1}, {0, 1, 1}},
        // All three at the origin (names not found).
        {"all at the origin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const plane_placement plane = plane_through_landmarks(r.p1, r.p2, r.p3, current);
        expect_near(plane.normal, r.normal, 1e-12);
        expect_near(plane.centre, r.p1, 0);
        expect_near(plane.up_point, r.up_point, 1e-12);
        EXPECT_TRUE(std::isfinite(plane.plane_constant));
    }
}

TEST(page_texts, isocentre_panorama_and_pressure)
{
    EXPECT_EQ(isocentre_calibration_text(""), "No valid isocentre calibration");
    EXPECT_EQ(isocentre_calibration_text("12/12/2026"), "Isocentre calibrated on 12/12/2026");
    // Positions are held in centimetres and shown in millimetres, so 1, 2, 3 become 10, 20, 30
    // under the zero pose.
    EXPECT_EQ(isocentre_centre_text(mtx_from_pose(0, 0, 0, 0, 0, 0), {1, 2, 3}), "Centre at (  10.00,   20.00,   30.00) mm");
    // The scale is centimetres per pixel: 512 * 0.01 = 5.12 cm, shown as 51.20 mm.
    EXPECT_EQ(isocentre_size_text(512, 256, 0.01), "Size is 51.20 by 25.60 mm");
    EXPECT_EQ(panorama_data_kind_text(true), "Data does appear to be panoramic");
    EXPECT_EQ(panorama_data_kind_text(false), "Data appears to be 3D, not panoramic");
    struct row {
        correction_kind kind;
        bool applied;
        const char* text;
    };
    const row rows[] = {
        {correction_kind::pressure, false, "Pressure correction available"},
        {correction_kind::pressure, true, "Pressure correction available and applied"},
        {correction_kind::positions, false, "Position correction available"},
        {correction_kind::positions, true, "Position correction available and applied"},
        {correction_kind::none, false, "No valid correction"},
    };
    for (const row& r : rows)
        EXPECT_EQ(pressure_status_text(r.kind, r.applied), r.text);
    // The label names what the next press will do, not the present state, so an applied correction
    // reads as one to remove.
    EXPECT_EQ(pressure_toggle_label(true), " Remove correction ");
    EXPECT_EQ(pressure_toggle_label(false), " Apply correction ");
}

TEST(page_texts, thickness_results)
{
    const std::array<wxString, 6> none = thickness_result_texts({});
    EXPECT_EQ(none[0], "No optimisation performed");
    EXPECT_EQ(none[2], "Current FWHM blur not available");
    // Performed without succeeded is the failure state: only the first text changes, and the other
    // five match those of a run that never happened.
    thickness_result failed;
    failed.performed = true;
    const std::array<wxString, 6> failure = thickness_result_texts(failed);
    EXPECT_EQ(failure[0], "Optimisation failed");
    for (std::size_t k = 1; k < 6; ++k)
        EXPECT_EQ(failure[k], none[k]);

    thickness_result r;
    r.performed = r.succeeded = true;
    // Edges are positions in centimetres along one line. With no endo edge detected, the thickness
    // is 0.8 - 0.5 = 0.3 cm, shown as 3.00 mm.
    r.outer_edge = 0.5;
    r.inner_edge = 0.8;
    r.endo_edge = 1.0;
    r.thickness_error = 0.01;
    // A huge error marks a quantity as not detected, so its text drops the number whatever the
    // value holds.
    r.blur_error = r.endo_error = 1e10;
    r.residual_error = 12.34;
    const std::array<wxString, 6> plain = thickness_result_texts(r);
    EXPECT_EQ(plain[0], "Optimisation was successful");
    EXPECT_EQ(plain[1], "Thickness is 3.00 +/- 0.10 mm");  // the inner edge alone
    EXPECT_EQ(plain[2], "FWHM blur not detected");
    EXPECT_EQ(plain[3], "Endo thickness not detected");
    EXPECT_EQ(plain[4], "Joint space not detected");
    EXPECT_EQ(plain[5], "Residual error is 12.3 HU");

    // FWHM is about 2.355 times sigma: 0.01 cm gives 0.2355 mm, shown as 0.24, and the error of
    // 0.001 scales the same way to 0.02.
    r.blur_sigma = 0.01;
    r.blur_error = 0.001;
    // A usable endo error changes two texts. The endo thickness is 1.0 - 0.8 = 0.2 cm, and the
    // overall thickness now runs to the mean edge of 0.9, giving 0.4 cm.
    r.endo_error = 0.02;
    r.joint_mode = true;
    // The joint space lies on the other side of the outer edge: 0.5 - 0.3 = 0.2 cm, shown as 2.00
    // mm.
    r.joint_edge = 0.3;
    r.joint_error = 0.005;
    const std::array<wxString, 6> full = thickness_result_texts(r);
    EXPECT_EQ(full[1], "Thickness is 4.00 +/- 0.10 mm");  // to the mean of inner and endo edges
    EXPECT_EQ(full[2], "FWHM blur is 0.24 +/- 0.02 mm");
    EXPECT_EQ(full[3], "Endo thickness is 2.00 +/- 0.20 mm");
    EXPECT_EQ(full[4], "Joint space is 2.00 +/- 0.05 mm");
}

TEST(rf_scope, viability_follows_frequency_source_and_frames)
{
    // This baseline is viable, so each false result below comes from the one fact its row changes.
    // The members not set here keep their defaults.
    rf_scope_facts recorded;
    recorded.frequency_entries = 2;
    recorded.frequency_entry_defined = true;
    recorded.rf_frames = true;
    recorded.frames = 10;
    EXPECT_TRUE(rf_scope_viable(recorded));
    struct row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(rf_scope_facts&);
        bool viable;
    };
    // Recorded data needs frames, but a live source is judged by its type: the last row is viable
    // with no frames at all.
    const row rows[] = {
        {"no frames", [](rf_scope_facts& f) { f.frames = 0; }, false},
        {"not RF", [](rf_scope_facts& f) { f.rf_frames = false; }, false},
        {"undefined entry", [](rf_scope_facts& f) { f.frequency_entry_defined = false; }, false},
        {"index past the entries", [](rf_scope_facts& f) { f.frequency_index = 2; }, false},
        {"negative index", [](rf_scope_facts& f) { f.frequency_index = -1; }, false},
        {"live DirectShow", [](rf_scope_facts& f) { f.live = true; f.source_type = 1; }, false},
        {"live outside the list", [](rf_scope_facts& f) { f.live = true; f.source_type = -1; }, false},
        {"live Sonix RF", [](rf_scope_facts& f) { f.live = true; f.source_type = 7; f.frames = 0; }, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a fresh copy, so changes do not build up.
        rf_scope_facts f = recorded;
        r.change(f);
        EXPECT_EQ(rf_scope_viable(f), r.viable);
    }
    for (int type : {3, 5, 7, 9, 10})
        EXPECT_TRUE(scope_reads_source_type(type));
    for (int type : {0, 1, 2, 4, 6, 8, 11})
        EXPECT_FALSE(scope_reads_source_type(type));
}

TEST(rf_scope, ranges_and_window_clamping)
{
    // A steered probe with 4 angles and 508 vectors: 127 per angle.
    const long n = rf_vectors_per_angle(508, 4, true);
    // Vectors are shared out among the angles, 508 / 4 = 127, and the start vector counts from 0,
    // so its maximum is 126. An unsteered probe ignores the angle count and keeps all 508.
    EXPECT_EQ(n, 127);
    EXPECT_EQ(rf_start_vector_range(n).max, 126);
    EXPECT_EQ(n / 2, 63);
    EXPECT_EQ(rf_angle_range(4).max, 4);
    EXPECT_EQ(rf_angle_start(4), 2);
    EXPECT_EQ(rf_vectors_per_angle(508, 4, false), 508);
    // 1000 samples, start 900, 200 asked: 100.
    EXPECT_EQ(clamped_rf_window_value(200, 900, 1000, rf_sample_count_range(1000)), 100);
    // The same clamp works the other way round: with 100 samples asked for out of 1000, a start of
    // 950 is pulled back to 900 so that the window ends within the data.
    EXPECT_EQ(clamped_rf_window_value(950, 100, 1000, rf_start_sample_range(1000)), 900);
    // Counts that are not positive divide nothing and invert no range.
    struct row {
        long vectors, angles, samples;
    };
    // These rows cover zero and negative angle counts, fewer vectors than angles (2 / 4 truncates
    // to 0), and sample counts of zero and below.
    for (const row& r : {row{508, 0, 1000}, row{508, -3, 1}, row{2, 4, 0}, row{0, 1, -5}}) {
        SCOPED_TRACE(testing::Message() << r.vectors << " vectors, " << r.angles << " angles, " << r.samples << " samples");
        const long per = rf_vectors_per_angle(r.vectors, r.angles, true);
        // At least one vector per angle must remain, since the vector ranges are built from this
        // number.
        EXPECT_GE(per, 1);
        for (const slider_range range : {rf_angle_range(r.angles), rf_vector_count_range(per), rf_start_vector_range(per),
                                         rf_sample_count_range(r.samples), rf_start_sample_range(r.samples)})
            EXPECT_LE(range.min, range.max);
        const slider_range counts = rf_sample_count_range(r.samples);
        // With 0 or -5 samples there is no room left for a window, yet the result must still lie
        // inside the slider's range.
        const long c = clamped_rf_window_value(5, 0, r.samples, counts);
        EXPECT_GE(c, counts.min);
        EXPECT_LE(c, counts.max);
    }
}

} // namespace
