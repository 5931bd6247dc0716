// The GUI configuration dialog on the real main frame: each control writes its preference, the
// icon size reloads the toolbar, and the widest wheel zoom keeps the views' zoom positive.
#include "app/control_ids.h"
#include "config_dialog_fixture.h"
#include "outline/mouse_zoom.h"
#include "resources/resource_record.h"
#include "views/reslice_mouse_rules.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/toolbar.h>

namespace {

// Finds controls inside the GUI dialog by their id and drives them with the event a user's choice
// would send, so each test goes through the dialog's own handlers to the preferences.
class gui_config_test : public config_dialog_test {
protected:
    template <class T>
    T* control(int id) const
    {
        // The dialog as parent limits the search to its own children. A missing id and a control
        // of another class both come out null, and the failure then names the id.
        auto* found = dynamic_cast<T*>(wxWindow::FindWindowById(id, dialog(config_dialog::gui)));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    void choose(int id, int item)
    {
        auto* choice = control<wxChoice>(id);
        // SetSelection changes the control without sending an event, so the event follows by hand.
        // The selection is set first, so that a handler reading the control itself finds the new
        // item too.
        choice->SetSelection(item);
        send_command(choice, wxEVT_CHOICE, item, choice->GetString(static_cast<unsigned>(item)));
    }
};

TEST_F(gui_config_test, the_controls_show_the_defaults_and_write_their_preferences)
{
    // The defaults are checked before anything is written, as the choices below replace them.
    EXPECT_EQ(control<wxChoice>(ID_GUI_FONT)->GetStringSelection(), "Helvetica 10");
    EXPECT_EQ(control<wxChoice>(ID_GUI_ICON_SIZE)->GetStringSelection(), "auto");
    EXPECT_EQ(control<wxChoice>(ID_GUI_MIDDLE_BUTTON)->GetStringSelection(), "none");

    // Here the item's index is itself the stored value. The icon size differs: its list starts
    // with "auto", which is stored as -1.
    choose(ID_GUI_MIDDLE_BUTTON, 7);
    EXPECT_EQ(res->mouse_middle_override->read(), 7);
    choose(ID_GUI_RIGHT_BUTTON, 5);
    EXPECT_EQ(res->mouse_right_override->read(), 5);
    choose(ID_GUI_FONT, 6);
    EXPECT_EQ(res->glut_font->read(), 6);
    struct slider_row { int id; int position; long_res_t* resource; int min; int max; };
    // Each row moves its slider to one end of its range, such as 50 in 1 to 50 or 1 in 1 to 100,
    // so the limits themselves must reach the resource unchanged.
    for (const slider_row& r : {slider_row{ID_GUI_MOUSE_SENSITIVITY, 50, res->mouse_sensitivity, 1, 50},
                                slider_row{ID_GUI_CURSOR_ROTATION, 90, res->cursor_rotation, 1, 90},
                                slider_row{ID_GUI_CURSOR_MOVEMENT, 1, res->cursor_movement, 1, 100},
                                slider_row{ID_GUI_SCROLL_ZOOM, 100, res->scroll_zoom, 1, 100}}) {
        SCOPED_TRACE(r.id);
        auto* slider = control<wxSlider>(r.id);
        EXPECT_EQ(slider->GetMin(), r.min);
        EXPECT_EQ(slider->GetMax(), r.max);
        move_slider(slider, r.position);
        EXPECT_EQ(r.resource->read(), r.position);
    }
    auto* expert = control<wxCheckBox>(ID_GUI_EXPERT_MODE);
    expert->SetValue(true);
    send_command(expert, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(res->expert_mode->read());
    save_picture(dialog(config_dialog::gui), "config_gui");
}

TEST_F(gui_config_test, the_icon_size_reloads_the_toolbar_icons)
{
    wxToolBar* toolbar = frame->GetToolBar();
    ASSERT_NE(toolbar, nullptr);
    choose(ID_GUI_ICON_SIZE, 3);
    // Item n is stored as n - 1: item 3 gives 2, item 1 gives 0 and item 0, "auto", gives -1.
    EXPECT_EQ(res->icon_size->read(), 2);
    const wxSize large = toolbar->GetToolBitmapSize();
    choose(ID_GUI_ICON_SIZE, 1);
    EXPECT_EQ(res->icon_size->read(), 0);
    const wxSize small = toolbar->GetToolBitmapSize();
    EXPECT_LT(small.x, large.x);
    // Back to the large icons first: the toolbar is already small after item 1, so "auto" would
    // otherwise pass without reloading anything.
    choose(ID_GUI_ICON_SIZE, 3);
    choose(ID_GUI_ICON_SIZE, 0);
    EXPECT_EQ(res->icon_size->read(), -1);
    EXPECT_EQ(toolbar->GetToolBitmapSize(), small) << "a window 1280 pixels wide takes the small icons";
}

TEST_F(gui_config_test, the_widest_wheel_zoom_keeps_every_view_zoom_positive)
{
    move_slider(control<wxSlider>(ID_GUI_SCROLL_ZOOM), 100);
    const long percent = res->scroll_zoom->read();
    // One wheel notch is 120, so these are one and four notches each way. At 100 percent a plain
    // linear step would take a zoom of 1.0 to 0 after one notch back and to -3 after four.
    for (int rotation : {-120, 120, -480, 480}) {
        SCOPED_TRACE(rotation);
        const std::optional<double> reslice = view_wheel_zoom(1.0, percent, rotation, 120);
        ASSERT_TRUE(reslice);
        EXPECT_GT(*reslice, 0);
        EXPECT_GT(wheel_zoom(1.0, static_cast<double>(percent), rotation, 120), 0);
    }
}

} // namespace
