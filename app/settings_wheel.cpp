#include "app/settings_wheel.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/eventfilter.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

namespace {

bool is_setting(wxWindow* window)
{
    return dynamic_cast<wxSlider*>(window) || dynamic_cast<wxChoice*>(window) ||
           dynamic_cast<wxSpinCtrl*>(window) || dynamic_cast<wxSpinCtrlDouble*>(window) ||
           dynamic_cast<wxComboBox*>(window);
}

// The setting `window` is or belongs to, or null.
wxWindow* setting_of(wxWindow* window)
{
    for (; window != nullptr && !window->IsTopLevel(); window = window->GetParent())
        if (is_setting(window))
            return window;
    return nullptr;
}

bool has_focus_within(wxWindow* window)
{
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent())
        if (focus == window)
            return true;
    return false;
}

// The toolkit's slider turns at the wheel before the window hears it; while it has no focus its
// own turn is stopped and the wheel goes on to the windows around it, as over a label.
gboolean pass_wheel_on(GtkWidget* scale, GdkEvent*, gpointer slider)
{
    if (has_focus_within(static_cast<wxWindow*>(slider)))
        return FALSE;
    g_signal_stop_emission_by_name(scale, "scroll-event");
    return FALSE;
}

void stop_slider_turning_by_itself(GtkWidget* widget, gpointer slider)
{
    if (GTK_IS_SCALE(widget))
        g_signal_connect(widget, "scroll-event", G_CALLBACK(pass_wheel_on), slider);
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), stop_slider_turning_by_itself, slider);
}

class settings_wheel_filter : public wxEventFilter {
public:
    void watch(wxScrolledWindow* page)
    {
        pages.insert(page);
        page->Bind(wxEVT_DESTROY, [this, page](wxWindowDestroyEvent& event) {
            if (event.GetWindow() == page)
                pages.erase(page);
            event.Skip();
        });
        // Sliders are made after their page: each is seen as the toolkit realises it.
        page->Bind(wxEVT_CREATE, [](wxWindowCreateEvent& event) {
            if (auto* slider = dynamic_cast<wxSlider*>(event.GetWindow()))
                stop_slider_turning_by_itself(static_cast<GtkWidget*>(slider->GetHandle()), slider);
            event.Skip();
        });
    }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_MOUSEWHEEL)
            return Event_Skip;
        wxWindow* setting = setting_of(dynamic_cast<wxWindow*>(event.GetEventObject()));
        if (setting == nullptr || has_focus_within(setting))
            return Event_Skip;
        wxScrolledWindow* page = page_of(setting);
        if (page == nullptr)
            return Event_Skip;
        scroll(page, static_cast<wxMouseEvent&>(event));
        return Event_Processed;
    }

private:
    wxScrolledWindow* page_of(wxWindow* setting) const
    {
        for (wxWindow* window = setting->GetParent(); window != nullptr && !window->IsTopLevel();
             window = window->GetParent())
            if (auto* page = dynamic_cast<wxScrolledWindow*>(window); page != nullptr && pages.count(page))
                return page;
        return nullptr;
    }

    // Scrolls `page` as its own wheel would: a line per step and line of the wheel, up (or left)
    // for a positive vertical turn, right for a positive sideways one.
    static void scroll(wxScrolledWindow* page, const wxMouseEvent& wheel)
    {
        if (wheel.GetWheelDelta() <= 0)
            return;
        const int steps = wheel.GetWheelRotation() / wheel.GetWheelDelta();
        const int lines = steps * wheel.GetLinesPerAction();
        const wxPoint start = page->GetViewStart();
        if (wheel.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL)
            page->Scroll(-1, std::max(0, start.y - lines));
        else
            page->Scroll(std::max(0, start.x + lines), -1);
    }

    std::set<wxScrolledWindow*> pages;
};

} // namespace

void let_wheel_over_settings_scroll(wxScrolledWindow* page)
{
    static settings_wheel_filter* filter = [] {
        auto* made = new settings_wheel_filter;
        wxEvtHandler::AddFilter(made);
        return made;
    }();
    filter->watch(page);
}
