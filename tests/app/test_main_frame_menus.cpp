// Menus and toolbar of the main frame: labels, ids, accelerators, first states, tool images.
#include "frame_fixture.h"

#include "app/control_ids.h"

#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

// Builds the main frame through the fixture and reads its menus, toolbar and tool images back
// through the toolkit, comparing them with tables of expected values. Settings meant to be in
// force from the start are written in a callable passed to build_frame, while later changes go to
// the built frame or to an item of res. Each test builds its own frame before it touches frame.
// Stored display values and icon sizes run as parameterised suites, so each set of values passes
// or fails as a test of its own.
class menus_test : public ::testing::Test, public qv_test::frame_fixture {};

// One expected menu item. The label is compared whole, so a changed mnemonic or shortcut fails
// just as a changed word does, down to the space before the tab in the Help window entry.
struct menu_item_case {
    int id;
    const char* label;  // with mnemonic and accelerator
    bool enabled;
};

TEST_F(menus_test, items_labels_accelerators_and_first_states)
{
    build_frame();
    const menu_item_case cases[] = {
        {ID_FILE_NEW, "&New...\tCtrl+N", true},
        {ID_FILE_OPEN, "&Open...\tCtrl+O", true},
        {ID_FILE_OPEN_DIR, "&Open directory...\tCtrl+D", true},
        {ID_FILE_SAVE, "&Save\tCtrl+S", false},
        {ID_FILE_SAVE_AS, "Save &as...\tCtrl+A", false},
        {ID_FILE_CLOSE, "&Close\tCtrl+C", false},
        {ID_FILE_EDIT_COMMENT, "Edit comment", false},
        {ID_FILE_EXPORT_FRAMES, "Export frames", false},
        {ID_FILE_EXPORT_VOLUMES, "Export volumes", false},
        {ID_FILE_EXPORT_VOXELS, "Export voxels", false},
        {ID_FILE_GRAB_REVIEW, "Grab review window", true},
        {ID_FILE_GRAB_3D, "Grab 3D window", true},
        {ID_FILE_GRAB_CENTRE, "Grab centre/left window", false},
        {ID_FILE_GRAB_RIGHT, "Grab right window", false},
        {ID_FILE_OPEN_TEMPLATE, "Open template", true},
        {ID_FILE_SAVE_TEMPLATE, "Save as template", true},
        {ID_FILE_QUIT, "&Quit\tCtrl+Q", true},
        {ID_TASK_PROBE_CALIB, "Probe ca&lib", true},
        {ID_TASK_CAL_WITH_POINTER, "Cal &with pointer", true},
        {ID_TASK_SCRIPT, "S&cript", true},
        {ID_VISUAL_ORTHO, "&Orthographic", true},
        {ID_VISUAL_RF_SCOPE, "RF oscillo&scope", false},
        {ID_VISUAL_THICKNESS, "Thic&kness", true},
        {ID_GUI_WINDOWS_2D, "Windows for &2D", true},
        {ID_GUI_CONFIG, "Start &protected mode", true},
        {ID_GUI_PASSWORD, "Set access &password", true},
        {ID_CONFIG_DICOM_DISPLAY, "DIC&OM display", true},
        {ID_HELP_INDEX, "&Help window \tF1", true},
        {ID_HELP_ABOUT, "&About...\tShift+F1", true},
    };
    for (const menu_item_case& c : cases) {
        wxMenuItem* item = frame->menu_bar->FindItem(c.id);
        // The assertion ends the test on an id that is not in the menu bar, since the next lines
        // dereference the item. The other checks carry on, so one run can report several wrong
        // items.
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->GetItemLabel(), wxString::FromUTF8(c.label)) << c.id;
        EXPECT_EQ(item->IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
    }
    EXPECT_EQ(frame->menu_bar->FindItem(ID_FILE_QUIT)->GetHelp(), "Exit quorvane.");
    EXPECT_EQ(frame->menu_bar->FindItem(ID_GUI_CONFIG)->GetHelp(),
              "Disable all task pages and controls for configuring quorvane");

    const char* titles[] = {"&File", "&Task", "&Configure", "&Visual", "&GUI", "&Help"};
    // Must hold before the loop, which asks for the labels of menus 0 to 5.
    ASSERT_EQ(frame->menu_bar->GetMenuCount(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame->menu_bar->GetMenuLabel(i), titles[i]);
    // The count takes in separators as well as items that can be chosen.
    EXPECT_EQ(frame->task_menu->GetMenuItemCount(), 13u);
    // The Spine entries are left out altogether rather than greyed: FindItem gives null for an id
    // that no menu holds. The next test turns the task on and expects both.
    EXPECT_EQ(frame->menu_bar->FindItem(ID_TASK_SPINE), nullptr);
    EXPECT_EQ(frame->menu_bar->FindItem(ID_VISUAL_SPINE), nullptr);
}

TEST_F(menus_test, spine_items_follow_the_spine_task_and_live_disables_the_planes)
{
    build_frame(1280, 900, [] {
        res->spine_task->write(true);
        res->toggle_live->write(true);
    });
    ASSERT_NE(frame->menu_bar->FindItem(ID_TASK_SPINE), nullptr);
    EXPECT_EQ(frame->menu_bar->FindItem(ID_TASK_SPINE)->GetItemLabel(), "Spi&ne");
    ASSERT_NE(frame->menu_bar->FindItem(ID_VISUAL_SPINE), nullptr);
    // With live on, the Spine and Orthographic views are greyed, although Orthographic is enabled
    // in the test above; ID_VISUAL_NONE can still be chosen.
    EXPECT_FALSE(frame->menu_bar->IsEnabled(ID_VISUAL_SPINE));
    EXPECT_FALSE(frame->menu_bar->IsEnabled(ID_VISUAL_ORTHO));
    EXPECT_TRUE(frame->menu_bar->IsEnabled(ID_VISUAL_NONE));
    EXPECT_EQ(frame->view_notebook->GetPageCount(), 9u);
}

TEST_F(menus_test, toolbar_tools_kinds_and_first_states)
{
    build_frame();
    struct tool_case {
        int id;
        const char* label;
        wxItemKind kind;
        bool enabled;
        bool down;
    };
    // Drag starts down among the three radio tools. Single frame and All frames are check tools,
    // which the toolkit does not make exclusive, so the table states both: the first down, the
    // second up.
    const tool_case cases[] = {
        {ID_TOOL_LIVE, "Live", wxITEM_CHECK, false, false},
        // The Record page's rule: no image source, nothing to record from.
        {ID_TOOL_RECORD, "Record", wxITEM_CHECK, false, false},
        {ID_TOOL_CLEAR, "Clear", wxITEM_NORMAL, false, false},
        {ID_TOOL_PLAY, "Play", wxITEM_CHECK, false, false},
        {ID_TOOL_DRAG, "Drag", wxITEM_RADIO, true, true},
        {ID_TOOL_SELECT, "Select", wxITEM_RADIO, true, false},
        {ID_TOOL_DRAG_ZOOM, "Drag zoom", wxITEM_RADIO, true, false},
        {ID_TOOL_LOCK_ZOOM, "Lock zoom", wxITEM_CHECK, true, false},
        {ID_TOOL_INVERT_IMAGE, "Invert Image", wxITEM_NORMAL, true, false},
        {ID_TOOL_SINGLE_FRAME, "Single frame", wxITEM_CHECK, true, true},
        {ID_TOOL_ALL_FRAMES, "All frames", wxITEM_CHECK, true, false},
        {ID_TOOL_SHOW_LANDMARKS, "Display landmarks", wxITEM_CHECK, true, false},
        {ID_TOOL_SHOW_OBJECTS, "Display objects", wxITEM_CHECK, true, false},
    };
    for (const tool_case& c : cases) {
        wxToolBarToolBase* tool = frame->toolbar->FindById(c.id);
        ASSERT_NE(tool, nullptr) << c.id;
        EXPECT_EQ(tool->GetLabel(), c.label);
        EXPECT_EQ(tool->GetKind(), c.kind) << c.label;
        EXPECT_EQ(tool->IsEnabled(), c.enabled) << c.label;
        EXPECT_EQ(tool->IsToggled(), c.down) << c.label;
        EXPECT_TRUE(tool->GetShortHelp().empty());
    }
    // These ids exist, but no tool may carry them in a frame built with the fixture's defaults.
    EXPECT_EQ(frame->toolbar->FindById(ID_TOOL_SPARE_1), nullptr);
    EXPECT_EQ(frame->toolbar->FindById(ID_TOOL_SHOW_MODEL), nullptr);
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "0 frames recorded.");
    EXPECT_EQ(frame->frame_count_label->GetSize().x, 180);
    EXPECT_EQ(frame->toolbar->GetName(), "toolbar");
}

TEST_F(menus_test, a_found_pointer_enables_live_without_image_sources)
{
    build_frame(1280, 900, [] { res->pointer_source->write(sensor_polaris); });
    EXPECT_TRUE(frame->toolbar->GetToolEnabled(ID_TOOL_LIVE));
    // The frame follows the pointer source while no image source exists.
    res->pointer_source->write(sensor_none);
    // No events are flushed after the write, so the tool has to be disabled by the time write
    // returns.
    EXPECT_FALSE(frame->toolbar->GetToolEnabled(ID_TOOL_LIVE));
}

// A stored display value and what must remain of it after the start. In the four cases settled is
// the lowest bit of stored: 3 becomes 1 and 2 becomes 0, while 1 and 0 stay. The tools are down
// where settled is 1.
struct display_start_case {
    int stored;
    int settled;
    bool down;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const display_start_case& c, std::ostream* out)
{
    *out << "stored_" << c.stored;
}

class display_start_test : public ::testing::TestWithParam<display_start_case>, public qv_test::frame_fixture {};

TEST_P(display_start_test, a_forced_display_is_not_restored)
{
    const display_start_case c = GetParam();
    build_frame(1280, 900, [&] {
        res->see_draw->write(c.stored);
        res->see_mark->write(c.stored);
        res->see_ssm->write(c.stored);
    });
    // The correction has to reach the stored items, not just the look of the tools: after a stored
    // 3, read gives 1.
    EXPECT_EQ(res->see_draw->read(), c.settled);
    EXPECT_EQ(res->see_mark->read(), c.settled);
    EXPECT_EQ(res->see_ssm->read(), c.settled);
    EXPECT_EQ(frame->toolbar->GetToolState(ID_TOOL_SHOW_OBJECTS), c.down);
    EXPECT_EQ(frame->toolbar->GetToolState(ID_TOOL_SHOW_LANDMARKS), c.down);
}

INSTANTIATE_TEST_SUITE_P(values, display_start_test,
                         ::testing::Values(display_start_case{3, 1, true}, display_start_case{2, 0, false},
                                           display_start_case{1, 1, true}, display_start_case{0, 0, false}));

// A setting, the frame width it meets and the edge of the square tool images expected from the
// two.
struct icon_size_case {
    int icon_size;
    int frame_width;
    int pixels;
};

void PrintTo(const icon_size_case& c, std::ostream* out)
{
    *out << "size_" << c.icon_size << "_width_" << c.frame_width;
}

class icon_size_test : public ::testing::TestWithParam<icon_size_case>, public qv_test::frame_fixture {};

TEST_P(icon_size_test, image_set_follows_the_setting_or_the_width)
{
    const icon_size_case c = GetParam();
    build_frame(1280, 800);
    // The width is set before the icons are asked for, because a setting of -1 picks the image set
    // from the frame's width.
    frame->SetSize(c.frame_width, 800);
    frame->set_toolbar_icons(c.icon_size);
    EXPECT_EQ(frame->toolbar->GetToolBitmapSize(), wxSize(c.pixels, c.pixels));
    EXPECT_EQ(frame->tool_bitmaps[slot_drag].GetWidth(), c.pixels);
}

// With -1 the width decides: up to 1280 gives 24 pixels, 1281 to 1920 gives 32, and 1921 gives 48.
// Other settings ignore the width: 0 gives 24 even at 3000, and 1 gives 32 at 800. Values out of
// range go to the nearest end, so 5 gives 48 and -2 gives 24.
INSTANTIATE_TEST_SUITE_P(sizes, icon_size_test,
                         ::testing::Values(icon_size_case{-1, 1280, 24}, icon_size_case{-1, 1281, 32},
                                           icon_size_case{-1, 1920, 32}, icon_size_case{-1, 1921, 48},
                                           icon_size_case{5, 1280, 48}, icon_size_case{-2, 1921, 24},
                                           icon_size_case{1, 800, 32}, icon_size_case{0, 3000, 24}));

TEST_F(menus_test, new_icon_size_keeps_the_pause_image_on_a_pressed_play_tool)
{
    build_frame();
    // Play starts disabled and up, so the test sets both states by hand. ToggleTool sends no tool
    // event, so no playback command is triggered here.
    frame->toolbar->EnableTool(ID_TOOL_PLAY, true);
    frame->toolbar->ToggleTool(ID_TOOL_PLAY, true);
    frame->set_toolbar_icons(2);
    const wxBitmap shown = frame->toolbar->FindById(ID_TOOL_PLAY)->GetNormalBitmap();
    EXPECT_EQ(shown.GetWidth(), 48);
    EXPECT_TRUE(shown.ConvertToImage().GetData() != nullptr);
    // The images are kept in named variables because GetData points into the image's own buffer,
    // which has to outlive the comparisons.
    const wxImage pause = frame->tool_bitmaps[slot_pause].ConvertToImage();
    const wxImage play = frame->tool_bitmaps[slot_play].ConvertToImage();
    const wxImage tool = shown.ConvertToImage();
    // Three bytes of red, green and blue per pixel make 48 * 48 * 3 = 6912 bytes. Alpha is stored
    // apart and is not compared.
    EXPECT_TRUE(std::equal(tool.GetData(), tool.GetData() + 48 * 48 * 3, pause.GetData()));
    // Shows that the two images differ; if they were alike, the check above would pass with the
    // wrong one.
    EXPECT_FALSE(std::equal(tool.GetData(), tool.GetData() + 48 * 48 * 3, play.GetData()));
}

} // namespace
