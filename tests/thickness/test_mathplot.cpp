// The plot window under a display: layers and bounds, pixels drawn into a memory context,
// saved pictures, and the mouse, wheel and menu handling driven by events.
#include "thickness/mathplot.h"

#include "views/view_picture_file.h"

#include "captured_log.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The tests drive a real plot window with injected events and read back its view, its layers and
// the pixels of pictures drawn off screen. Sizes are fixed because the expected pixels are worked
// out by hand: margins of 30 at the top, 30 at the right, 50 at the bottom and 80 at the left
// leave a plot area of 690 x 320. Fitting 0 to 345 by 0 to 5 then gives 2 and 64 pixels per unit,
// so x lies on column 80 + 2x and y on row 350 - 64y.
constexpr int plot_width = 800, plot_height = 400;

// A plot window of 800 x 400 pixels in a frame of its own, with the density plot's margins.
class PlotWindowTest : public ::testing::Test {
protected:
    // Waiting for the window and flushing the events lets the layout settle before anything is
    // measured. The client size is then asserted, because with any other size the hand-worked
    // pixels in the tests would be wrong.
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "plot");
        plot = new mpWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(plot_width, plot_height));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(plot, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(plot_width, plot_height);
        frame->Show();
        ASSERT_TRUE(qv_test::wait_until_shown(plot));
        qv_test::flush_events();
        ASSERT_EQ(plot->GetClientSize(), wxSize(plot_width, plot_height));
        plot->SetPlotMargins(30, 30, 50, 80);
    }

    void TearDown() override
    {
        // Destroy only schedules the frame's deletion; flushing the events gives it the chance to
        // happen before the next test.
        frame->Destroy();
        qv_test::flush_events();
    }

    // Fits the window to `x` x `y` and draws every layer into a fresh picture of the window's size.
    wxImage draw(double x0, double x1, double y0, double y1)
    {
        const int w = plot_width, h = plot_height;
        // Passing a size fits the view to the picture instead of the window. Fit also changes the
        // window's own view, so a test that compares views has to take its copy after drawing.
        plot->Fit(x0, x1, y0, y1, &w, &h);
        wxBitmap picture(w, h);
        {
            // The inner block ends the DC before the conversion, since a bitmap should not be read
            // while it is still selected into one.
            wxMemoryDC dc(picture);
            plot->DrawLayers(dc);
        }
        return picture.ConvertToImage();
    }

    static bool is_white(const wxImage& image, int x, int y)
    {
        return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
    }

    static bool is_colour(const wxImage& image, int x, int y, const wxColour& colour)
    {
        return image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
               image.GetBlue(x, y) == colour.Blue();
    }

    // The event goes straight to the window's handler and is dealt with before the call returns,
    // so a test can read the result at once. A drag is a press, a motion and a release sent one by
    // one, with the button state given by hand.
    void send_mouse(wxEventType type, int x, int y, bool left = false, bool right = false)
    {
        wxMouseEvent event(type);
        event.SetEventObject(plot);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.m_rightDown = right;
        plot->GetEventHandler()->ProcessEvent(event);
    }

    void send_wheel(int x, int y, int rotation, bool shift, bool control)
    {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(plot);
        event.SetPosition(wxPoint(x, y));
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetShiftDown(shift);
        event.SetControlDown(control);
        plot->GetEventHandler()->ProcessEvent(event);
    }

    void send_menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(plot);
        plot->GetEventHandler()->ProcessEvent(event);
    }

    // A point series of the given points in black, one pixel wide.
    mpFXYVector* add_points(const std::vector<double>& xs, const std::vector<double>& ys, const wxString& name = "points")
    {
        auto* layer = new mpFXYVector(name);
        layer->SetData(xs, ys);
        // The window owns the layer from here on; a test may delete it only after DropLayer has
        // taken it out without deletion.
        plot->AppendLayer(layer);
        return layer;
    }

    wxFrame* frame = nullptr;
    mpWindow* plot = nullptr;
};

TEST_F(PlotWindowTest, EmptyWindowPaintsOnlyWhiteAndDoesNotFit)
{
    const plot_view before = plot->View();
    // Without data there is no box to fit, so scale and origin must stay as they were.
    plot->Fit();
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale);
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x);
    const wxImage image = draw(0, 1, 0, 1);
    for (int y = 0; y < plot_height; y += 37)
        for (int x = 0; x < plot_width; x += 41)
            ASSERT_TRUE(is_white(image, x, y)) << x << ", " << y;
}

TEST_F(PlotWindowTest, LayerListOperations)
{
    EXPECT_FALSE(plot->AppendLayer(nullptr));
    auto* a = add_points({1, 3}, {10, 20}, "a");
    auto* axis = new mpScaleX("axis", mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL);
    plot->AppendLayer(axis);
    EXPECT_EQ(plot->CountDataLayers(), 1);
    EXPECT_EQ(plot->LayerByName("a"), a);
    EXPECT_EQ(plot->LayerByName("A"), nullptr);  // names compare case-sensitively
    EXPECT_EQ(plot->LayerByIndex(1), axis);
    EXPECT_EQ(plot->LayerByIndex(-1), nullptr);
    EXPECT_EQ(plot->LayerByIndex(2), nullptr);
    plot->ShowLayer("a", false);
    EXPECT_FALSE(plot->IsLayerShown("a"));
    EXPECT_FALSE(plot->IsLayerShown("missing"));

    double bounds[4];
    plot->RecomputeBounds();
    plot->CopyBounds(bounds);  // a hidden layer still counts in the box
    EXPECT_DOUBLE_EQ(bounds[0], 0.5);
    EXPECT_DOUBLE_EQ(bounds[3], 20.5);

    // Taken out without deletion, the layer stays the caller's.
    EXPECT_TRUE(plot->DropLayer(a, false));
    EXPECT_FALSE(plot->DropLayer(a, false));
    EXPECT_EQ(a->GetName(), "a");
    delete a;
}

TEST_F(PlotWindowTest, VectorBoundsKeepHalfAUnit)
{
    mpFXYVector layer;
    // Half a unit on each side keeps the box from having no width: a single point at x = 2 gives
    // 1.5 to 2.5. An empty layer reports -1 to 1.
    const struct {
        std::vector<double> xs, ys;
        double x_low, x_high, y_low, y_high;
    } cases[] = {
        {{1, 3}, {10, 20}, 0.5, 3.5, 9.5, 20.5},
        {{2}, {3}, 1.5, 2.5, 2.5, 3.5},
        {{}, {}, -1, 1, -1, 1},
    };
    for (const auto& c : cases) {
        layer.SetData(c.xs, c.ys);
        EXPECT_DOUBLE_EQ(layer.LowestX(), c.x_low);
        EXPECT_DOUBLE_EQ(layer.HighestX(), c.x_high);
        EXPECT_DOUBLE_EQ(layer.LowestY(), c.y_low);
        EXPECT_DOUBLE_EQ(layer.HighestY(), c.y_high);
    }

    layer.SetData({1, 3}, {10, 20});
    captured_log log;
    // Three x against two y are refused as a whole: the two points set before are still there, as
    // the walk below shows by ending after the second.
    layer.SetData({1, 2, 3}, {1, 2});
    EXPECT_TRUE(log.contains(wxLOG_Error, "wxMathPlot error: X and Y vector are not of the same length!"));
    double x = 0, y = 0;
    layer.Restart();
    ASSERT_TRUE(layer.NextPoint(x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 10);
    ASSERT_TRUE(layer.NextPoint(x, y));
    EXPECT_FALSE(layer.NextPoint(x, y));
}

TEST_F(PlotWindowTest, AxesTicksAndPointsLandOnTheirPixels)
{
    auto* x_axis = new mpScaleX("Real thickness (mm)", mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL);
    auto* y_axis = new mpScaleY("Apparent peak density (HU)", mpALIGN_BORDER_BOTTOM_OR_LEFT, true);
    for (mpLayer* axis : {static_cast<mpLayer*>(x_axis), static_cast<mpLayer*>(y_axis)}) {
        axis->SetOutsideMargins(false);
        axis->AssignPen(*wxBLACK_PEN);
        plot->AppendLayer(axis);
    }
    auto* thin = add_points({100, 200}, {1, 2}, "thin");
    thin->AssignPen(wxPen(*wxRED, 1));
    // With the view fitted below, this point lands on column 80 + 600 = 680 and row 350 - 256 =
    // 94.
    auto* thick = add_points({300}, {4}, "thick");
    thick->AssignPen(wxPen(*wxBLUE, 4));

    const wxImage image = draw(0, 345, 0, 5);
    EXPECT_TRUE(is_white(image, 5, 5));
    // The horizontal axis lies on row 350 across the window, its ticks reach 4 pixels down.
    for (int x : {10, 400, 790})
        EXPECT_TRUE(is_colour(image, x, 350, *wxBLACK)) << x;
    // At 2 pixels per mm the step is 10 mm: a tick every 20 pixels from column 80.
    for (int x : {80, 100, 280})
        EXPECT_TRUE(is_colour(image, x, 353, *wxBLACK)) << x;
    // Column 90 is half way between the ticks at 80 and 100, so white there shows separate ticks
    // and not merely a thick axis.
    EXPECT_TRUE(is_white(image, 90, 353));
    // The vertical axis on column 80; at 64 pixels per HU its ticks go 4 pixels to the left.
    EXPECT_TRUE(is_colour(image, 80, 200, *wxBLACK));
    EXPECT_TRUE(is_colour(image, 77, 286, *wxBLACK));  // y = 1

    // Thin points are single pixels, thick points spots of the pen's width.
    EXPECT_TRUE(is_colour(image, 280, 286, *wxRED));
    EXPECT_TRUE(is_white(image, 282, 286));
    EXPECT_TRUE(is_colour(image, 480, 222, *wxRED));
    EXPECT_TRUE(is_white(image, 279, 286));
    // The spot of (680, 94) covers whole pixels around it, as a single pixel could not.
    for (int y : {93, 94})
        for (int x : {679, 680})
            EXPECT_TRUE(is_colour(image, x, y, *wxBLUE)) << x << ", " << y;
    ensure_image_handler(wxBITMAP_TYPE_PNG);
    image.SaveFile("plot_axes_and_points.png", wxBITMAP_TYPE_PNG);
}

TEST_F(PlotWindowTest, LinesAreClippedAtTheTopAndResumeOnTheEdge)
{
    // The peak of 10 lies above the fitted top of 5. The line climbs 8 over a width of 100, so it
    // meets the top at x = 37.5 and, coming down, at 162.5, which are columns 155 and 405 on row
    // 30.
    auto* line = add_points({0, 100, 200}, {2, 10, 2}, "line");
    line->SetJoined(true);
    line->SetOutsideMargins(false);
    line->AssignPen(wxPen(*wxRED, 1));
    const wxImage image = draw(0, 345, 0, 5);
    // Nothing above the plot area, and the line touches the top edge from both sides.
    for (int x = 80; x < 770; ++x)
        for (int y = 0; y < 29; ++y)
            ASSERT_TRUE(is_white(image, x, y)) << x << ", " << y;
    // Lines are antialiased: count the red-dominated pixels on the top rows of the area.
    int touching = 0;
    for (int x = 80; x < 770; ++x)
        touching += image.GetRed(x, 30) > 200 && image.GetGreen(x, 30) < 160 ? 1 : 0;
    EXPECT_GE(touching, 2);
}

TEST_F(PlotWindowTest, LegendListsOnlyVisiblePlotLayers)
{
    // The 1 x 1 rectangle gives only the place; drawing works out the box's size from the names it
    // lists.
    auto* legend = new mpInfoLegend(wxRect(600, 100, 1, 1), *wxWHITE_BRUSH);
    plot->AppendLayer(new mpScaleX("x", mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL));
    plot->AppendLayer(new mpScaleY("y", mpALIGN_BORDER_BOTTOM_OR_LEFT, true));
    plot->AppendLayer(new mpText("title", 10, 10));
    plot->AppendLayer(legend);
    draw(0, 1, 0, 1);
    EXPECT_EQ(legend->BoxSize().GetWidth(), 20);  // no plot layer: nothing listed, nothing drawn
    EXPECT_EQ(legend->BoxSize().GetHeight(), 1);

    for (const char* name : {"one", "two", "three", "hidden"})
        add_points({0}, {0}, name);
    plot->ShowLayer("hidden", false);
    const wxImage image = draw(0, 1, 0, 1);
    wxBitmap probe(10, 10);
    wxMemoryDC dc(probe);
    dc.SetFont(*wxNORMAL_FONT);
    // The height is measured with the normal font, so the expected box follows the machine's
    // fonts: 5 above, 5 below and three lines between, as the hidden layer takes none.
    const int text_height = dc.GetTextExtent("one").GetHeight();
    EXPECT_EQ(legend->BoxSize().GetHeight(), 5 + 3 * text_height + 5);
    EXPECT_EQ(legend->BoxPosition(), wxPoint(600, 100));

    // The box keeps its relative place on resizes.
    const int half_w = plot_width / 2, half_h = plot_height / 2;
    // The box stands at 600 of 800 and 100 of 400, so half the size gives 300 and 50. Going back
    // to the full size must give 600 and 100 again, with no rounding error left behind.
    plot->Fit(0, 1, 0, 1, &half_w, &half_h);
    wxBitmap small(half_w, half_h);
    wxMemoryDC small_dc(small);
    plot->DrawLayers(small_dc);
    EXPECT_EQ(legend->BoxPosition(), wxPoint(300, 50));
    draw(0, 1, 0, 1);
    EXPECT_EQ(legend->BoxPosition(), wxPoint(600, 100));
}

TEST_F(PlotWindowTest, TextOutsideItsRangeTakesTheDefaults)
{
    // Both numbers lie outside 0 to 100 per cent and fall back to 5 and 50, which is 34.5 pixels
    // across and 160 down.
    plot->AppendLayer(new mpText("TITLE", 150, -3));
    const wxImage image = draw(0, 1, 0, 1);
    // 5 % of the plot area's 690 pixels and 50 % of its 320, from the window's corner.
    int first_x = plot_width, first_y = plot_height;
    // Finds the top left corner of the ink. The search starts from the picture's size, so a
    // picture with no text at all fails the upper limits below.
    for (int y = 0; y < plot_height; ++y)
        for (int x = 0; x < plot_width; ++x)
            if (!is_white(image, x, y)) {
                first_x = std::min(first_x, x);
                first_y = std::min(first_y, y);
            }
    EXPECT_GE(first_x, 32);  // a glyph's ink may start a pixel or two before its origin
    EXPECT_LE(first_x, 40);
    EXPECT_GE(first_y, 160);
    EXPECT_LE(first_y, 172);
}

TEST_F(PlotWindowTest, CoordinatesBoxFollowsTheMouseOnly)
{
    auto* coords = new mpInfoCoords(wxRect(10, 10, 10, 10), *wxWHITE_BRUSH);
    plot->AppendLayer(coords);
    plot->Fit(-4, 4, -4, 4);
    const plot_view& view = plot->View();
    send_mouse(wxEVT_MOTION, view.column_of(1.5), view.row_of(-2));
    // The pixel of (1.5, -2) maps back to it exactly at these scales.
    EXPECT_EQ(coords->CoordsText(), wxString::Format("x = %f y = %f", view.x_of(view.column_of(1.5)),
                                                     view.y_of(view.row_of(-2))));
    const wxString before = coords->CoordsText();
    // A click without a drag and a wheel event without a turn must not touch the text, even though
    // both carry a new position.
    send_mouse(wxEVT_LEFT_DOWN, 300, 300, true);
    send_mouse(wxEVT_LEFT_UP, 300, 300);
    send_wheel(100, 100, 0, false, false);
    EXPECT_EQ(coords->CoordsText(), before);
}

TEST_F(PlotWindowTest, CoordinatesTextOfAnExactPixel)
{
    auto* coords = new mpInfoCoords(wxRect(10, 10, 10, 10), *wxWHITE_BRUSH);
    plot->AppendLayer(coords);
    plot->SetPlotMargins(0, 0, 0, 0);
    plot->Fit(0, 8, -4, 0);  // 100 pixels per unit: (1.5, -2) is pixel (150, 200)
    send_mouse(wxEVT_MOTION, 150, 200);
    EXPECT_EQ(coords->CoordsText(), "x = 1.500000 y = -2.000000");
}

TEST_F(PlotWindowTest, LeftDragZoomsToTheRectangleAndAClickDoesNothing)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    // A copy and not a reference: the drag below changes the window's view, and the expected
    // limits have to come from the old one.
    const plot_view before = plot->View();
    send_mouse(wxEVT_LEFT_DOWN, 300, 300, true);
    send_mouse(wxEVT_LEFT_UP, 300, 300);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale);
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x);

    send_mouse(wxEVT_LEFT_DOWN, 100, 50, true);
    send_mouse(wxEVT_MOTION, 200, 150, true);
    // The corners give x from 10 to 110 and y from 1.5625 to 4.6875. Rows count downwards, so the
    // larger row, 250, gives the low y. The new scale is 690 / 100 = 6.9 pixels per unit.
    send_mouse(wxEVT_LEFT_UP, 300, 250);
    const plot_view& after = plot->View();
    EXPECT_DOUBLE_EQ(after.wanted_x_low, before.x_of(100));
    EXPECT_DOUBLE_EQ(after.wanted_x_high, before.x_of(300));
    EXPECT_DOUBLE_EQ(after.wanted_y_low, before.y_of(250));
    EXPECT_DOUBLE_EQ(after.wanted_y_high, before.y_of(50));
    EXPECT_NEAR(after.x_scale, 690.0 / (before.x_of(300) - before.x_of(100)), 1e-9);
}

TEST_F(PlotWindowTest, LegendIsDraggedByTheMouse)
{
    add_points({0}, {0}, "one");
    auto* legend = new mpInfoLegend(wxRect(600, 100, 1, 1), *wxWHITE_BRUSH);
    plot->AppendLayer(legend);
    // Drawing gives the legend its real size; the 1 x 1 box it starts with would not hold the
    // press at (605, 105).
    draw(0, 1, 0, 1);
    plot->Fit(0, 1, 0, 1);
    const plot_view before = plot->View();
    send_mouse(wxEVT_LEFT_DOWN, 605, 105, true);
    // The box moves by the mouse's travel and does not jump to the pointer: 600 + 20 = 620 and 100
    // + 30 = 130, with the press still 5 pixels inside it.
    send_mouse(wxEVT_MOTION, 625, 135, true);
    send_mouse(wxEVT_LEFT_UP, 625, 135);
    EXPECT_EQ(legend->BoxPosition(), wxPoint(620, 130));
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale);  // a box drag is no zoom
    // The new place is the reference for the next drag.
    send_mouse(wxEVT_LEFT_DOWN, 625, 135, true);
    send_mouse(wxEVT_MOTION, 615, 135, true);
    send_mouse(wxEVT_LEFT_UP, 615, 135);
    EXPECT_EQ(legend->BoxPosition(), wxPoint(610, 130));
}

TEST_F(PlotWindowTest, RightDragPansWithoutAMenu)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    const plot_view before = plot->View();
    send_mouse(wxEVT_RIGHT_DOWN, 200, 200, false, true);
    // Moving 30 pixels to the right at 2 pixels per unit brings in 15 units on the left. The
    // wanted limits have to move by the same amount, or they would no longer describe what is
    // shown.
    send_mouse(wxEVT_MOTION, 230, 200, false, true);
    send_mouse(wxEVT_RIGHT_UP, 230, 200);  // ends the pan: a menu here would block the test
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x - 30 / before.x_scale);
    EXPECT_DOUBLE_EQ(plot->View().wanted_x_low, before.wanted_x_low - 30 / before.x_scale);
    EXPECT_EQ(plot->PopupPoint(), wxPoint(0, 0));
}

TEST_F(PlotWindowTest, RightClickOpensTheMenuWhoseZoomInUsesTheClick)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    // The menu runs its own loop until closed: close it as a user pressing Escape would.
    plot->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    send_mouse(wxEVT_RIGHT_DOWN, 300, 120, false, true);
    // A release with no motion since the press opens the menu and keeps the click's place for its
    // commands. Escape has to be queued beforehand, because this call returns only once the menu
    // is closed.
    send_mouse(wxEVT_RIGHT_UP, 300, 120);
    EXPECT_EQ(plot->PopupPoint(), wxPoint(300, 120));

    const plot_view before = plot->View();
    // The scale goes from 2 to 3 pixels per unit while the value under the clicked pixel stays
    // put: column 300 shows x = 110 before and after.
    send_menu(mpID_ZOOM_IN);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale * 1.5);
    EXPECT_NEAR(plot->View().x_of(300), before.x_of(300), 1e-12);
    EXPECT_NEAR(plot->View().y_of(120), before.y_of(120), 1e-12);
}

TEST_F(PlotWindowTest, MenuCommandsZoomOutCentreAndLockTheAspect)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    const plot_view before = plot->View();
    send_menu(mpID_ZOOM_OUT);  // about the plot area's middle, (425, 190)
    EXPECT_NEAR(plot->View().x_of(425), before.x_of(425), 1e-12);
    EXPECT_NEAR(plot->View().y_of(190), before.y_of(190), 1e-12);
    send_menu(mpID_FIT);
    EXPECT_NEAR(plot->GetXScale(), 690.0 / 346, 1e-12);  // the points' box has half a unit around it

    // The command is a switch: the first one makes both scales equal, the second lets them differ
    // again.
    send_menu(mpID_LOCKASPECT);
    EXPECT_TRUE(plot->IsEqualAspect());
    EXPECT_DOUBLE_EQ(plot->GetXScale(), plot->GetYScale());
    send_menu(mpID_LOCKASPECT);
    EXPECT_FALSE(plot->IsEqualAspect());
    EXPECT_NE(plot->GetXScale(), plot->GetYScale());
}

TEST_F(PlotWindowTest, WheelScrollsPansAndZooms)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    plot_view before = plot->View();
    // One notch moves the view by 120 pixels. Turned plainly it goes up by 120 / 64 = 1.875 units;
    // with shift, below, it goes left by 120 / 2 = 60; with control it zooms about the pointer
    // instead.
    send_wheel(300, 200, 120, false, false);
    EXPECT_DOUBLE_EQ(plot->GetTopY(), before.top_y + 120 / before.y_scale);
    EXPECT_DOUBLE_EQ(plot->View().wanted_y_low, before.wanted_y_low + 120 / before.y_scale);

    before = plot->View();
    send_wheel(300, 200, 120, true, false);
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x - 120 / before.x_scale);

    before = plot->View();
    send_wheel(300, 200, 120, false, true);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale * 1.5);
    EXPECT_NEAR(plot->View().x_of(300), before.x_of(300), 1e-12);
    send_wheel(300, 200, -120, false, true);
    EXPECT_NEAR(plot->GetXScale(), before.x_scale, 1e-12);
}

TEST_F(PlotWindowTest, WithMouseNavigationOffOnlyTheLeftReleaseAndMenuWork)
{
    add_points({0, 345}, {0, 5});
    plot->Fit(0, 345, 0, 5);
    plot->EnableMousePanZoom(false);
    const plot_view before = plot->View();
    send_mouse(wxEVT_RIGHT_DOWN, 200, 200, false, true);
    send_mouse(wxEVT_MOTION, 260, 200, false, true);
    send_wheel(300, 200, 120, false, false);
    send_wheel(300, 200, 120, false, true);
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x);
    EXPECT_DOUBLE_EQ(plot->GetTopY(), before.top_y);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale);

    // A left drag still zooms, with its left limit at x = 10, as the switch covers the right drag
    // and the wheel but not this.
    send_mouse(wxEVT_LEFT_DOWN, 100, 50, true);
    send_mouse(wxEVT_LEFT_UP, 300, 250);
    EXPECT_DOUBLE_EQ(plot->View().wanted_x_low, before.x_of(100));
}

TEST_F(PlotWindowTest, SetXScaleKeepsAnUnusableScale)
{
    plot->SetXScale(3);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), 3);
    // Zero or not-a-number would spoil later conversions between pixels and values, so the scale
    // of 3 must survive both.
    plot->SetXScale(0);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), 3);
    plot->SetXScale(NAN);
    EXPECT_DOUBLE_EQ(plot->GetXScale(), 3);
}

// The quality ImageMagick's identify reads from a JPEG file.
int jpeg_quality(const wxString& path)
{
    const std::string command = "identify -format %Q '" + path.ToStdString() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char text[32] = {};
    // No output, as when the command is not installed or cannot read the file, leads to -1, which
    // fails the comparison with 95 instead of passing for a quality.
    const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoi(text) : -1;
}

TEST_F(PlotWindowTest, SavedPicturesShowTheWindowsViewAndKeepTheHandlers)
{
    auto* points = add_points({100, 200}, {1, 2});
    points->AssignPen(wxPen(*wxRED, 1));
    plot->Fit(0, 345, 0, 5);
    const plot_view before = plot->View();
    const std::size_t handlers = wxImage::GetHandlers().GetCount();
    const wxString folder = wxFileName::CreateTempFileName("plot");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));

    const struct {
        int type;
        const char* name;
    } types[] = {{1, "plot.bmp"}, {11, "plot.tif"}, {15, "plot.png"}, {17, "plot.jpg"}};
    for (const auto& t : types) {
        const wxString path = folder + "/" + t.name;
        ASSERT_TRUE(plot->SavePicture(path, t.type)) << t.name;
        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(path)) << t.name;
        EXPECT_EQ(saved.GetSize(), wxSize(plot_width, plot_height));
        // JPEG loses detail, so a red spot one pixel wide may come back in another shade. The
        // other three formats are compared exactly, at column 280 and row 286.
        if (t.type != 17) {
            EXPECT_TRUE(is_colour(saved, before.column_of(100), before.row_of(1), *wxRED)) << t.name;
        }
    }
    EXPECT_EQ(jpeg_quality(folder + "/plot.jpg"), 95);
    EXPECT_GE(wxImage::GetHandlers().GetCount(), handlers);  // none removed

    // A larger picture shows the same data; the window's view comes back.
    ASSERT_TRUE(plot->SavePicture(folder + "/large.png", 15, wxSize(1600, 800)));
    wxImage large;
    ASSERT_TRUE(large.LoadFile(folder + "/large.png"));
    EXPECT_EQ(large.GetSize(), wxSize(1600, 800));
    // The larger picture needs a view of its own while it is drawn; scale, origin and width here
    // show that the window's view was put back.
    EXPECT_DOUBLE_EQ(plot->GetXScale(), before.x_scale);
    EXPECT_DOUBLE_EQ(plot->GetLeftX(), before.left_x);
    EXPECT_EQ(plot->GetViewWidth(), plot_width);

    captured_log log;
    EXPECT_FALSE(plot->SavePicture(folder + "/plot.gif", 13));
    EXPECT_FALSE(plot->SavePicture(folder + "/missing/plot.png", 15));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(PlotWindowTest, ShapesArePlacedTurnedAndClosed)
{
    mpPolygon corner;
    corner.setPoints({1, 0}, {0, 1}, false);
    // The shape is turned about its own origin and then moved. (1, 0) turned by 90 degrees is (0,
    // 1) and lands on (10, 21); (0, 1) becomes (-1, 0) and lands on (9, 20).
    corner.SetPlace(10, 20, M_PI / 2);
    ASSERT_EQ(corner.PlacedXs().size(), 2u);
    EXPECT_NEAR(corner.PlacedXs()[0], 10, 1e-12);
    EXPECT_NEAR(corner.PlacedYs()[0], 21, 1e-12);
    EXPECT_NEAR(corner.PlacedXs()[1], 9, 1e-12);
    EXPECT_NEAR(corner.PlacedYs()[1], 20, 1e-12);
    EXPECT_NEAR(corner.LowestX(), 9, 1e-12);
    EXPECT_NEAR(corner.HighestY(), 21, 1e-12);

    mpPolygon triangle;
    // Closing repeats the first corner at the end, so three corners become four points.
    triangle.setPoints({0, 1, 0}, {0, 0, 1}, true);
    EXPECT_EQ(triangle.PlacedXs().size(), 4u);
    EXPECT_EQ(triangle.PlacedXs().back(), triangle.PlacedXs().front());
    triangle.setPoints({0, 1, 0}, {0, 0, 1}, false);
    EXPECT_EQ(triangle.PlacedXs().size(), 3u);

    captured_log log;
    triangle.setPoints({0, 1}, {0}, true);
    EXPECT_TRUE(log.contains(wxLOG_Error, "[mpPolygon] Error: points_xs and points_ys must have the same number of elements"));
    EXPECT_EQ(triangle.PlacedXs().size(), 3u);
    // Variances of 1 and 1 with a covariance of 2 have the determinant 1 - 4 = -3, so they
    // describe no ellipse.
    mpCovarianceEllipse bad(1, 1, 2, 1, 8);
    EXPECT_TRUE(log.contains(wxLOG_Error, "[mpCovarianceEllipse] Error: cov is not positive definite"));
    // The half axes are the factor 2 times the standard deviations, 2 and 1, so the ellipse
    // reaches 4 across and 2 up.
    mpCovarianceEllipse ellipse(4, 1, 0, 2, 5);
    EXPECT_NEAR(ellipse.HighestX(), 4, 1e-9);
    EXPECT_NEAR(ellipse.HighestY(), 2, 1e-9);
}

TEST_F(PlotWindowTest, BitmapLayerIsScaledOverItsRectangle)
{
    plot->SetPlotMargins(0, 0, 0, 0);
    auto* picture = new mpBitmapLayer;
    captured_log log;
    picture->SetBitmap(wxImage(), 0, 0, 10, 5);
    EXPECT_TRUE(log.contains(wxLOG_Error, "[mpBitmapLayer] Assigned bitmap is not Ok()!"));
    wxImage source(20, 10);
    source.SetRGB(wxRect(0, 0, 20, 10), 0, 128, 0);
    picture->SetBitmap(source, 0, 0, 10, 5);
    plot->AppendLayer(picture);
    const wxImage image = draw(-5, 15, -5, 5);  // 40 pixels per unit: the picture spans 400 x 200
    // Both end pixels count, hence 401 for a span of 400. The picture covers columns 200 to 600,
    // so column 300 lies inside it and column 100 outside.
    EXPECT_EQ(picture->ScaledPieceSize(), wxSize(401, 201));
    EXPECT_TRUE(is_colour(image, 300, 100, wxColour(0, 128, 0)));
    EXPECT_TRUE(is_white(image, 100, 100));

    // A rectangle narrower than a pixel on screen draws nothing and divides by nothing.
    auto* tiny = new mpBitmapLayer;
    tiny->SetBitmap(source, 0, 0, 1e-6, 1e-6);
    plot->AppendLayer(tiny);
    // At 40 pixels per unit the rectangle is 0.00004 of a pixel wide, which leaves a piece of size
    // zero.
    draw(-5, 15, -5, 5);
    EXPECT_EQ(tiny->ScaledPieceSize(), wxSize(0, 0));
}

TEST_F(PlotWindowTest, ThemeRecoloursAxesAndInfoLayersOnly)
{
    auto* axis = new mpScaleX("x", mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL);
    auto* legend = new mpInfoLegend(wxRect(10, 10, 1, 1), *wxWHITE_BRUSH);
    auto* points = add_points({0}, {0});
    points->AssignPen(wxPen(*wxRED));
    plot->AppendLayer(axis);
    plot->AppendLayer(legend);
    // The second colour goes to the legend and the third to the axis, as the pens below show; the
    // data layer keeps its red.
    plot->SetColours(*wxBLACK, *wxWHITE, *wxGREEN);
    EXPECT_EQ(axis->GetPen().GetColour(), *wxGREEN);
    EXPECT_EQ(legend->GetPen().GetColour(), *wxWHITE);
    EXPECT_EQ(points->GetPen().GetColour(), *wxRED);
}

}  // namespace
