#pragma once
// One page of the view notebook built the common way: a scrolled panel appended to the
// notebook, controls added top to bottom, captioned sliders with a value text, and the
// manipulator sizes. The main window finds its pages through view_page_of.
#include "app/main_frame.h"

#include <wx/notebook.h>
#include "app/side_pane_page.h"

#include <functional>

class wxCheckBox;
class wxChoice;
class wxRadioBox;
class wxSizer;
class wxSlider;
class wxStaticText;

class view_page_panel : public side_pane_page {
public:
    view_page_panel(wxNotebook* notebook, const wxString& title, MainFrame& frame);

    // Lays the page out again and refits its scrolled area.
    void refit();

protected:
    struct captioned_slider {
        wxStaticText* value_text;
        wxSlider* slider;
    };
    // Caption and value text in a row, the slider without labels below it.
    captioned_slider add_captioned_slider(const wxString& caption, int id, int min, int max, int position, double shown);
    // The slab thickness, fast mode, compounding and 3-D opacity rows of the reslice pages,
    // with the values of reslice entry `entry`.
    struct reslice_settings {
        captioned_slider thickness;
        wxCheckBox* faster;
        wxRadioBox* compounding;
        captioned_slider opacity;
    };
    struct reslice_setting_ids {
        int thickness, faster, compounding, opacity;
    };
    reslice_settings add_reslice_settings(reslice_setting_ids ids, int entry);
    // A slider with its own value and min/max labels, after an optional caption.
    wxSlider* add_labelled_slider(wxSizer* sizer, const wxString& caption, int id, int min, int max, int position);
    // "Crop to surface: " and its choice holding "(none)", selected and disabled.
    wxChoice* add_crop_row(int id);
    wxStaticText* add_text(const wxString& text);
    // Adds a grid of two columns to the column, for manipulators with their captions below them;
    // the result places a window in the grid's next cell.
    std::function<void(wxWindow*)> add_manipulator_grid();
    // A button `width` dialog units wide (-1 default), centred.
    void add_button(const wxString& label, int id, int width);

    // Pixels of dialog units of the main window.
    wxSize units(int width, int height = -1) const;
    // The manipulators' unit: 50 horizontal dialog units.
    int manipulator_size() const;

    MainFrame& frame;
    wxSizer* column;
};

// The view page of that class among the view notebook's children (also a page the notebook
// does not show); null when there is none.
template <typename Page>
Page* view_page_of(const MainFrame& frame)
{
    if (frame.view_notebook == nullptr)
        return nullptr;
    for (wxWindow* child : frame.view_notebook->GetChildren())
        if (auto* page = dynamic_cast<Page*>(child))
            return page;
    return nullptr;
}
