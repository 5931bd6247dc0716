#pragma once
// What the shape-model fits read of the Fit shape model page: the page implements it, tests
// give their own, and without a page the controls' starting values hold.
#include <wx/string.h>

class fit_model_controls {
public:
    virtual ~fit_model_controls() = default;

    // "Registration type": true for LAD, false for SSM.
    virtual bool lad_selected() const { return true; }
    // The search-range slider's value and range, with the label beside it.
    virtual int search_range() const { return search_value; }
    virtual void set_search_scale(int maximum, const wxString& label)
    {
        search_maximum = maximum;
        search_value = search_value > maximum ? maximum : search_value;
        (void)label;
    }
    virtual void search_range_to_maximum() { search_value = search_maximum; }
    // "Flip inside/outside".
    virtual bool flip_inside_out() const { return false; }
    // "Frames": 0 All, 1 Low, 2 High.
    virtual int frames_choice() const { return 0; }
    // The slider between "Every " and "frames".
    virtual int every() const { return 1; }
    // "Contour accuracy (x0.1 pixels):".
    virtual int contour_accuracy() const { return 1; }

protected:
    int search_value = 100;
    int search_maximum = 100;
};

// The controls' starting values, used while no page is installed.
fit_model_controls& default_fit_model_controls();
