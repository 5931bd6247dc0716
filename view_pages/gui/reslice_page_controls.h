#pragma once
// What the Ortho and Reslice pages share: their engines, the slab slider's rebuild rule, the
// opacity in the 3-D view and the crop choice filled from the objects' surfaces.
#include <wx/event.h>

#include <initializer_list>

class reslice_internals;
class wxChoice;
class wxSlider;
class wxStaticText;
struct reslice_info;

// Entry `index` of RES_RESLICE and its engine (null while its page is not shown).
reslice_info& reslice_entry(int index);
reslice_internals* reslice_engine(int index);

// Sliders that rebuild a reslice apply their value only when the thumb is let go.
bool applies_slider_value(const wxScrollEvent& event);

// RES_RESLICE_OPACITY := position / 100, committed; the value text follows.
void write_reslice_opacity(int position, wxStaticText* value_text);
void show_reslice_opacity(wxSlider* slider, wxStaticText* value_text);

// "(none)", the objects with a surface and "(all)"; enabled when it lists any object.
void refill_crop_choice(wxChoice* choice);
// The crop integer of the selected item; false when nothing is selected.
bool selected_crop(const wxChoice* choice, int& value);

// Runs `action` on the engines of the entries that have one, in the order given.
template <typename Action>
void for_each_engine(std::initializer_list<int> entries, Action action)
{
    for (int entry : entries)
        if (reslice_internals* engine = reslice_engine(entry))
            action(*engine);
}

// The crop choices watch RES_SURFACE0 .. RES_SURFACE199 and OBJECT.
inline constexpr int object_surface_count = 200;
bool object_surfaces_changed();

// New or cleared frames: an engine places its plane again, an entry without one will.
void replace_plane_of(int entry);
