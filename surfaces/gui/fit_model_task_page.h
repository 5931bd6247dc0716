#pragma once
// The Fit shape model task page: load a shape model, register it to placed landmarks, map
// target points from an object, run fitting iterations, map the fit back to an object's
// contours and save it. The page holds only its controls; the fits read them through the
// controls interface it implements.
#include "surfaces/fit_model_controls.h"

#include "app/side_pane_page.h"

class MainFrame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxRadioBox;
class wxSlider;
class wxStaticText;

class fit_model_task_page final : public side_pane_page, public fit_model_controls {
public:
    fit_model_task_page(wxNotebook* notebook, MainFrame& frame);
    ~fit_model_task_page() override;
    // The frame's Fit shape model page; null before it is built.
    static fit_model_task_page* of(const MainFrame& frame);

    // --- What the fits read -----------------------------------------------------------------
    bool lad_selected() const override;
    int search_range() const override;
    void set_search_scale(int maximum, const wxString& label) override;
    void search_range_to_maximum() override;
    bool flip_inside_out() const override;
    int frames_choice() const override;
    int every() const override;
    int contour_accuracy() const override;

    // The change procedure: the object choices, the landmark the page waits for and, after a
    // load, the registration type, each when what it shows changed in the pass.
    void FitModelChanged();

    // Both object choices list objects 0 .. CURRENT_MAX_OBJECTS - 1, keeping their selection
    // while it is still listed.
    void refill_object_choices();
    // The first model landmark without a placed landmark of its name, or "none".
    void show_undefined_landmark();
    // The modes/flexibility slider's label and range for the registration type; its value 0.
    void show_registration_type(bool lad);
    // After a load: SSM and selectable with shape modes, else LAD and fixed.
    void follow_new_model();
    // The review view reads the search and compounding sliders.
    void publish_review_values() const;

    wxStaticText* model_name = nullptr;
    wxStaticText* undefined_landmark = nullptr;
    wxButton* load = nullptr;
    wxButton* fit_landmarks = nullptr;
    wxChoice* points_from = nullptr;
    wxCheckBox* flip = nullptr;
    wxButton* map_points = nullptr;
    wxSlider* iterations = nullptr;
    wxStaticText* mode_label = nullptr;
    wxSlider* modes = nullptr;
    wxStaticText* search_label = nullptr;
    wxSlider* search = nullptr;
    wxRadioBox* registration_type = nullptr;
    wxButton* start = nullptr;
    wxSlider* compounding = nullptr;
    wxChoice* contours_to = nullptr;
    wxSlider* every_frames = nullptr;
    wxSlider* accuracy = nullptr;
    wxRadioBox* frames = nullptr;
    wxButton* map_contours = nullptr;
    wxButton* save = nullptr;

private:
    void build_load_group(wxSizer* group);
    void build_initialise_group(wxSizer* group);
    void build_register_group(wxSizer* group);
    void build_map_back_group(wxSizer* group);
    wxButton* add_button(wxSizer* group, int id, const wxString& label);
    wxSlider* add_slider(wxSizer* group, int id, const wxString& label, int value, int minimum, int maximum,
                         wxStaticText** label_text = nullptr);
    wxChoice* add_object_choice(wxSizer* group, int id, const wxString& label);
    wxSize units(int width, int height = -1) const;

    MainFrame& frame_;
};

inline constexpr const char* no_shape_model = "none";
