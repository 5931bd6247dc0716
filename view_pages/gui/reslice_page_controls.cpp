/*
 * Gives the reslice pages access to the entries of res->reslice and to the engine each entry
 * points to through owner, and keeps their opacity and crop controls in step with the resources.
 * The crop choice carries an integer with each item: refill_crop_choice() stores it and
 * selected_crop() takes it back.
 */
#include "view_pages/gui/reslice_page_controls.h"

#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "view_pages/reslice_page_rules.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

reslice_info& reslice_entry(int index)
{
    return res->reslice->read()[index];
}

reslice_internals* reslice_engine(int index)
{
    return reslice_entry(index).owner;
}

bool applies_slider_value(const wxScrollEvent& event)
{
    return event.GetEventType() == wxEVT_SCROLL_THUMBRELEASE || event.GetEventType() == wxEVT_SCROLL_CHANGED;
}

void write_reslice_opacity(int position, wxStaticText* value_text)
{
    // Position 35 becomes 0.35, both in the text and in the resource.
    const double opacity = position / 100.0;
    value_text->SetLabel(slider_value_text(opacity));
    res->reslice_opacity->write(opacity);
}

void show_reslice_opacity(wxSlider* slider, wxStaticText* value_text)
{
    const double opacity = res->reslice_opacity->read();
    slider->SetValue(static_cast<int>(100 * opacity));
    value_text->SetLabel(slider_value_text(opacity));
}

void refill_crop_choice(wxChoice* choice)
{
    const contour_object* objects = res->object->read();
    // The upper bound is one less than the number of records, so the loop stops before the last
    // record even if the resource holds a larger count.
    const int shown = static_cast<int>(std::clamp<long>(res->current_max_objects->read(), 0, object_record_count - 1));
    std::vector<wxString> names;
    std::vector<bool> surfaces;
    for (int i = 0; i < shown; ++i) {
        names.push_back(objects[i].name);
        surfaces.push_back(res->surface(i)->read() != nullptr);
    }
    wxWindow* page = choice->GetParent();
    // Freezing keeps the half-filled list off the screen; the Thaw() at the end must match it.
    page->Freeze();
    choice->Clear();
    const std::vector<crop_item> items = crop_choice_items(names, surfaces);
    for (const crop_item& item : items)
        choice->Append(item.label, reinterpret_cast<void*>(static_cast<std::intptr_t>(item.value)));
    choice->Enable(items.size() >= 2);
    // Clear() drops the old selection, so a caller has to bring its engine's crop into line
    // itself.
    choice->SetSelection(0);
    page->Thaw();
}

bool selected_crop(const wxChoice* choice, int& value)
{
    const int selection = choice->GetSelection();
    if (selection == wxNOT_FOUND)
        return false;
    // The pointer only carries the integer and must not be dereferenced.
    value = static_cast<int>(reinterpret_cast<std::intptr_t>(choice->GetClientData(static_cast<unsigned>(selection))));
    return true;
}

void replace_plane_of(int entry)
{
    if (reslice_internals* engine = reslice_engine(entry))
        engine->reset_plane();
    else
        reslice_entry(entry).placed = false;
}

bool object_surfaces_changed()
{
    // Stops at the first change found, so the answer does not tell which object changed.
    if (res->object_flag->has_changed())
        return true;
    for (int i = 0; i < object_surface_count; ++i)
        if (res->surface(i)->has_changed())
            return true;
    return false;
}
