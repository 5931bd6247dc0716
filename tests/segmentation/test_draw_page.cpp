// The Draw page on the real main frame under the virtual display: its controls and initial
// states, the object rows growing and shrinking, its change procedure's rows, texts and
// states, and its handlers driven by events with their dialogs answered.
#include "app/control_ids.h"
#include "resources/mtx.h"
#include "tests/support/captured_log.h"
#include "page_test_fixture.h"
#include "tests/support/gui_test_support.h"
#include "segmentation/contour_object.h"
#include "segmentation/draw_page_states.h"
#include "segmentation/draw_task_page.h"
#include "tests/files/file_menu_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int draw_page_index = 7;

// The contour group dialog: its entries are kept and entry `choice` is chosen.
class expect_contour_group : public wxExpectModalBase<wxSingleChoiceDialog, expect_contour_group> {
public:
    // The list belongs to the test and is appended to, not replaced, so a test that opens the
    // dialog repeatedly clears it in between. It is a pointer because OnInvoked is const and could
    // not change a member vector.
    expect_contour_group(std::vector<wxString>* entries, int choice, int answer = wxID_OK)
        : entries_(entries), choice_(choice), answer_(answer)
    {
    }

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Contour group operation");
        for (wxWindow* child : dialog->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child))
                for (unsigned k = 0; k < list->GetCount(); ++k)
                    entries_->push_back(list->GetString(k));
        // The selection is made whatever the answer, so a cancel with a line selected checks that
        // the selection alone does nothing.
        dialog->SetSelection(choice_);
        return answer_;
    }

private:
    std::vector<wxString>* entries_;
    int choice_;
    int answer_;
};

contour square(double x0, double y0, double side)
{
    contour c;
    c.points = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    c.closed = true;
    return c;
}

class draw_page_test : public qv_test::page_test<draw_task_page> {
protected:
    void SetUp() override
    {
        open_page(draw_page_index, [] { init_object_list(res->object->current_value()); });
    }

    // SetValue changes the box without sending an event, so the one a user's click would cause is
    // built by hand, with the new state in its int.
    void tick(int id, bool on)
    {
        auto* box = control<wxCheckBox>(id);
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(on ? 1 : 0);
        send(event, box);
    }
    // As with the check box, moving the slider from code is silent. The event carries the position
    // as a drag of the thumb would.
    void slide(int id, int position)
    {
        auto* slider = control<wxSlider>(id);
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, id, position);
        send(event, slider);
    }
    contour_object& object(int i) { return res->object->current_value()[i]; }
    void contours_changed() { res->cont->write(); }
    wxString label(int id) { return control<wxStaticText>(id)->GetLabel(); }
    // One 8-bit frame of 64 x 48 of value `value`, with a pose.
    void add_frame(std::uint8_t value = 0)
    {
        auto pixels = std::make_unique<std::uint8_t[]>(64 * 48);
        std::fill(pixels.get(), pixels.get() + 64 * 48, value);
        frame_buffer->push_image(make_image_handle(std::move(pixels), 64 * 48));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>()));
        res->buf_width->write(64);
        res->buf_height->write(48);
        // Written last, once the image, its pose and the frame size are in place, so whatever
        // reacts to the frame count finds a complete frame.
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }
};

TEST_F(draw_page_test, starts_with_twelve_rows_and_everything_that_needs_objects_disabled)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(draw_page_index), "Draw");
    EXPECT_EQ(page->rows_built, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NE(page->FindWindow(ID_OBJECT_COLOUR_FIRST + i), nullptr);
        EXPECT_EQ(control<wxTextCtrl>(ID_OBJECT_NAME_FIRST + i)->GetValue(), wxString::Format("Object %i", i));
        EXPECT_FALSE(control<wxButton>(ID_OBJECT_DELETE_FIRST + i)->IsEnabled());
        EXPECT_EQ(control<wxTextCtrl>(ID_OBJECT_OPACITY_FIRST + i)->GetValue(), "1.0");
        EXPECT_TRUE(control<wxCheckBox>(ID_OBJECT_CAP_FIRST + i)->GetValue());
    }
    // The row ids run on from the first one, so a missing thirteenth id shows that the rows stop
    // at 12.
    EXPECT_EQ(page->FindWindow(ID_OBJECT_NAME_FIRST + 12), nullptr);
    auto* objects = control<wxChoice>(ID_CURRENT_OBJECT);
    ASSERT_EQ(objects->GetCount(), 12u);
    EXPECT_EQ(objects->GetString(11), "Object 11");
    EXPECT_EQ(objects->GetSelection(), 0);

    for (int id : {ID_UPDATE_ALL_SURFACE, ID_SAVE_ALL_SURFACE, ID_UPDATE_CURRENT_SURFACE, ID_SAVE_CURRENT_SURFACE,
                   ID_OBJECT_FIND, ID_IMPORT_SURFACE})
        EXPECT_FALSE(page->FindWindow(id)->IsEnabled()) << id;
    EXPECT_FALSE(control<wxSlider>(ID_FIND_CONTOURS)->IsEnabled());
    EXPECT_EQ(label(ID_DRAW_STATIC_1), "Area: ---.--- sq mm");
    EXPECT_EQ(label(ID_DRAW_STATIC_2), "Perimeter: ---.--- mm");
    EXPECT_EQ(label(ID_DRAW_STATIC_3), "Volume: ---.--- ml");
    EXPECT_EQ(page->centre_text->GetLabel(), "Centre: (---.-, ---.-, ---.-) mm");

    auto* resolution = control<wxChoice>(ID_SURFACE_RESOLUTION);
    EXPECT_EQ(resolution->GetCount(), 7u);
    EXPECT_EQ(resolution->GetStringSelection(), "Medium");
    EXPECT_EQ(control<wxChoice>(ID_SURFACE_STRENGTH)->GetStringSelection(), "Very low");
    EXPECT_EQ(control<wxChoice>(ID_SURFACE_SMOOTHING)->GetStringSelection(), "Standard");
    auto* depth = control<wxSlider>(ID_COMPOUNDING_DEPTH);
    EXPECT_EQ(depth->GetMin(), -40);
    EXPECT_EQ(depth->GetMax(), 40);
    EXPECT_EQ(wxStripMenuCodes(control<wxRadioBox>(ID_COMPOUNDING_TYPE)->GetString(1)), "Min");
    EXPECT_EQ(control<wxSlider>(ID_THRESHOLD_BLUE_HIGH)->GetMax(), 255);
    EXPECT_EQ(control<wxSlider>(ID_SEGMENT_EVERY)->GetMax(), 50);
    EXPECT_FALSE(page->surface_settings_changed);
    EXPECT_FALSE(page->compounding_changed);

    // Grey data: only the grey lines of the threshold grid.
    for (std::size_t item = 0; item < 14; ++item)
        EXPECT_EQ(page->threshold_grid->IsShown(item), item < 6) << item;
    const bool binary = res->cmap_binary->read();
    EXPECT_EQ(control<wxSlider>(ID_THRESHOLD_GREY_LOW)->IsEnabled(), binary);
    EXPECT_FALSE(control<wxSlider>(ID_THRESHOLD_RED_LOW)->IsEnabled());

    show_frame();
    // Pending layout and paint events have to run before the picture is taken, or it could show a
    // page that is not drawn yet.
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "draw_page.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(page, path));
}

TEST_F(draw_page_test, rows_grow_keeping_their_controls_and_shrink_rebuilding_them)
{
    // ChangeValue sends no event, so the object keeps the name "Object 0". The text and the button
    // enabled by hand below mark these controls: they survive as long as the controls do and
    // vanish when the controls are rebuilt.
    control<wxTextCtrl>(ID_OBJECT_NAME_FIRST)->ChangeValue("unsaved edit");
    control<wxButton>(ID_OBJECT_DELETE_FIRST + 3)->Enable();
    page->build_object_rows(18);
    EXPECT_EQ(control<wxTextCtrl>(ID_OBJECT_NAME_FIRST)->GetValue(), "unsaved edit");
    EXPECT_TRUE(control<wxButton>(ID_OBJECT_DELETE_FIRST + 3)->IsEnabled());
    // Building rows leaves new delete buttons enabled, even for an empty object. Disabling them is
    // the work of the change procedure, which has not run here.
    EXPECT_TRUE(control<wxButton>(ID_OBJECT_DELETE_FIRST + 17)->IsEnabled());

    page->build_object_rows(12);
    EXPECT_EQ(page->rows_built, 12);
    // The unsaved text is gone, so this is a new control filled from the object list.
    EXPECT_EQ(control<wxTextCtrl>(ID_OBJECT_NAME_FIRST)->GetValue(), "Object 0");
    EXPECT_EQ(page->FindWindow(ID_OBJECT_NAME_FIRST + 12), nullptr);
    // Entries past the last row must not keep pointers to controls that have been destroyed.
    EXPECT_EQ(page->rows[12].name, nullptr);

    page->build_object_rows(250);
    // A request above 200 rows is cut to 200, and the controls of the last row must then exist.
    EXPECT_EQ(page->rows_built, 200);
    for (int id : {6499, 6699, 7099, 7299, 7499})
        EXPECT_NE(page->FindWindow(id), nullptr) << id;
    page->build_object_rows(0);
    EXPECT_EQ(page->rows_grid->GetItemCount(), 0u);
    EXPECT_EQ(page->FindWindow(ID_OBJECT_NAME_FIRST), nullptr);
}

// How many rows the page shows for the objects in use and a renamed object.
struct row_case {
    const char* name;
    int used_up_to;    // objects 0 .. used_up_to - 1 have contours
    long shown;        // rows before
    int renamed;       // object named "Liver", or -1
    long rows;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const row_case& c, std::ostream* out)
{
    *out << c.name;
}

class draw_page_rows_test : public draw_page_test, public testing::WithParamInterface<row_case> {};

TEST_P(draw_page_rows_test, shows_six_more_rows_than_the_objects_in_use_reach)
{
    const row_case& c = GetParam();
    for (int i = 0; i < c.used_up_to; ++i)
        object(i).add_contour(0, square(1, 1, 3));
    if (c.renamed >= 0)
        object(c.renamed).name = "Liver";
    // Resource and page both start from the case's row count, so the write to object_flag below is
    // what brings the new count about.
    res->current_max_objects->write(c.shown);
    page->build_object_rows(c.shown);
    res->object_flag->write();
    EXPECT_EQ(res->current_max_objects->read(), c.rows);
    EXPECT_EQ(page->rows_built, c.rows);
    EXPECT_EQ(control<wxChoice>(ID_CURRENT_OBJECT)->GetCount(), static_cast<unsigned>(c.rows));
    for (int i = 0; i < c.used_up_to; ++i)
        EXPECT_TRUE(control<wxButton>(ID_OBJECT_DELETE_FIRST + i)->IsEnabled());
    // The first object without contours. Its row exists because more rows than used objects are
    // shown, and its button stays disabled even if a later object was renamed.
    EXPECT_FALSE(control<wxButton>(ID_OBJECT_DELETE_FIRST + c.used_up_to)->IsEnabled());
}

// Rows come in sixes. Five used objects still fit 12 rows, while the sixth fills its block and
// brings 18. A renamed object without contours just keeps its own block in view: 12 and 13 both
// lead to 18 rows, and 18 leads to 24.
INSTANTIATE_TEST_SUITE_P(
    cases, draw_page_rows_test,
    testing::Values(row_case{"five_used", 5, 12, -1, 12}, row_case{"six_used", 6, 12, -1, 18},
                    row_case{"twelve_used", 12, 12, -1, 24}, row_case{"none_used_from_24", 0, 24, -1, 12},
                    row_case{"renamed_12_from_24", 5, 24, 12, 18}, row_case{"renamed_13_from_24", 5, 24, 13, 18},
                    row_case{"renamed_18_from_24", 5, 24, 18, 24}),
    [](const testing::TestParamInfo<row_case>& info) { return std::string(info.param.name); });

TEST_F(draw_page_test, shrinking_below_the_current_object_selects_object_0)
{
    // No object has contours, so the change procedure cuts the 24 rows back to 12. Object 20 would
    // then be selected without a row, and the selection falls back to 0.
    res->current_max_objects->write(24);
    page->build_object_rows(24);
    res->current_object->write(20);
    contours_changed();
    EXPECT_EQ(res->current_object->read(), 0);
    EXPECT_EQ(control<wxChoice>(ID_CURRENT_OBJECT)->GetSelection(), 0);
    EXPECT_EQ(page->rows_built, 12);
}

TEST_F(draw_page_test, row_handlers_change_their_object)
{
    // The name is stored as typed, with its spaces, and the list of current objects follows at
    // once.
    enter(ID_OBJECT_NAME_FIRST + 2, " Liver ");
    EXPECT_EQ(object(2).name, " Liver ");
    EXPECT_EQ(control<wxChoice>(ID_CURRENT_OBJECT)->GetString(2), " Liver ");

    // Values are limited to 0 .. 1 and a leading number is enough, as in "0.5x". "abc" gives 1.0
    // although 0.0 was stored just before, so it does not keep the old value. Display rounds to
    // one decimal while 0.27 is stored in full.
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } opacities[] = {{"2", 1.0, "1.0"}, {"-1", 0.0, "0.0"}, {"abc", 1.0, "1.0"}, {"0.5x", 0.5, "0.5"}, {"0.27", 0.27, "0.3"}};
    for (const auto& o : opacities) {
        enter(ID_OBJECT_OPACITY_FIRST + 1, o.typed);
        EXPECT_DOUBLE_EQ(object(1).opacity, o.stored) << o.typed;
        EXPECT_EQ(control<wxTextCtrl>(ID_OBJECT_OPACITY_FIRST + 1)->GetValue(), o.shown) << o.typed;
    }

    tick(ID_OBJECT_CAP_FIRST + 4, false);
    EXPECT_FALSE(object(4).cap);

    auto* picker = control<wxColourPickerCtrl>(ID_OBJECT_COLOUR_FIRST + 3);
    wxColourPickerEvent picked(picker, ID_OBJECT_COLOUR_FIRST + 3, wxColour(10, 20, 30));
    frame->GetEventHandler()->ProcessEvent(picked);
    // The colour is optional until one has been picked, so its presence is checked before it is
    // read.
    ASSERT_TRUE(object(3).colour);
    EXPECT_EQ(object(3).colour->green, 20);

    // The current object's buttons take the mean of its colour and the button face.
    auto* current = control<wxChoice>(ID_CURRENT_OBJECT);
    current->SetSelection(3);
    wxCommandEvent chosen(wxEVT_CHOICE, ID_CURRENT_OBJECT);
    chosen.SetInt(3);
    send(chosen, current);
    EXPECT_EQ(res->current_object->read(), 3);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    EXPECT_EQ(control<wxButton>(ID_IMPORT_SURFACE)->GetBackgroundColour(),
              wxColour((10 + face.Red()) / 2, (20 + face.Green()) / 2, (30 + face.Blue()) / 2));
}

TEST_F(draw_page_test, settings_and_threshold_handlers_write_their_resources)
{
    tick(ID_USE_THRESHOLDS, true);
    EXPECT_TRUE(res->cmap_binary->read());
    EXPECT_TRUE(control<wxSlider>(ID_THRESHOLD_GREY_LOW)->IsEnabled());
    EXPECT_TRUE(control<wxSlider>(ID_SEGMENT_JOIN_GAPS)->IsEnabled());
    tick(ID_THRESHOLD_BY_ZOOM, true);
    EXPECT_TRUE(res->thresh_by_zoom->read());
    // With thresholding by zoom on, the sliders for joining gaps and for accuracy have no effect
    // to set, while the choice of regions still applies.
    EXPECT_FALSE(control<wxSlider>(ID_SEGMENT_JOIN_GAPS)->IsEnabled());
    EXPECT_FALSE(control<wxSlider>(ID_SEGMENT_ACCURACY)->IsEnabled());
    EXPECT_TRUE(control<wxRadioBox>(ID_SEGMENT_REGIONS)->IsEnabled());

    const std::pair<int, long_res_t*> sliders[] = {
        {ID_THRESHOLD_GREY_LOW, res->cmap_grey_lo}, {ID_THRESHOLD_GREY_HIGH, res->cmap_grey_hi},
        {ID_THRESHOLD_GREY_NOT, res->cmap_grey_anti}, {ID_THRESHOLD_RED_LOW, res->cmap_red_lo},
        {ID_THRESHOLD_RED_HIGH, res->cmap_red_hi}, {ID_THRESHOLD_BLUE_LOW, res->cmap_blue_lo},
        {ID_THRESHOLD_BLUE_HIGH, res->cmap_blue_hi}, {ID_SEGMENT_EVERY, res->segment_frame},
        {ID_SEGMENT_JOIN_GAPS, res->jump_thresh}, {ID_SEGMENT_ACCURACY, res->simplify_thresh}};
    // Each slider gets a value of its own, 7 to 16 in turn, so a handler that wrote to its
    // neighbour's resource would be noticed.
    int value = 7;
    for (const auto& [id, resource] : sliders) {
        slide(id, value);
        EXPECT_EQ(resource->read(), value) << id;
        ++value;
    }
    tick(ID_SEGMENT_CONNECTED, false);
    EXPECT_FALSE(res->segment_connected->read());
    tick(ID_SEGMENT_RIDGES, true);
    EXPECT_TRUE(res->segment_ridges->read());
    control<wxRadioBox>(ID_SEGMENT_REGIONS)->SetSelection(2);
    wxCommandEvent regions(wxEVT_RADIOBOX, ID_SEGMENT_REGIONS);
    send(regions, page->segment_regions);
    EXPECT_EQ(res->segment_type->read(), 2);

    // Doppler data shows the red and blue lines instead.
    res->buf_doppler->write(true);
    for (std::size_t item = 0; item < 14; ++item)
        EXPECT_EQ(page->threshold_grid->IsShown(item), item >= 6) << item;
    EXPECT_TRUE(control<wxSlider>(ID_THRESHOLD_RED_LOW)->IsEnabled());
    EXPECT_FALSE(control<wxSlider>(ID_THRESHOLD_GREY_LOW)->IsEnabled());

    // Changing a setting writes its resource and also raises a flag on the page. Both flags were
    // false when the page started, and the compounding slider has a separate one.
    tick(ID_SURFACE_COVER, true);
    EXPECT_TRUE(res->surface_cover->read());
    EXPECT_TRUE(page->surface_settings_changed);
    slide(ID_COMPOUNDING_DEPTH, 5);
    EXPECT_TRUE(page->compounding_changed);
    // The opposite direction: a write to the resource from elsewhere has to reach the check box.
    res->surface_connect_holes->write(true);
    EXPECT_TRUE(control<wxCheckBox>(ID_SURFACE_CONNECT_HOLES)->GetValue());
}

TEST_F(draw_page_test, the_current_frame_shows_area_perimeter_and_the_mean_value)
{
    add_frame(42);
    // Scales are in cm per pixel. An area of 1000 pixels is 1000 * 0.01 * 0.01 = 0.1 sq cm, or 10
    // sq mm, and the outline of 80 pixels is 0.8 cm, or 8 mm.
    res->xscale->write(0.01);
    res->yscale->write(0.01);
    frame_contours& entry = object(0).add_contour(0, square(10, 10, 20));
    // Deliberately not the 400 pixels that the square covers, so the label proves that a stored
    // area is shown without measuring again.
    entry.area = 1000;  // as measured
    contours_changed();
    EXPECT_EQ(label(ID_DRAW_STATIC_1), "Area: 10.000 sq mm");
    EXPECT_EQ(label(ID_DRAW_STATIC_2), "Perimeter: 8.000 mm");
    // Doubling one scale doubles the shown area, and the label follows from this write alone,
    // without a contour change being announced.
    res->yscale->write(0.02);
    EXPECT_EQ(label(ID_DRAW_STATIC_1), "Area: 20.000 sq mm");

    // A first measurement after an edit posts the mean value.
    object(0).frames[0].area = -1.0;
    contours_changed();
    EXPECT_EQ(res->alert_string->read(), "Average data value is 42.0000 within this object");
    EXPECT_EQ(label(ID_DRAW_STATIC_1), "Area: 8.000 sq mm");  // 400 pixels
    EXPECT_EQ(label(ID_DRAW_STATIC_2), "Perimeter: 12.000 mm");
    EXPECT_TRUE(control<wxButton>(ID_OBJECT_DELETE_FIRST)->IsEnabled());
    EXPECT_TRUE(control<wxButton>(ID_SAVE_CURRENT_SURFACE)->IsEnabled());

    // The object has no contours in frame 1, so the labels return to dashes instead of keeping the
    // last figures.
    res->buf_current_frame->write(1);
    EXPECT_EQ(label(ID_DRAW_STATIC_1), "Area: ---.--- sq mm");
    EXPECT_EQ(label(ID_DRAW_STATIC_2), "Perimeter: ---.--- mm");
}

TEST_F(draw_page_test, exact_sphere_sections_on_a_fan_show_the_spheres_volume)
{
    // A sphere of 1 cm radius 3 cm from the fan's axis, cut by frames turned from -30 to 30 degrees.
    constexpr int w = 320, h = 240;
    constexpr double scale = 0.02, radius = 1.0;
    const point3 centre{3.2, 3.0, 0};
    res->xscale->write(scale);
    res->yscale->write(scale);
    res->buf_width->write(w);
    res->buf_height->write(h);
    for (int k = 0; k <= 60; ++k) {
        // One frame per degree. With the centre 3 cm from the axis, a plane passes 3 * sin(angle)
        // from it, which is under 1 cm up to 19 degrees either way. That gives 39 sections out of
        // 61 frames.
        const pose_t pose{0, 0, 0, 0, 0, float(k - 30)};
        frame_buffer->push_image(make_image_handle(std::make_unique<std::uint8_t[]>(w * h), w * h));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        const mtx T = mtx_from_pose_f(pose);
        // Row 3 of the matrix is the frame's origin and rows 0 to 2 its axes. The dot products
        // below give the sphere centre's place in the image, u and v, and its distance d from the
        // image plane, in cm.
        const point3 offset = point3_sub(centre, point3{T.m[3][0], T.m[3][1], T.m[3][2]});
        const double u = point3_dot(offset, point3{T.m[0][0], T.m[0][1], T.m[0][2]});
        const double v = point3_dot(offset, point3{T.m[1][0], T.m[1][1], T.m[1][2]});
        const double d = point3_dot(offset, point3{T.m[2][0], T.m[2][1], T.m[2][2]});
        // A plane that misses the sphere or just touches it has no section. Skipping it also keeps
        // the square root below from taking a negative number.
        if (std::abs(d) >= radius)
            continue;
        const double r = std::sqrt(radius * radius - d * d);
        contour circle;
        circle.closed = true;
        for (int n = 0; n < 360; ++n) {
            const double t = 2 * std::numbers::pi * n / 360;
            // Contour points are in pixels, so the circle computed in cm is divided by the scale.
            circle.points.push_back({(u + r * std::cos(t)) / scale, (v + r * std::sin(t)) / scale});
        }
        object(0).add_contour(k, circle);
    }
    res->buf_frames->write(61);
    contours_changed();
    double shown = 0;
    // Takes the number between the first two spaces of the label, such as "4.189" from "Volume:
    // 4.189 ml". ToCDouble expects a decimal point whatever the locale.
    ASSERT_TRUE(label(ID_DRAW_STATIC_3).AfterFirst(' ').BeforeFirst(' ').ToCDouble(&shown)) << label(ID_DRAW_STATIC_3);
    // About 4.189 cubic cm, the same figure in ml, so the 1% tolerance allows roughly 0.042 either
    // way.
    const double exact = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    EXPECT_NEAR(shown, exact, 0.01 * exact);
    EXPECT_GT(object(0).frames.size(), 30u);
}

TEST_F(draw_page_test, the_find_contours_slider_spans_the_entries_and_moves_to_their_frames)
{
    for (int k = 0; k < 12; ++k)
        add_frame();
    auto* slider = control<wxSlider>(ID_FIND_CONTOURS);
    contours_changed();
    // No entries: 0 to 0, which the toolkit widens to 0 to 1 for the slider to show.
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_LE(slider->GetMax(), 1);
    EXPECT_FALSE(slider->IsEnabled());
    // Entry k sits in frame k + 1, so slider position and frame number differ. Position 4 must
    // therefore lead to frame 5, and ten entries give a maximum of 9.
    for (int k = 0; k < 10; ++k)
        object(0).add_contour(k + 1, square(1, 1, 3));
    contours_changed();
    EXPECT_EQ(slider->GetMax(), 9);
    EXPECT_TRUE(slider->IsEnabled());
    slide(ID_FIND_CONTOURS, 4);
    EXPECT_EQ(res->buf_current_frame->read(), 5);

    // Dropping to 9 entries: positions 9 and 8 return to 0, position 3 stays.
    for (const int position : {9, 8, 3}) {
        slider->SetValue(position);
        // Frame 10 holds one contour, so removing it removes its entry and the slider's maximum
        // drops from 9 to 8. It is added again at the end of the round so that the next position
        // starts from ten entries.
        object(0).remove_last_contour(10);
        contours_changed();
        EXPECT_EQ(slider->GetMax(), 8);
        EXPECT_EQ(slider->GetValue(), position == 3 ? 3 : 0) << position;
        object(0).add_contour(10, square(1, 1, 3));
        contours_changed();
        EXPECT_EQ(slider->GetMax(), 9);
    }
}

TEST_F(draw_page_test, delete_offers_the_contour_group_operations)
{
    add_frame();
    add_frame();
    object(2).add_contour(0, square(1, 1, 3));
    object(2).add_contour(1, square(1, 1, 3));
    contours_changed();
    std::vector<wxString> entries;
    // The dialog is modal and opens inside press, so its answer has to be arranged around the
    // call. The second line is selected but cancelled, and both entries remain.
    wxTEST_DIALOG(press(ID_OBJECT_DELETE_FIRST + 2), expect_contour_group(&entries, 1, wxID_CANCEL));
    EXPECT_EQ(entries, (std::vector<wxString>{"Delete all contours in this object",
                                              "Only delete contours in the current frame"}));
    EXPECT_EQ(object(2).frames.size(), 2u);

    // The current frame's contours only: the entry stays, emptied.
    entries.clear();
    wxTEST_DIALOG(press(ID_OBJECT_DELETE_FIRST + 2), expect_contour_group(&entries, 1));
    ASSERT_EQ(object(2).frames.size(), 2u);
    EXPECT_TRUE(object(2).frames[0].contours.empty());
    // A frame number of -1 marks the emptied entry as belonging to no frame, while the other entry
    // keeps its place in the list.
    EXPECT_EQ(object(2).frames[0].frame, -1);

    entries.clear();
    wxTEST_DIALOG(press(ID_OBJECT_DELETE_FIRST + 2), expect_contour_group(&entries, 0));
    EXPECT_TRUE(object(2).frames.empty());
    EXPECT_FALSE(control<wxButton>(ID_OBJECT_DELETE_FIRST + 2)->IsEnabled());
}

TEST_F(draw_page_test, save_all_as_a_table_needs_no_surface_but_a_surface_file_does)
{
    add_frame(9);
    object(0).add_contour(0, square(1, 1, 3));
    contours_changed();
    // CreateTempFileName creates an empty file to reserve the name. The file has to go before a
    // folder can take the same name.
    const wxString folder = wxFileName::CreateTempFileName("qv_draw");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    const wxString table = folder + "/objects.csv";
    // Filter 3, counting from 0, is the CSV line. The table is written although no object has a
    // surface.
    wxTEST_DIALOG(press(ID_SAVE_ALL_SURFACE),
                  expect_file_dialog(table, 3).titled("Save all surfaces as").with_wildcard(
                      "VRML file|*.wrl|PLY file|*.ply|NIFTI mask|*.nii.gz|CSV info file|*.csv|Text info file|*.txt|"
                      "All files|*.*"));
    wxFFile file(table, "rb");
    wxString text;
    ASSERT_TRUE(file.IsOpened() && file.ReadAll(&text));
    EXPECT_TRUE(text.StartsWith("Object,Frame,Volume (cc)"));
    // The row still names the object and the frame, and its volume column holds a blank because
    // there is no surface to measure.
    EXPECT_NE(text.Find("Object 0,0, ,"), wxNOT_FOUND);

    const wxString surface = folder + "/object.wrl";
    {
        // Each save has its own log in its own block, so the warning from this one cannot satisfy
        // the check for the scripted save.
        captured_log log;
        wxTEST_DIALOG(press(ID_SAVE_CURRENT_SURFACE), expect_file_dialog(surface, 0).titled("Save current surface as"));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "You need to update the surface before saving"));
    }
    EXPECT_FALSE(wxFileExists(surface));

    // From a script the file is named by the script, and still not made without a surface.
    res->in_script->write(true);
    res->script_results_name->write(folder + "/scripted.ply");
    {
        captured_log log;
        // Pressed without a dialog expectation, because in a script the name comes from
        // script_results_name.
        press(ID_SAVE_CURRENT_SURFACE);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "You need to update the surface before saving"));
    }
    EXPECT_FALSE(wxFileExists(folder + "/scripted.ply"));
    EXPECT_EQ(frame->task_notebook->GetSelection(), draw_page_index);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

// The status-bar text for a mean value, by the kind of data.
struct statistics_case {
    const char* name;
    bool sixteen_bit;
    double bmd_scale;
    double bmd_offset;
    const char* message;
};

void PrintTo(const statistics_case& c, std::ostream* out)
{
    *out << c.name;
}

class statistics_message_test : public draw_page_test, public testing::WithParamInterface<statistics_case> {};

TEST_P(statistics_message_test, reports_the_mean_in_the_datas_units)
{
    const statistics_case& c = GetParam();
    // The pixels are zeros and do not matter: the mean is handed to statistics_message directly,
    // and the image just shows whether the data is 16-bit.
    auto data = std::make_unique<std::uint16_t[]>(4);
    frame_buffer->push_image(c.sixteen_bit ? make_16bit_image_handle(std::move(data), 4, std::make_unique<std::uint8_t[]>(4))
                                           : make_image_handle(std::make_unique<std::uint8_t[]>(4), 4));
    res->buf_dicom->write(c.sixteen_bit);
    // These turn the mean of 600 into 600 * 2 - 1000 = 200 HU in the 16-bit cases. The 8-bit case
    // reports the plain value despite them.
    res->dicom_hum->write(2.0);
    res->dicom_hub->write(-1000.0);
    res->dicom_bmd_scale->write(c.bmd_scale);
    res->dicom_bmd_offset->write(c.bmd_offset);
    frame_contours entry;
    entry.frame = 0;
    EXPECT_EQ(statistics_message(entry, 600.0), c.message);
}

// Density is worked back from HU: (200 - 100) / 2 = 50 mg/cm^3. It is left out for a scale of 1
// with offset 0, which would just repeat the HU figure, and for a scale of 0, which cannot be
// divided by.
INSTANTIATE_TEST_SUITE_P(
    cases, statistics_message_test,
    testing::Values(statistics_case{"eight_bit", false, 1.0, 0.0, "Average data value is 600.0000 within this object"},
                    statistics_case{"hounsfield", true, 1.0, 0.0, "Average data value is 200 HU within this object"},
                    statistics_case{"density", true, 2.0, 100.0,
                                    "Average data value is 200 HU, 50 mg/cm^3 within this object"},
                    statistics_case{"density_scale_0", true, 0.0, 0.0, "Average data value is 200 HU within this object"}),
    [](const testing::TestParamInfo<statistics_case>& info) { return std::string(info.param.name); });

} // namespace
