// The centre and corner views' marks on the plane: surface cuts from the surfaces' double,
// curves near the plane, landmarks placed, snapped, dragged and erased with the mouse, label
// clamping, the panorama's frame outline and the order of the locked zoom copies.
#include "reslice_screen_test.h"

#include "resources/base_functor.h"
#include "segmentation/curve_set.h"
#include "surfaces/surface_cut.h"
#include "views/review_page_values.h"

#include <string>

namespace {

// Counts the passes in which a flag was raised.
class raised_counter final : public base_functor {
public:
    // The counter stays registered for its whole life and its destructor goes back to the
    // resource, so the watched resource must outlive it.
    explicit raised_counter(base_res_t* watched) : resource(watched) { resource->add_proc(this); }
    ~raised_counter() { resource->remove_proc(this); }
    // Every call adds one without asking what changed, so a test that reuses a counter across
    // cases has to set it back to zero itself.
    void operator()() override { ++count; }
    int count = 0;

private:
    base_res_t* resource;
};

// Notes the order in which the watched resources' change procedures ran.
class change_order final : public base_functor {
public:
    // The two lists run in parallel: labels[i] is read for resources[i], so there must be at least
    // as many names as resources.
    change_order(std::vector<base_res_t*> watched, std::vector<std::string> names)
        : resources(std::move(watched)), labels(std::move(names))
    {
        // One object serves every resource and a call does not say which one caused it, so
        // operator() has to ask each in turn.
        for (base_res_t* r : resources)
            r->add_proc(this);
    }
    ~change_order()
    {
        for (base_res_t* r : resources)
            r->remove_proc(this);
    }
    void operator()() override
    {
        // Resources found changed in one call are noted in list order, and one still flagged in a
        // later call is noted again. An exact match of three names therefore also shows that each
        // was seen changed just once.
        for (std::size_t i = 0; i < resources.size(); ++i)
            if (resources[i]->has_changed())
                order.push_back(labels[i]);
    }
    std::vector<std::string> order;

private:
    std::vector<base_res_t*> resources;
    std::vector<std::string> labels;
};

// Whether a pixel within `radius` of (x, y) is within 3 levels of the colour.
bool colour_within(const read_back& got, int x, int y, const rgb& colour, int radius = 2)
{
    // The search covers a square of 2 * radius + 1 pixels a side: 25 pixels for the default radius
    // of 2, a single one for radius 0.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // Pixels off the window are skipped, so a point at the edge is judged by its
            // neighbours inside, and one far outside gives false rather than a read out of bounds.
            if (x + dx < 0 || y + dy < 0 || x + dx >= got.width || y + dy >= got.height)
                continue;
            const rgb c = got.at(x + dx, y + dy);
            if (std::abs(c.red - colour.red) <= 3 && std::abs(c.green - colour.green) <= 3 &&
                std::abs(c.blue - colour.blue) <= 3)
                return true;
        }
    return false;
}

// Shared fixture for both views. Tests speak in image pixels, which the helpers turn into window
// positions at zoom 2, while landmarks are stored in centimetres at 0.01 cm a pixel: press(20, 10)
// lands at {0.20, 0.10, 0.0}. The base class depends on the template parameter, so its members
// need this-> or base:: here.
template <typename canvas_type>
class reslice_marks_test : public reslice_screen_test<canvas_type> {
protected:
    using base = reslice_screen_test<canvas_type>;

    // Entry `e` shown at zoom 2 with the marks on and the tool chosen, drawn once so the view
    // knows its origin.
    void show_entry(int e, const char* name, tool_selection_t tool = tool_drag)
    {
        this->place(e, 0);
        res->see_mark->write(1);
        // Snapping starts off so that a press lands exactly where it is aimed; the snapping test
        // turns it on later.
        res->snap_landmarks->write(false);
        res->tool->write(tool);
        this->show(name);
        base::redisplay(e == 1 ? res->redisplay_reslice1 : res->redisplay_reslice0);
        // A failed ASSERT leaves this helper but not the calling test, which would carry on with a
        // view that shows no image.
        ASSERT_TRUE(this->canvas->image_shown());
        this->draw();
    }

    // This is the list the resource holds, not a copy, so tests can add, erase or clear entries
    // without writing the resource.
    landmarks& marks() { return *res->landmarks->read(); }

    // Events at image point (x, y) of the unscrolled view at zoom 2.
    void press(double x, double y, wxEventType type = wxEVT_LEFT_DOWN)
    {
        // Image point (20, 10) becomes mouse position (40, 20), counted from the top of the
        // window; fractions are cut off.
        wxMouseEvent event = mouse(type, static_cast<int>(2 * x), static_cast<int>(2 * y));
        this->canvas->OnMouse(event);
    }
    void drag_to(double x, double y)
    {
        wxMouseEvent event = mouse(wxEVT_MOTION, static_cast<int>(2 * x), static_cast<int>(2 * y), true);
        this->canvas->OnMouse(event);
    }
    void release(double x, double y) { press(x, y, wxEVT_LEFT_UP); }

    int window_x(double x) const { return static_cast<int>(2 * x); }
    // Rows of the read-back picture count from the bottom while mouse rows count from the top,
    // hence the flip: image row 10 is client_height - 21.
    int window_y(double y) const { return this->canvas->frame().client_height - 1 - static_cast<int>(2 * y); }
};

using centre_marks_test = reslice_marks_test<centre_canvas>;
using corner_marks_test = reslice_marks_test<corner_canvas>;

// --- Surface cuts ---------------------------------------------------------------------------

constexpr int fitted_model = 200;

surface_interp* stand_in_surface(int object)
{
    // The object number is coded into a made-up address, so object 3 becomes 0x1030 and object 0
    // is still not null. No surface lies behind it: the pointer may be compared and passed on but
    // must not be dereferenced.
    return reinterpret_cast<surface_interp*>(static_cast<std::uintptr_t>(0x1000 + 0x10 * object));
}

int object_of(surface_interp* surface)
{
    // Undoes stand_in_surface, (0x1030 - 0x1000) / 0x10 = 3, and has no meaning for a real
    // surface's pointer.
    return static_cast<int>((reinterpret_cast<std::uintptr_t>(surface) - 0x1000) / 0x10);
}

// Replaces the shared surface services for the length of a test and records what the view asks of
// them. The services are a single installed set, so two of these must not be alive together: the
// first to go would clear the other's functions.
class surface_cut_double {
public:
    surface_cut_double()
    {
        surface_cut_services& services = installed_surface_cut_services();
        // The function captures this, so it may stay installed only while the double lives; the
        // destructor takes it out again.
        services.reslice_plane_contour = [this](surface_interp* surface, int entry, double plane_constant,
                                                double tolerance) {
            cut_objects.push_back(object_of(surface));
            entries.push_back(entry);
            constants.push_back(plane_constant);
            tolerances.push_back(tolerance);
            auto cut = std::make_unique<frame_contours>();
            // Two objects get an outline and the rest an empty cut, which is still a valid
            // pointer. Tests can so tell an object that was cut to nothing from one that was not
            // cut.
            if (object_of(surface) == 3 || object_of(surface) == fitted_model) {
                contour square;
                square.points = {{10, 10}, {50, 10}, {50, 30}, {10, 30}};
                square.closed = true;
                cut->contours.push_back(square);
            }
            return cut;
        };
        // Every surface reports the same point, image pixel (30, 20), well inside the square so
        // that its mark cannot be mistaken for the outline.
        services.centre_of_gravity = [](surface_interp*) { return std::optional<point3>(point3{0.30, 0.20, 0.001}); };
        // Thirteen surfaces are filled, 0 to 11 and the fitted model, and these are the ones the
        // tests expect to be cut.
        for (int i = 0; i < surface_resource_count; ++i)
            if (i < 12 || i == fitted_model)
                res->surface(i)->write(stand_in_surface(i));
        base_res_t::make_pending_writes_happen();
    }
    ~surface_cut_double()
    {
        // The made-up pointers must leave the resources before the double goes, or a later test
        // could hand them to code that follows them.
        for (int i = 0; i < surface_resource_count; ++i)
            res->surface(i)->write(nullptr);
        // The flush comes before the services are reset, so a procedure it sets off still finds
        // the double in place.
        base_res_t::make_pending_writes_happen();
        installed_surface_cut_services() = {};
    }
    void forget()
    {
        // All four lists are cleared together to keep them in step: index i describes the same
        // call in each.
        cut_objects.clear();
        entries.clear();
        constants.clear();
        tolerances.clear();
    }

    std::vector<int> cut_objects, entries;
    std::vector<double> constants, tolerances;
};

TEST_F(centre_marks_test, surface_cuts_follow_the_objects_shown_and_draw_in_the_objects_colour)
{
    surface_cut_double surfaces;
    entries()[0].plane_constant = -0.25;
    res->object->read()[3].colour = object_colour{0, 255, 0, 255};
    res->object->read()[fitted_model].colour = object_colour{255, 0, 255, 255};
    res->see_draw->write(1);
    res->see_ssm->write(1);
    res->display_cog->write(false);
    show_entry(0, "centre_canvas");

    struct shown_case {
        long see_draw, see_ssm;
        std::vector<int> cut;
    };
    // The comparison covers order as well as membership: objects in rising number, then the fitted
    // model.
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, fitted_model};
    for (const shown_case& c : {shown_case{1, 1, all}, shown_case{0, 1, {fitted_model}},
                                shown_case{1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}}) {
        res->see_draw->write(c.see_draw);
        res->see_ssm->write(c.see_ssm);
        base_res_t::make_pending_writes_happen();
        // Forgetting comes after the flush and just before the draw, so the lists hold the cuts of
        // this one draw.
        surfaces.forget();
        draw();
        EXPECT_EQ(surfaces.cut_objects, c.cut) << c.see_draw << " " << c.see_ssm;
    }
    // The lists still hold the loop's last case, objects without the model, so the front entry is
    // object 0's cut.
    EXPECT_EQ(surfaces.entries.front(), 0);
    EXPECT_DOUBLE_EQ(surfaces.constants.front(), -0.25);
    EXPECT_DOUBLE_EQ(surfaces.tolerances.front(), 0.1);

    // Object 3's square, dotted along its lower edge (image row 30) in green.
    res->see_ssm->write(0);
    base_res_t::make_pending_writes_happen();
    read_back got = draw();
    int lit = 0;
    // Columns 30 to 89 are tried, 60 in all. The line is dotted, so the test asks for more than 10
    // lit columns and not for an unbroken run.
    for (int x = window_x(15); x < window_x(45); ++x)
        lit += colour_within(got, x, window_y(30), rgb{0, 255, 0}, 1);
    EXPECT_GT(lit, 10);
    EXPECT_EQ(at_image(got, 30, 20), colour_of(10)) << "nothing inside the cut";
    ASSERT_NE(canvas->last_surface_cut(3), nullptr) << "the centre view keeps the last cut";
    // Object 4 was cut as well, but the double gave it no contour.
    EXPECT_EQ(canvas->last_surface_cut(4), nullptr) << "an empty cut is not kept";

    // A hidden object is not cut and its kept cut goes.
    res->object->read()[3].opacity = 0.0;
    // Opacity is edited in place with no write to flush, so the draw itself has to take up the new
    // value.
    surfaces.forget();
    got = draw();
    EXPECT_EQ(std::count(surfaces.cut_objects.begin(), surfaces.cut_objects.end(), 3), 0);
    EXPECT_EQ(canvas->last_surface_cut(3), nullptr);
    EXPECT_FALSE(colour_within(got, window_x(30), window_y(30), rgb{0, 255, 0}));

    // The centre of gravity, 0.001 cm from the plane, is marked by a cross in the colour.
    res->object->read()[3].opacity = 1.0;
    res->display_cog->write(true);
    base_res_t::make_pending_writes_happen();
    got = draw();
    // Radius 0 tests one pixel on the cross's arm, two columns right of its centre. The nearest
    // edge of the square is 20 window rows away, so the outline cannot supply the colour.
    EXPECT_TRUE(colour_within(got, window_x(30) + 2, window_y(20), rgb{0, 255, 0}, 0));
    // The cut dropped while the object was hidden is made and kept afresh once it is opaque again.
    ASSERT_NE(canvas->last_surface_cut(3), nullptr);

    // With neither objects nor the model shown no cut is kept.
    res->see_draw->write(0);
    // The model was already switched off above, so this leaves both settings at 0.
    base_res_t::make_pending_writes_happen();
    draw();
    EXPECT_EQ(canvas->last_surface_cut(3), nullptr);
}

TEST_F(corner_marks_test, the_corner_cuts_its_own_entry_and_keeps_no_cut)
{
    surface_cut_double surfaces;
    res->see_draw->write(1);
    show_entry(1, "corner_canvas");
    // show_entry has drawn once already; its cuts are discarded so that the entry checked belongs
    // to the next draw.
    surfaces.forget();
    draw();
    ASSERT_FALSE(surfaces.entries.empty());
    EXPECT_EQ(surfaces.entries.front(), 1);
    // The double does give object 3 an outline, so null here means that this view keeps none, not
    // that the cut was empty.
    EXPECT_EQ(canvas->last_surface_cut(3), nullptr);
}

// --- Curves ---------------------------------------------------------------------------------

surface_curve curve_through(std::initializer_list<std::array<double, 3>> points, bool closed = false)
{
    // Points are in centimetres, the third being the depth when the plane is z = 0. The curve
    // belongs to object 2, whose colour the curve test sets.
    surface_curve curve;
    curve.object = 2;
    curve.name = "Curve";
    curve.closed = closed;
    for (const auto& p : points)
        curve.vertices.push_back(curve_vertex{p});
    return curve;
}

// Expected shade of a curve whose object is pure blue, {0, 0, 255}: red and green are raised to
// two thirds of 255.
constexpr rgb pale_blue{170, 170, 255};

TEST_F(centre_marks_test, a_curve_crossing_the_plane_shows_its_clipped_middle_and_crossing_point)
{
    res->object->read()[2].colour = object_colour{0, 0, 255, 255};
    // From 8 pixel widths behind the plane to 8 in front, along image row 20.
    res->curve->read()->curves = {curve_through({{0.10, 0.20, -0.08}, {0.50, 0.20, 0.08}})};
    show_entry(0, "centre_canvas");
    read_back got = draw();
    // Depth runs from -0.08 to 0.08 while x runs from pixel 10 to 50, so the limit of 5 widths,
    // 0.05 cm, is met at pixels 17.5 and 42.5. Pixel 25 lies 2 widths behind the plane and must
    // show.
    EXPECT_TRUE(colour_within(got, window_x(25), window_y(20), pale_blue, 1)) << "the middle part";
    // The ribbon is as wide as the depth: five widths (ten window rows) at the clipped ends,
    // closing to nothing where the step crosses the plane.
    int wide = 0, at_crossing = 0;
    // Just inside the clipped end, pixels 18 to 21 are 4.8 to 3.6 widths deep. The ribbon should
    // reach about 9 to 7 rows from its middle there, within the rows tried.
    for (int x = window_x(18); x <= window_x(21); ++x)
        for (int dy = 6; dy <= 11; ++dy)
            wide += colour_within(got, x, window_y(20) + dy, pale_blue, 0);
    // Here the depth is almost nil. Rows start 4 away from the middle to leave room for the line
    // and the crossing point themselves.
    for (int x = window_x(30) - 1; x <= window_x(30) + 1; ++x)
        for (int dy = 4; dy <= 11; ++dy)
            at_crossing += colour_within(got, x, window_y(20) + dy, pale_blue, 0) +
                           colour_within(got, x, window_y(20) - dy, pale_blue, 0);
    EXPECT_GT(wide, 0);
    EXPECT_EQ(at_crossing, 0);
    // Pixels 12 and 48 are 7.2 widths from the plane, one behind it and one in front.
    EXPECT_FALSE(colour_within(got, window_x(12), window_y(20), pale_blue, 1)) << "clipped beyond 5 widths";
    EXPECT_FALSE(colour_within(got, window_x(48), window_y(20), pale_blue, 1)) << "clipped beyond 5 widths";

    // A step wholly between 5 and 10 widths in front draws nothing.
    res->curve->read()->curves = {curve_through({{0.10, 0.20, 0.06}, {0.50, 0.20, 0.09}})};
    got = draw();
    for (const double x : {12.0, 25.0, 30.0, 48.0})
        EXPECT_FALSE(colour_within(got, window_x(x), window_y(20), pale_blue, 2)) << x;

    // An open curve's first step is its first vertex with itself: a circle of 3 widths round it.
    res->curve->read()->curves = {curve_through({{0.30, 0.20, 0.03}, {0.30, 0.20, 0.2}})};
    got = draw();
    // Three widths are 6 window pixels at zoom 2, so the circle falls between the radii 5 and 7.5.
    EXPECT_GT(pixels_on_ring(got, window_x(30), window_y(20), 5.0, 7.5, pale_blue), 4);

    res->see_mark->write(0);
    base_res_t::make_pending_writes_happen();
    EXPECT_FALSE(colour_within(draw(), window_x(30), window_y(20), pale_blue, 3));
}

// --- Landmarks with the mouse ---------------------------------------------------------------

TEST_F(centre_marks_test, a_mark_press_places_a_landmark_snapped_onto_the_nearest_frame_line)
{
    // The current frame starts at 2 so that a jump to the snapped frame, 7, can be told from no
    // change.
    res->buf_frames->write(20);
    res->buf_current_frame->write(2);
    show_entry(0, "centre_canvas", tool_mark);
    // Created after the view is shown, so flags raised during set-up are not counted.
    raised_counter landmark_flag(res->landmark);

    press(20, 10);
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(marks().entries[0].position, (landmarks::point{0.20, 0.10, 0.0}));
    EXPECT_EQ(marks().entries[0].name, "Landmark 1");
    EXPECT_EQ(res->buf_current_frame->read(), 2) << "no snapping asked";
    EXPECT_EQ(landmark_flag.count, 1);

    res->snap_landmarks->write(true);
    base_res_t::make_pending_writes_happen();
    // The engine double will answer that the nearest frame line is at column 40 and belongs to
    // frame 7. A press at (44, 30) should then keep its row and take column 40, giving {0.40,
    // 0.30, 0.0}.
    engines.snap_frame = 7;
    engines.snap_x = 40;
    press(44, 30);
    ASSERT_EQ(marks().entries.size(), 2u);
    EXPECT_EQ(marks().entries[1].position, (landmarks::point{0.40, 0.30, 0.0}));
    EXPECT_EQ(res->buf_current_frame->read(), 7);
    EXPECT_EQ(landmark_flag.count, 2);
    EXPECT_EQ(at_image(draw(), 40, 30), cyan);
}

TEST_F(centre_marks_test, on_the_spine_page_a_picked_vertebra_part_gets_its_spine_landmark)
{
    show_entry(0, "centre_canvas", tool_mark);
    // The page is written after show_entry has drawn, so it needs its own flush before the press.
    res->current_task_page->write(13);
    base_res_t::make_pending_writes_happen();
    page_values.spine_pick_part = 1;
    page_values.spine_pick_vertebra = 3;
    press(20, 10);
    press(30, 10);  // the same part and vertebra again: moved, not added
    // The pick is cleared before the first ASSERT, which could otherwise end the test with it
    // still set. It also prepares the last press, made with no part picked.
    page_values.spine_pick_part = page_values.spine_pick_vertebra = -1;
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(marks().entries[0].type, landmark_spine);
    EXPECT_EQ(marks().entries[0].spine_part, 1);
    EXPECT_EQ(marks().entries[0].vertebra, 3);
    // The single entry carries the second press's position, which shows that it was moved and not
    // merely left alone.
    EXPECT_EQ(marks().entries[0].position, (landmarks::point{0.30, 0.10, 0.0}));
    press(40, 10);  // no part picked: a data landmark
    ASSERT_EQ(marks().entries.size(), 2u);
    EXPECT_EQ(marks().entries[1].type, landmark_3d);
}

TEST_F(centre_marks_test, a_landmark_exactly_the_slab_half_width_away_is_not_picked)
{
    show_entry(0, "centre_canvas", tool_mark);
    // No thickness: the slab is half a pixel, 0.005 cm, either side.
    struct pick_case {
        double distance;
        bool picked;
    };
    // The limit itself is outside on both sides of the plane, and 0.0049 cm is just inside.
    for (const pick_case& c : {pick_case{0.005, false}, pick_case{-0.005, false}, pick_case{0.0049, true}}) {
        marks().entries.clear();
        marks().add({0.20, 0.10, c.distance}, "Near", landmark_3d);
        // The press is one image pixel beside the landmark, near enough in the plane that depth
        // alone decides the case.
        press(21, 10);
        EXPECT_EQ(canvas->dragging_landmark(), c.picked) << c.distance;
        // A miss with the mark tool places a new landmark, making two; a hit starts a drag and
        // leaves one.
        EXPECT_EQ(marks().entries.size(), c.picked ? 1u : 2u) << c.distance;
        // Ends a drag the press may have begun, before the next case clears the list under it.
        release(21, 10);
    }
}

TEST_F(centre_marks_test, a_dragged_landmark_follows_the_pointer_and_the_release_moves_it)
{
    show_entry(0, "centre_canvas", tool_mark);
    raised_counter landmark_flag(res->landmark);
    raised_counter fiducial_flag(res->fiducial);
    struct drag_case {
        std::int32_t type;
        int landmark_raised, fiducial_raised;
    };
    // A fiducial raises its own flag and must leave the landmark flag alone, and the reverse holds
    // for a data landmark.
    for (const drag_case& c : {drag_case{landmark_3d, 1, 0}, drag_case{landmark_fiducial, 0, 1}}) {
        marks().entries.clear();
        marks().add({0.20, 0.10, 0.0}, "Dragged", c.type);
        // Both counters live through the loop, so they restart here to hold one case's press, drag
        // and release.
        landmark_flag.count = fiducial_flag.count = 0;
        press(20, 10);
        drag_to(40, 30);
        ASSERT_TRUE(canvas->dragging_landmark());
        const read_back got = draw();
        EXPECT_EQ(at_image(got, 40, 30), cyan) << "drawn at the drag position";
        EXPECT_NE(at_image(got, 20, 10), cyan) << "not at its stored position";
        // During the drag the pointer's position is used for drawing alone; the list changes at
        // the release, so an abandoned drag has nothing to undo.
        EXPECT_EQ(marks().entries[0].position, (landmarks::point{0.20, 0.10, 0.0})) << "stored only at the end";
        release(40, 30);
        EXPECT_FALSE(canvas->dragging_landmark());
        EXPECT_EQ(marks().entries[0].position, (landmarks::point{0.40, 0.30, 0.0}));
        EXPECT_EQ(landmark_flag.count, c.landmark_raised) << c.type;
        EXPECT_EQ(fiducial_flag.count, c.fiducial_raised) << c.type;
    }
}

TEST_F(centre_marks_test, a_drag_whose_landmark_leaves_the_list_ends_without_moving_another)
{
    show_entry(0, "centre_canvas", tool_mark);
    struct change_case {
        const char* what;
        void (*change)(landmarks&);
    };
    // The drag starts on "Second", index 1. Erasing the first entry moves it to 0, inserting one
    // moves it to 2 and clearing removes it, so a remembered index 1 would run past the end or
    // name "First" instead.
    for (const change_case& c :
         {change_case{"an earlier one erased", [](landmarks& l) { l.entries.erase(l.entries.begin()); }},
          change_case{"one inserted before it",
                      [](landmarks& l) { l.entries.insert(l.entries.begin(), landmark{{0.5, 0.4, 0.0}, "New"}); }},
          change_case{"the list emptied", [](landmarks& l) { l.entries.clear(); }}}) {
        marks().entries.clear();
        marks().add({0.10, 0.10, 0.0}, "First", landmark_3d);
        marks().add({0.20, 0.10, 0.0}, "Second", landmark_3d);
        press(20, 10);
        ASSERT_TRUE(canvas->dragging_landmark()) << c.what;
        c.change(marks());
        // The copy is taken after the change, so whatever the drag or release then does to a
        // position shows up in the comparison.
        const std::vector<landmark> changed = marks().entries;
        // Drawing while the drag is still pending covers the draw's own use of the dragged
        // landmark after the list has changed.
        draw();
        drag_to(40, 30);
        // The drag has to be over by the motion event, leaving the release nothing to move.
        EXPECT_FALSE(canvas->dragging_landmark()) << c.what;
        release(40, 30);
        ASSERT_EQ(marks().entries.size(), changed.size()) << c.what;
        for (std::size_t i = 0; i < changed.size(); ++i)
            EXPECT_EQ(marks().entries[i].position, changed[i].position) << c.what << " " << i;
    }
}

TEST_F(centre_marks_test, erase_removes_the_picked_landmark_and_raises_its_flag)
{
    show_entry(0, "centre_canvas", tool_erase);
    raised_counter landmark_flag(res->landmark);
    raised_counter fiducial_flag(res->fiducial);
    marks().add({0.20, 0.10, 0.0}, "Data", landmark_3d);
    marks().add({0.40, 0.10, 0.0}, "Fiducial", landmark_fiducial);
    marks().add({0.30, 0.30, 0.0}, "Kept", landmark_3d);

    // A press on empty ground must neither remove the nearest landmark nor, as the mark tool
    // would, add one.
    press(10, 40);  // nothing there
    EXPECT_EQ(marks().entries.size(), 3u);
    // The fiducial sits in the middle of the list, so erasing the wrong index would show in the
    // flags or in the name left at the end.
    press(40, 10);
    ASSERT_EQ(marks().entries.size(), 2u);
    EXPECT_EQ(fiducial_flag.count, 1);
    EXPECT_EQ(landmark_flag.count, 0);
    press(20, 10);
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(marks().entries[0].name, "Kept");
    EXPECT_EQ(landmark_flag.count, 1);
}

TEST_F(centre_marks_test, mark_and_erase_need_the_marks_shown_and_a_reslice_rather_than_the_panorama)
{
    show_entry(0, "centre_canvas");
    marks().add({0.20, 0.10, 0.0}, "Data", landmark_3d);
    for (const tool_selection_t tool : {tool_mark, tool_erase}) {
        res->tool->write(tool);
        res->see_mark->write(0);
        base_res_t::make_pending_writes_happen();
        // The two presses cover both tools: on empty ground the mark tool would add an entry, and
        // on the landmark the erase tool would remove it. Either would change the size from 1.
        press(30, 30);
        press(20, 10);
        EXPECT_EQ(marks().entries.size(), 1u) << tool;
    }
    res->see_mark->write(1);
    engines.panorama = engines.panoramic = true;
    redisplay(res->redisplay_panorama);
    ASSERT_TRUE(canvas->panorama_shown());
    // The marks are shown again by now, so the panorama is the one thing left to stop this press.
    res->tool->write(tool_mark);
    base_res_t::make_pending_writes_happen();
    press(30, 30);
    EXPECT_EQ(marks().entries.size(), 1u);
}

TEST_F(corner_marks_test, the_corner_places_landmarks_on_entry_1)
{
    show_entry(1, "corner_canvas", tool_mark);
    press(20, 10);
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(at_image(draw(), 20, 10), cyan);
}

// --- Labels, the panorama's outline, the locked zoom ------------------------------------------

// Cyan pixels in the window's last four columns near row y.
int cyan_at_right_edge(const read_back& got, int y)
{
    int count = 0;
    // Rows within 20 of y are counted, held inside the window so that a label near the top or
    // bottom causes no read outside the picture.
    for (int row = std::max(0, y - 20); row < std::min(got.height, y + 20); ++row)
        for (int x = got.width - 4; x < got.width; ++x)
            count += got.at(x, row) == cyan;
    return count;
}

TEST_F(corner_marks_test, a_label_past_the_right_edge_starts_inside_the_window)
{
    show_entry(1, "corner_canvas");
    // The landmark lies beyond the window's right edge; its label is pulled inside.
    marks().add({1.70, 0.30, 0.0}, "HHHH", landmark_3d);
    // Pixel 170 is window column 340 at zoom 2, beyond the edge, so cyan in the last columns comes
    // from the label and not from the landmark's own mark.
    EXPECT_GT(cyan_at_right_edge(draw(), window_y(30)), 0);
}

TEST_F(centre_marks_test, a_label_past_the_right_edge_is_not_drawn_here)
{
    show_entry(0, "centre_canvas");
    marks().add({1.70, 0.30, 0.0}, "HHHH", landmark_3d);
    // The same landmark in the centre view: its label is not pulled inside, so the edge columns
    // stay free of cyan.
    EXPECT_EQ(cyan_at_right_edge(draw(), window_y(30)), 0);
}

TEST_F(centre_marks_test, the_panoramas_frame_outline_is_red_without_the_frame_setting_but_not_while_live)
{
    engines.panorama = true;
    engines.has_frame_corners = true;
    // Corners are in image pixels, not centimetres. The upper edge runs from (20, 10) to (40, 10),
    // and its middle, (30, 10), is the point checked.
    engines.frame_corners = {point3{20, 10, 0}, point3{40, 10, 0}, point3{40, 30, 0}, point3{20, 30, 0}};
    show("centre_canvas");
    redisplay(res->redisplay_panorama);
    ASSERT_TRUE(canvas->panorama_shown());
    res->display_frame->write(false);
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(near(draw(), window_x(30), window_y(10), red));
    // The frame setting is still off here, so the live switch alone makes the outline go.
    res->toggle_live->write(true);
    base_res_t::make_pending_writes_happen();
    EXPECT_FALSE(near(draw(), window_x(30), window_y(10), red));
}

TEST_F(corner_marks_test, a_locked_wheel_notch_copies_to_the_centre_review_and_outline_in_that_order)
{
    show_entry(1, "corner_canvas");
    // The watcher is set up after the view is shown, so zoom writes made while showing are not
    // noted.
    change_order order({res->centre_zoom, res->review_zoom, res->outline_zoom}, {"centre", "review", "outline"});
    wxMouseEvent notch = wheel(120, 120);
    canvas->OnMouse(notch);
    EXPECT_EQ(order.order, (std::vector<std::string>{"centre", "review", "outline"}));
}

TEST_F(centre_marks_test, the_drag_zoom_copies_to_the_corner_outline_and_review_zooms)
{
    show_entry(0, "centre_canvas", tool_drag_zoom);
    change_order order({res->corner_zoom, res->outline_zoom, res->review_zoom}, {"corner", "outline", "review"});
    press(20, 10);
    drag_to(45, 10);
    release(45, 10);
    // A press, a motion and a release yield three names in all, so the copies are made once for
    // the whole drag.
    EXPECT_EQ(order.order, (std::vector<std::string>{"corner", "outline", "review"}));
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), res->centre_zoom->read());
}

} // namespace
