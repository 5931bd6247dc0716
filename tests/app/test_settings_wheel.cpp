// The wheel turned over the settings of a page scrolls the page and changes none of them: on
// every task page and view page of the wired program, with a recording open, the pointer is put
// on each slider, choice, spin control and combo box in turn (none has the focus) and the wheel
// is turned a step down, up, right and left (real wheel events of the display server).
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/gui_test_support.h"
#include "tests/support/pointer_wheel.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool is_setting(wxWindow* window)
{
    return dynamic_cast<wxSlider*>(window) || dynamic_cast<wxChoice*>(window) ||
           dynamic_cast<wxSpinCtrl*>(window) || dynamic_cast<wxSpinCtrlDouble*>(window) ||
           dynamic_cast<wxComboBox*>(window);
}

// What a control of the page holds, or nothing for a control that holds no setting.
std::string value_of(wxWindow* window)
{
    if (auto* slider = dynamic_cast<wxSlider*>(window))
        return std::to_string(slider->GetValue());
    if (auto* combo = dynamic_cast<wxComboBox*>(window))
        return combo->GetValue().utf8_string();
    if (auto* choice = dynamic_cast<wxChoice*>(window))
        return std::to_string(choice->GetSelection());
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(window))
        return std::to_string(spin->GetValue());
    if (auto* spin = dynamic_cast<wxSpinCtrlDouble*>(window))
        return std::to_string(spin->GetValue());
    if (auto* check = dynamic_cast<wxCheckBox*>(window))
        return check->GetValue() ? "on" : "off";
    return {};
}

// Every setting of the page below `parent` as "name=value", in the order of the window tree.
void collect(wxWindow* parent, std::vector<std::string>& settings, std::vector<wxWindow*>& wheeled)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (const std::string value = value_of(child); !value.empty())
            settings.push_back(child->GetName().utf8_string() + "=" + value);
        if (is_setting(child) && child->IsShown() && child->IsEnabled())
            wheeled.push_back(child);
        else
            collect(child, settings, wheeled);
    }
}

constexpr const char* turn_names[] = {"up", "down", "left", "right"};

std::vector<std::string> settings_of(wxWindow* page)
{
    std::vector<std::string> settings;
    std::vector<wxWindow*> unused;
    collect(page, settings, unused);
    return settings;
}

class settings_wheel : public spine_task_window_test, public ::testing::WithParamInterface<side_notebook> {
protected:
    settings_wheel() : spine_task_window_test("qv_settings_wheel") {}

    // Scrolls `page` so that `control` shows; the point of the screen in the middle of what shows
    // of it.
    static wxPoint bring_into_view(wxScrolledWindow* page, wxWindow* control)
    {
        int unit_x = 0, unit_y = 0;
        page->GetScrollPixelsPerUnit(&unit_x, &unit_y);
        page->Scroll(0, 0);
        qv_test::flush_events();
        const wxPoint client = page->ScreenToClient(control->GetScreenPosition());
        if (unit_y > 0)
            page->Scroll(0, std::max(0, (client.y - 10) / unit_y));
        qv_test::flush_events();
        wxRect shown = control->GetScreenRect();
        shown.Intersect(wxRect(page->GetScreenPosition(), page->GetClientSize()));
        return wxPoint(shown.x + shown.width / 2, shown.y + shown.height / 2);
    }

    // Lets the wheel's events arrive and be handled.
    static void settle()
    {
        wxStopWatch watch;
        while (watch.Time() < 60) {
            qv_test::flush_events();
            wxMilliSleep(5);
        }
    }
};

TEST_P(settings_wheel, turning_the_wheel_over_any_setting_of_any_page_changes_none)
{
    open_phantom();
    int wheeled_settings = 0, pages_scrolled = 0;
    wxNotebook* notebook = notebook_of(GetParam());
    for (std::size_t k = 0; k < notebook->GetPageCount(); ++k) {
        wxScrolledWindow* page = show_page(notebook, k);
        if (page == nullptr || !page->IsEnabled())
            continue;
        const std::string title = notebook->GetPageText(k).utf8_string();
        std::vector<std::string> unused;
        std::vector<wxWindow*> wheeled;
        collect(page, unused, wheeled);
        bool scrolled = false;
        for (wxWindow* setting : wheeled) {
            notebook->SetFocus();  // no setting has the focus, as while the user scrolls
            qv_test::flush_events();
            const wxPoint point = bring_into_view(page, setting);
            const std::vector<std::string> before = settings_of(page);
            const wxPoint start = page->GetViewStart();
            // Each step checked by itself: a step back could undo the change of the one before.
            for (auto turn : {qv_test::wheel_turn::down, qv_test::wheel_turn::up, qv_test::wheel_turn::right,
                              qv_test::wheel_turn::left}) {
                ASSERT_TRUE(qv_test::wheel_one_step(point, turn));
                settle();
                if (turn == qv_test::wheel_turn::down && page->GetViewStart() != start)
                    scrolled = true;
                EXPECT_EQ(settings_of(page), before)
                    << title << ": the wheel turned " << turn_names[static_cast<int>(turn)] << " over '"
                    << setting->GetName().utf8_string() << "' ("
                    << wxString(setting->GetClassInfo()->GetClassName()).utf8_string() << ") changed a setting";
            }
            ++wheeled_settings;
        }
        pages_scrolled += scrolled ? 1 : 0;
    }
    // The wheel over a setting scrolls the page it is on: some settings lie where their page can
    // still scroll down.
    EXPECT_GT(wheeled_settings, 0);
    EXPECT_GT(pages_scrolled, 0);
    std::printf("%d settings wheeled, %d pages scrolled by the wheel over one\n", wheeled_settings, pages_scrolled);
}

INSTANTIATE_TEST_SUITE_P(notebooks, settings_wheel,
                         ::testing::Values(side_notebook::task_pages, side_notebook::view_pages), side_notebook_name);

} // namespace
