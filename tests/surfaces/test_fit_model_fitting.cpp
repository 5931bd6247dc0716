// Fitting the shape model: the landmark registration, target points from contours, the search
// grid and closest points, rigid, shape-mode and LAD iterations, and the cuts mapped back, with
// known truths on the ellipsoid model.
#include "shape_model_test.h"

#include "../support/captured_log.h"
#include "segmentation/contour_object.h"
#include "surfaces/fit_model_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The similarity the known truths move the instance by: turned, moved, scaled by 1.3.
const mtx moved_instance = place_in_fan(20, -10, 15, 1.3);

// A tetrahedron whose landmarks A, B and C sit on three of its corners, with `more` landmark lines.
std::string tetra_like_ply(const std::string& more = "")
{
    // The extra lines go in before the element lines, because landmark comments belong to the
    // header. Vertex 3 carries no landmark by default and is there for `more` to name.
    return "ply\nformat ascii 1.0\ncomment FIT_MODEL_LM \"A\" 0\ncomment FIT_MODEL_LM \"B\" 1\n"
           "comment FIT_MODEL_LM \"C\" 2\n" + more + "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0\n10 0 0\n0 10 0\n0 0 10\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
}

double scale_of(const mtx& m)
{
    // A uniform scale s gives a determinant of s cubed. The absolute value makes a mirrored matrix
    // count the same: 2.197 and -2.197 both give 1.3.
    return std::cbrt(std::fabs(mtx_det3(m)));
}

class fit_model_fitting_test : public shape_model_test {
protected:
    void load(bool with_ssm = true)
    {
        // The fits draw on this random generator, so seeding it at each load makes a test
        // independent of the tests that ran before it.
        seed_fit_model_random(1);
        ASSERT_EQ(model().parse_ply_and_ssm_files(wxString::FromUTF8(write_model("ellipsoid.ply", with_ssm))), 0);
    }

    // Fan frames with the instance's cuts in object 0, and the target mapped from them.
    void map_targets_from(const std::vector<point3>& instance, int frames = 36)
    {
        // The order matters: the cuts are drawn on the frames, and the target is mapped from the
        // cuts. The mapping also picks the slider's unit from the new grid and sets the slider to
        // its maximum, so search_within() has to come after it.
        add_fan_frames(frames);
        draw_cuts(instance);
        model().points_from_object(0);
    }

    // The search-range slider at `mm` in the slider's current unit.
    void search_within(double mm) { controls.set_search_range(static_cast<int>(mm * model().search_steps_per_mm)); }

    void run(int iterations, int modes, bool lad = false, double flexibility = 0)
    {
        controls.lad = lad;
        model().modes_in_use = modes;
        // A flexibility below 1 switches the LAD radius to 0, which also keeps the default of 0
        // out of the division. Above that a higher flexibility means a smaller radius: 2 gives 2.5
        // times the hint, 5 gives the hint itself.
        model().lad_radius = flexibility < 1 ? 0 : 5 / flexibility * model().lad_radius_hint;
        // Called once for each run and not for each iteration, so the iterations build on one
        // another.
        model().prepare_shape();
        for (int i = 0; i < iterations; ++i)
            model().fit_ssm();
    }

    // A square contour of `side` pixels at (100, 100) in the frame, anticlockwise on the screen
    // when `anticlockwise`.
    static contour square(double side, bool anticlockwise = true, double at = 100)
    {
        contour c;
        // With y growing downwards on the screen, going down the left side first and then right is
        // anticlockwise.
        c.points = {{at, at}, {at, at + side}, {at + side, at + side}, {at + side, at}};
        if (!anticlockwise)
            std::reverse(c.points.begin(), c.points.end());
        c.closed = true;
        return c;
    }
};

} // namespace

TEST_F(fit_model_fitting_test, missing_landmark_names_are_listed_in_model_order)
{
    load();
    captured_log log;
    res->landmarks->current_value()->add({0, 0, 0}, "Side", landmark_3d);
    res->landmarks->current_value()->add({1, 0, 0}, "Top", landmark_3d);
    res->landmarks->current_value()->add({2, 0, 0}, "Top", landmark_3d);
    EXPECT_FALSE(model().check_for_landmarks());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "First place a landmark on:\nApex\nNotch\n"));
    res->landmarks->current_value()->add({3, 0, 0}, "Notch", landmark_3d);
    res->landmarks->current_value()->add({4, 0, 0}, "Apex", landmark_3d);
    EXPECT_TRUE(model().check_for_landmarks());
    // Each entry is the position of a placed landmark, in the order of the model's own list: Apex
    // was placed fifth, Side first, Top second and third, Notch fourth.
    EXPECT_EQ(model().landmark_match, (std::vector<std::int32_t>{4, 0, 1, 3})) << "the first of two Tops";
}

TEST_F(fit_model_fitting_test, without_a_model_the_fits_only_warn)
{
    captured_log log;
    EXPECT_FALSE(model().check_for_landmarks());
    model().points_from_object(0);
    model().contours_to_object(0);
    // One warning from each of the three calls; none goes on to touch the target or the object.
    EXPECT_EQ(log.count(wxLOG_Warning), 3u);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "First load a shape model"));
    EXPECT_EQ(model().target.count, 0);
}

TEST_F(fit_model_fitting_test, the_second_landmark_fit_lands_on_the_placed_landmarks_and_the_first_is_mirrored)
{
    load();
    const std::vector<point3> instance = ellipsoid.instance(0, 0, moved_instance);
    place_landmarks(instance);
    model().register_landmarks();
    EXPECT_LT(mtx_det3(model().registration), 0) << "the first fit after a load is mirrored";
    // Repeating the call is what turns the mirrored fit into the direct one, so the tests that
    // need a usable placement call it twice.
    model().register_landmarks();
    EXPECT_GT(mtx_det3(model().registration), 0);
    const std::vector<point3> placed = placed_vertices();
    for (const auto& [name, vertex] : ellipsoid.landmarks) {
        // Each model landmark, placed by the registration, is compared with the same vertex of the
        // instance. Only the second fit has to meet this.
        const point3 d = point3_sub(placed[static_cast<std::size_t>(vertex)], instance[static_cast<std::size_t>(vertex)]);
        EXPECT_LT(std::sqrt(point3_dot(d, d)), 1e-4) << name;
    }
    EXPECT_NEAR(scale_of(model().registration), 1.3, 1e-6);
    EXPECT_NE(res->surface200->current_value(), nullptr);
}

TEST_F(fit_model_fitting_test, a_landmark_triangle_scaled_by_two_and_moved_fits_mirrored_then_direct)
{
    const std::string ply = tetra_like_ply();
    ASSERT_EQ(model().parse_ply_and_ssm_files(wxString::FromUTF8(folder.write("t.ply", ply))), 0);
    // The right-hand matrix is applied first: a corner is doubled and then moved, so B goes from x
    // = 10 to 2 x 10 + 40 = 60.
    const mtx move = mtx_multiply(mtx_translation(40, 5, -3), [] {
        mtx s = mtx_identity();
        s.m[0][0] = s.m[1][1] = s.m[2][2] = 2;
        return s;
    }());
    for (const auto& [name, corner] : {std::pair{"A", point3{0, 0, 0}}, std::pair{"B", point3{10, 0, 0}},
                                       std::pair{"C", point3{0, 10, 0}}}) {
        const point3 p = mtx_transform_point(move, corner);
        // Landmarks are stored in centimetres, the model in millimetres.
        res->landmarks->current_value()->add({p.x / 10, p.y / 10, p.z / 10}, name, landmark_3d);
    }
    model().register_landmarks();
    // Three landmarks lie in one plane, so a fit mirrored across that plane meets them as exactly
    // as the direct one. The sign of the determinant is what tells the two apart.
    EXPECT_LT(mtx_det3(model().registration), 0);
    model().register_landmarks();
    EXPECT_NEAR(mtx_det3(model().registration), 8, 1e-4);
    const point3 b = mtx_transform_point(model().registration, point3{10, 0, 0});
    EXPECT_NEAR(b.x, 60, 1e-4);
}

TEST_F(fit_model_fitting_test, five_model_landmarks_each_get_their_match)
{
    const std::string ply = tetra_like_ply("comment FIT_MODEL_LM \"D\" 3\ncomment FIT_MODEL_LM \"E\" 0\n");
    ASSERT_EQ(model().parse_ply_and_ssm_files(wxString::FromUTF8(folder.write("five.ply", ply))), 0);
    const mtx move = mtx_translation(12, -4, 30);
    // Placed in the reverse of the model's order, so the match table has to come out as 4, 3, 2,
    // 1, 0. E and A name the same vertex and share a position.
    for (const auto& [name, corner] : {std::pair{"E", point3{0, 0, 0}}, std::pair{"D", point3{0, 0, 10}},
                                       std::pair{"C", point3{0, 10, 0}}, std::pair{"B", point3{10, 0, 0}},
                                       std::pair{"A", point3{0, 0, 0}}}) {
        const point3 p = mtx_transform_point(move, corner);
        res->landmarks->current_value()->add({p.x / 10, p.y / 10, p.z / 10}, name, landmark_3d);
    }
    model().register_landmarks();
    model().register_landmarks();
    EXPECT_EQ(model().landmark_match, (std::vector<std::int32_t>{4, 3, 2, 1, 0}));
    // D is the only landmark off the plane of the others, so its place shows that the second fit
    // is the direct one: (0, 0, 10) goes to (12, -4, 40), while a mirrored fit would put it on the
    // other side.
    const point3 d = mtx_transform_point(model().registration, point3{0, 0, 10});
    EXPECT_NEAR(d.z, 40, 1e-4);
    EXPECT_NEAR(d.x, 12, 1e-4);
}

TEST_F(fit_model_fitting_test, squares_give_corner_points_or_three_more_a_side_with_normals_across_their_corners)
{
    load();
    add_fan_frames(1);
    for (const auto& [side, expected] : {std::pair{4.0, 4}, std::pair{20.0, 16}}) {
        // The object is emptied first, or the second square would be mapped together with the one
        // before.
        res->object->current_value()[3].clear();
        res->object->current_value()[3].add_contour(0, square(side));
        model().points_from_object(3);
        ASSERT_EQ(model().target.count, expected) << side;
        const std::vector<point3>& p = model().target.loaded_vertices;
        const std::vector<point3>& n = model().target.normals;
        // Points for each side, its corner included: 1 for the square of 4 pixels, 4 for the one
        // of 20. The corners of the larger square are then at 3, 7, 11 and 15.
        const std::size_t step = static_cast<std::size_t>(expected / 4);
        for (std::size_t k = 0; k < 4; ++k) {
            // Each corner comes after the points inserted on the side leading to it.
        const std::size_t corner = k * step + step - 1, previous = (corner + p.size() - 1) % p.size(),
                          next = (corner + 1) % p.size();
            // A corner's normal is taken across the line between its two neighbours, not from one
            // side alone. The neighbours wrap round the ends of the list, as the contour is
            // closed.
            const point3 across = point3_sub(p[next], p[previous]);
            EXPECT_NEAR(point3_dot(n[corner], across), 0, 1e-9) << side;
            EXPECT_NEAR(point3_dot(n[corner], n[corner]), 1, 1e-9) << side;
        }
    }
}

TEST_F(fit_model_fitting_test, holes_face_the_other_way_and_the_flip_turns_everything)
{
    load();
    add_fan_frames(1);
    contour_object& object = res->object->current_value()[2];
    object.add_contour(0, square(40, true, 100));
    // It covers 115 to 125 within 100 to 140. Since both squares run the same way, only the
    // nesting can make this one a hole.
    object.add_contour(0, square(10, true, 115));  // inside the first, the same way round
    model().points_from_object(2);
    // Each square starts with its first corner's normal; the outer one has 4 x 7 points.
    const point3 outer = model().target.normals[0], hole = model().target.normals[28];
    EXPECT_NEAR(point3_dot(outer, hole), -1, 1e-9);
    // The flip takes effect while points are being mapped, so the object is mapped again. `outer`
    // is a copy and keeps the normal from before.
    controls.flip = true;
    model().points_from_object(2);
    EXPECT_NEAR(point3_dot(outer, model().target.normals[0]), -1, 1e-9);
}

TEST_F(fit_model_fitting_test, an_open_contour_has_no_points_across_its_gap)
{
    load();
    add_fan_frames(1);
    contour line;
    line.points = {{100, 100}, {133, 100}, {133, 133}};  // 33 pixels: five more points a side
    line.closed = false;
    res->object->current_value()[1].add_contour(0, line);
    model().points_from_object(1);
    ASSERT_EQ(model().target.count, 3 + 5 + 5);
    // An end of an open contour has one neighbour only. The first segment runs along x, so its
    // normal lies along y; the sign depends on the facing, hence the absolute value.
    const point3& start = model().target.normals.front();
    EXPECT_NEAR(std::fabs(start.y), 1, 1e-9) << "the first segment's own normal";
    const point3& end = model().target.normals.back();
    EXPECT_NEAR(std::fabs(end.x), 1, 1e-9) << "the last segment's own normal";
    line.closed = true;
    // Adding the closed line to the open one would count both.
    res->object->current_value()[1].clear();
    res->object->current_value()[1].add_contour(0, line);
    model().points_from_object(1);
    EXPECT_EQ(model().target.count, 3 + 5 + 5 + 7) << "closed, the gap of 46.7 pixels is filled";
}

TEST_F(fit_model_fitting_test, a_target_of_one_point_has_no_grid_and_the_iterations_do_nothing)
{
    load();
    add_fan_frames(1);
    contour dot;
    dot.points = {{100, 100}};
    res->object->current_value()[1].add_contour(0, dot);
    model().points_from_object(1);
    EXPECT_EQ(model().target.count, 1);
    // A single point has no extent to divide into cells, so the cell size of 0 marks that there is
    // no grid to search.
    EXPECT_EQ(model().cell_size, 0);
    const std::vector<point3> before = model().model.vertices;
    const mtx registration = model().registration;
    run(2, 0);
    EXPECT_EQ(model().model.vertices[7].x, before[7].x);
    // Compared byte by byte: the iterations must not write the registration at all, not even with
    // a value rounded differently.
    EXPECT_EQ(std::memcmp(&registration, &model().registration, sizeof registration), 0);
    // 1e10 is the distance of a vertex without a match.
    for (const double d : model().model.closest_distance2)
        ASSERT_EQ(d, 1e10);
}

TEST_F(fit_model_fitting_test, the_search_range_unit_follows_the_grid_cell)
{
    const struct {
        double cell;
        double steps;
        // The maximum divided by the steps is about seven grid cells in each row: 70 / 10 = 7 mm
        // for cells of 1 mm, 70 / 0.1 = 700 mm for cells of 100 mm. The row with 707 reaches 7.07
        // cells in a unit ten times finer than the others use for their cell.
        int maximum;
        const char* label;
    } cases[] = {
        {1.0, 10, 70, "Search range (x0.1 mm)"},      {10.0, 1, 70, "Search range (mm)"},
        {100.0, 0.1, 70, "Search range (x10 mm)"},    {0.01, 1000, 70, "Search range (x10^-3 mm)"},
        {1e4, 1e-3, 70, "Search range (x10^3 mm)"},   {1e12, 1e-10, 707, "Search range (x10^10 mm)"},
        {0.1, 100, 70, "Search range (x0.01 mm)"},
    };
    for (const auto& c : cases) {
        const search_range_unit unit = search_range_unit_for(c.cell);
        // Compared as a ratio, because the steps run from 1e-10 to 1000 and a fixed tolerance
        // would accept a wrong value at the small end.
        EXPECT_NEAR(unit.steps_per_mm / c.steps, 1, 1e-12) << c.cell;
        EXPECT_EQ(unit.maximum, c.maximum) << c.cell;
        EXPECT_EQ(unit.label, c.label) << c.cell;
    }
    const std::vector<search_ring_offset>& rings = search_ring_table();
    ASSERT_EQ(rings.size(), 2501u);
    // The first 27 offsets are the 3 x 3 x 3 block round a cell. A point there can be as near as
    // one likes, so their gap is 0. The rest follow by growing gap, so a search may stop at the
    // first gap beyond its radius.
    EXPECT_EQ(rings[26].gap, 0);
    EXPECT_GT(rings[27].gap, 0);
    EXPECT_TRUE(std::is_sorted(rings.begin(), rings.end(),
                               [](const search_ring_offset& a, const search_ring_offset& b) { return a.gap < b.gap; }));
}

TEST_F(fit_model_fitting_test, the_grid_search_finds_what_a_full_search_finds)
{
    load();
    map_targets_from(ellipsoid.instance(0, 0, moved_instance), 12);
    ASSERT_GT(model().target.count, 500);
    EXPECT_EQ(controls.label, "Search range (x0.1 mm)");
    EXPECT_EQ(controls.search_range(), controls.maximum());
    model().registration = moved_instance;
    // A third of the range leaves some vertices without a target in reach, so that both branches
    // below can occur.
    controls.set_search_range(controls.maximum() / 3);
    model().find_closest_points();
    const double radius2 = model().search_radius2();
    const std::vector<point3>& targets = model().target.loaded_vertices;
    int matched = 0;
    for (std::size_t i = 0; i < model().model.vertices.size(); i += 7) {
        const point3 p = mtx_transform_point(model().registration, model().model.vertices[i]);
        mtx turn = model().registration;
        // A normal must be turned but not moved, so the translation is cleared; the scale of 1.3
        // then goes out with the unit length.
        turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
        const point3 nv = point3_unit(mtx_transform_point(turn, model().model.normals[i]));
        double best = 1e10;
        for (std::size_t j = 0; j < targets.size(); ++j) {
            const point3 d = point3_sub(p, targets[j]);
            // A target facing away from the vertex is no candidate, however near it is. Without
            // this condition the full search would pick points that the grid search passes over.
            if (point3_dot(d, d) < best && point3_dot(nv, model().target.normals[j]) >= 0)
                best = point3_dot(d, d);
        }
        if (best < radius2) {
            ++matched;
            EXPECT_NEAR(model().model.closest_distance2[i], best, 1e-9) << i;
        } else {
            EXPECT_FALSE(model().valid_match(static_cast<std::int32_t>(i), radius2)) << i;
        }
    }
    // Guards against a pass in which hardly any vertex had a target to compare.
    EXPECT_GT(matched, 100);
}

TEST_F(fit_model_fitting_test, the_slider_searches_again_only_when_it_grows)
{
    load();
    map_targets_from(ellipsoid.instance(0, 0, moved_instance), 6);
    controls.set_search_range(20);
    model().find_closest_points();
    const double searched = model().model.searched_radius2;
    controls.set_search_range(10);
    model().search_range_changed();
    // The closest points found for 20 also decide who matches within 10, so the results are kept
    // and only judged by a smaller radius.
    EXPECT_EQ(model().model.searched_radius2, searched) << "a smaller radius needs no search";
    controls.set_search_range(30);
    model().search_range_changed();
    EXPECT_NEAR(model().model.searched_radius2, model().search_radius2() + 1e-8, 1e-12);
}

TEST_F(fit_model_fitting_test, a_target_point_edited_in_the_review_view_is_matched_at_once)
{
    load();
    model().registration = moved_instance;
    map_targets_from(ellipsoid.instance(0, 0, moved_instance), 6);
    search_within(2);
    // New target points go to the end of the list, so the old count is the index of the point
    // added below.
    const std::int32_t before = model().target.count;
    const int range = controls.search_range();
    // A point just off the model's first vertex, facing out with it.
    const point3 vertex = mtx_transform_point(moved_instance, model().model.vertices[0]);
    mtx turn = moved_instance;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    const point3 normal = point3_unit(mtx_transform_point(turn, model().model.normals[0]));
    // 0.01 mm outside the surface along the normal, which makes the squared distance expected
    // below 1e-4. Its normal agrees with the vertex, so the facing condition holds.
    model().add_target(point3_add(vertex, point3_scale(0.01, normal)), normal);
    // Unlike mapping from an object, this leaves the slider alone, and it searches at once: no
    // find_closest_points() is needed before the checks.
    model().target_points_changed(0);
    EXPECT_EQ(model().target.count, before + 1);
    EXPECT_EQ(controls.search_range(), range) << "the range stays as the user left it";
    EXPECT_GT(model().model.searched_radius2, 0);
    EXPECT_EQ(model().model.closest_index[0], before);
    EXPECT_NEAR(model().model.closest_distance2[0], 1e-4, 1e-9);
}

TEST_F(fit_model_fitting_test, rigid_runs_bring_the_model_onto_an_instance_whose_landmarks_were_placed_a_millimetre_off)
{
    load();
    const std::vector<point3> instance = ellipsoid.instance(0, 0, moved_instance);
    place_landmarks(instance, {0.6, -0.5, 0.6});
    model().register_landmarks();
    model().register_landmarks();
    map_targets_from(instance);
    search_within(5);
    run(10, 0);
    EXPECT_LT(rms_distance(placed_vertices(), instance), 0.2);
    EXPECT_NEAR(scale_of(model().registration) / 1.3, 1, 0.005);
    EXPECT_FALSE(model().reflected);
}

TEST_F(fit_model_fitting_test, shape_mode_runs_recover_the_mode_weights)
{
    load();
    const std::vector<point3> instance = ellipsoid.instance(2, -1, place_in_fan(0, 0, 0, 1));
    // The placement is exact from the start, so only the shape differs from the instance and any
    // gain has to come from the mode weights.
    model().registration = place_in_fan(0, 0, 0, 1);
    model().rebuild_surface();
    map_targets_from(instance);
    search_within(6);
    run(3, 2);
    // Weights after three iterations, kept to show that the later run goes on from them.
    const std::array<double, 2> first = ellipsoid.weights_of(model().model.vertices);
    run(4, 2);
    EXPECT_LT(rms_distance(placed_vertices(), instance), 0.2);
    const std::array<double, 2> weights = ellipsoid.weights_of(model().model.vertices);
    EXPECT_NEAR(weights[0] / 2, 1, 0.05);
    // Dividing by the true weight checks size and sign together: -0.97 passes, 0.97 does not.
    EXPECT_NEAR(weights[1] / -1, 1, 0.05);
    EXPECT_LE(std::fabs(weights[0] - 2), std::fabs(first[0] - 2) + 1e-3) << "the second run continues from the first";
}

TEST_F(fit_model_fitting_test, lad_runs_approach_a_locally_dented_instance_and_rigid_runs_start_again_from_the_loaded_shape)
{
    load(false);
    const mtx place = place_in_fan(0, 0, 0, 1);
    std::vector<point3> instance = ellipsoid.instance(0, 0, place);
    const point3 dent = mtx_transform_point(place, {0, 0, 12});
    for (point3& p : instance) {
        const point3 d = point3_sub(p, dent);
        const double r2 = point3_dot(d, d);
        // The dent fades with distance from the top: 4 mm at its centre, about 2.4 mm at 8 mm and
        // 0.5 mm at 16 mm. Position d is taken before the point is moved.
        p.z -= 4 * std::exp(-r2 / (2 * 8 * 8));  // a 4 mm dent at the top
    }
    model().registration = place;
    model().rebuild_surface();
    map_targets_from(instance);
    search_within(6);
    const double before = rms_distance(placed_vertices(), instance);
    run(3, 2, true, 2);
    const double after = rms_distance(placed_vertices(), instance);
    EXPECT_LT(after, 0.8 * before);
    // The LAD steps have moved the vertices freely, so the shape is no longer one that mode
    // weights describe.
    EXPECT_FALSE(model().shape_from_modes);
    run(1, 0);
    EXPECT_TRUE(model().shape_from_modes) << "a rigid run starts from the loaded shape";
}

TEST_F(fit_model_fitting_test, mapped_contours_follow_the_fitted_surface_over_the_chosen_frames)
{
    load();
    const std::vector<point3> instance = ellipsoid.instance(0, 0, moved_instance);
    model().registration = moved_instance;
    model().rebuild_surface();
    add_fan_frames(20);
    contour_object& object = res->object->current_value()[4];
    for (int f = 0; f < 20; ++f)
        object.add_contour(f, square(5));
    // The Low and High choices, and the counting in steps, start from this frame.
    res->buf_current_frame->write(10);
    controls.accuracy = 0;
    model().contours_to_object(4);
    ASSERT_EQ(object.frames.size(), 20u);
    // Each cut lies on the instance's cut of the same frame.
    const std::unique_ptr<surface_interp> truth = surface_of(instance);
    for (const frame_contours& entry : object.frames) {
        const std::unique_ptr<frame_contours> expected = truth->plane_contour(entry.frame, 0, false, 0, 0.0);
        ASSERT_EQ(entry.contours.size(), expected->contours.size()) << entry.frame;
        const contour& got = entry.contours[0];
        const contour& want = expected->contours[0];
        // Both cuts come from meshes with the same triangles in the same place, so their points
        // can be compared pair by pair. The factor pixel_cm x 10 turns pixels into millimetres.
        ASSERT_EQ(got.points.size(), want.points.size());
        for (std::size_t k = 0; k < got.points.size(); ++k)
            ASSERT_LT(std::hypot(got.points[k].x - want.points[k].x, got.points[k].y - want.points[k].y) * pixel_cm * 10,
                      0.2);
    }
    const struct {
        const char* what;
        int choice;
        // Steps count from the current frame in both directions: every 3 from frame 10 gives 1, 4,
        // 7 below it and 13, 16, 19 above. Frames in the range but between the steps lose their
        // square and get no cut, so 11 and 12 are in neither list for High.
        int every;
        std::vector<int> cut;     // frames with the model's cut
        std::vector<int> kept;    // frames keeping their square
    } cases[] = {
        {"Low: frames after the current one keep theirs", 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"High, every 3", 2, 3, {10, 13, 16, 19}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"All, every 3", 0, 3, {1, 4, 7, 10, 13, 16, 19}, {}},
    };
    for (const auto& c : cases) {
        object.clear();
        for (int f = 0; f < 20; ++f)
            object.add_contour(f, square(5));
        controls.frames = c.choice;
        controls.every_frames = c.every;
        model().contours_to_object(4);
        std::vector<int> cut, kept;
        // An untouched square is known by its four points and its first corner at x = 100;
        // anything else counts as a cut by the model.
        for (const frame_contours& entry : object.frames)
            (entry.contours[0].points.size() == 4 && entry.contours[0].points[0].x == 100 ? kept : cut).push_back(entry.frame);
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST_F(fit_model_fitting_test, more_modes_than_the_model_has_fit_rigidly)
{
    load(false);
    const std::vector<point3> instance = ellipsoid.instance(0, 0, moved_instance);
    model().registration = place_in_fan(15, -5, 10, 1.25);
    map_targets_from(instance, 12);
    search_within(6);
    model().lad_radius_hint = -1;  // a model file's hint may make the LAD radius negative
    const double before = rms_distance(placed_vertices(), instance);
    // Five modes are asked for and the model has none, and the LAD radius works out as 5 / 5 x -1
    // = -1. Neither may stop the fit, which goes on as a rigid one.
    run(8, 5, true, 5);
    EXPECT_EQ(model().usable_modes(), 0);
    EXPECT_LT(rms_distance(placed_vertices(), instance), 0.8 * before);
    EXPECT_GT(mtx_det3(model().registration), 0);
}

TEST_F(fit_model_fitting_test, a_rigid_iteration_from_a_flat_registration_changes_nothing_and_warns)
{
    load();
    map_targets_from(ellipsoid.instance(0, 0, moved_instance), 6);
    for (const double bad : {0.0, std::nan("")}) {
        // Set afresh for each value, so the second case does not start from the damaged matrix of
        // the first.
        model().registration = moved_instance;
        // A zero row makes the determinant 0, so the matrix cannot be inverted; a row of NaN is no
        // better.
        for (int c = 0; c < 3; ++c)
            model().registration.m[1][c] = bad;
        const mtx before = model().registration;
        captured_log log;
        run(1, 0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "fit it to the landmarks first")) << bad;
        // A byte comparison is needed here, because NaN never equals itself and == would report a
        // change where there is none.
        EXPECT_EQ(std::memcmp(&before, &model().registration, sizeof before), 0) << bad;
    }
}
