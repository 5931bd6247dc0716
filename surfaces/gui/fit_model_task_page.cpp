/*
 * Builds the page as four groups of controls and keeps them in step with the loaded model, the
 * objects and the landmarks. Once built, the page registers itself as the model's controls, so
 * fits query the widgets directly, and its destructor gives that role back to the default
 * controls. Later changes arrive through FitModelChanged, which updates only the affected parts.
 * The slider values and the missing landmark are also copied into the shared page_values, so code
 * that changes them must publish them too.
 */
#include "surfaces/gui/fit_model_task_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/pane_text.h"
#include "app/task_page_lookup.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "views/review_page_values.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include <algorithm>

namespace {

constexpr long slider_style = wxSL_HORIZONTAL | wxSL_LABELS;
// Position of LAD in the radio box, which must agree with the order of the types array in
// build_register_group.
constexpr int lad_choice = 1;
// Top of the flexibility slider, used when it is built and again when show_registration_type
// returns from SSM modes to LAD.
constexpr int lad_flexibility_steps = 10;

// Gives null when there are no resources or no model, so callers test the result before use.
fit_model* shape_model()
{
    return res ? res->fit_model->current_value() : nullptr;
}

wxStaticBoxSizer* add_group(wxWindow* page, wxSizer* page_sizer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, title), wxVERTICAL);
    page_sizer->Add(group, 0, wxTOP | wxBOTTOM | wxEXPAND, 5);
    return group;
}

wxStaticText* add_text(wxWindow* page, wxSizer* sizer, const wxString& text)
{
    // The 10 taken off the width make up for the 5 of border on the left and on the right.
    auto* label = new pane_text(page, text, pane_text_width - 10);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    return label;
}

} // namespace

fit_model_task_page::fit_model_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN),
      frame_(frame)
{
    wxBoxSizer* page_sizer = set_up_task_page(*this, notebook, "Fit shape model");
    build_load_group(add_group(this, page_sizer, "Load shape model"));
    build_initialise_group(add_group(this, page_sizer, "Initialize from object"));
    build_register_group(add_group(this, page_sizer, "Register"));
    build_map_back_group(add_group(this, page_sizer, "Map back to object"));
    FitInside();
    // Done after the groups are built, because the model may query the page from here on and the
    // query methods use the widgets without a null test.
    if (fit_model* model = shape_model())
        model->controls = this;
    publish_review_values();
}

fit_model_task_page::~fit_model_task_page()
{
    // The model is left alone if other controls have registered since. Otherwise its pointer would
    // outlive this page.
    if (fit_model* model = shape_model(); model && model->controls == this)
        model->controls = &default_fit_model_controls();
}

fit_model_task_page* fit_model_task_page::of(const MainFrame& frame)
{
    return task_page_of<fit_model_task_page>(frame);
}

wxSize fit_model_task_page::units(int width, int height) const
{
    return dialog_units(frame_, width, height);
}

wxButton* fit_model_task_page::add_button(wxSizer* group, int id, const wxString& label)
{
    auto* button = new wxButton(this, id, label, wxDefaultPosition, units(100));
    group->Add(button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return button;
}

wxSlider* fit_model_task_page::add_slider(wxSizer* group, int id, const wxString& label, int value, int minimum,
                                          int maximum, wxStaticText** label_text)
{
    wxStaticText* text = add_text(this, group, label);
    // Only callers that change the label later pass a place to keep it. The label itself belongs
    // to the page either way.
    if (label_text)
        *label_text = text;
    auto* slider = new wxSlider(this, id, value, minimum, maximum, wxDefaultPosition, units(100), slider_style);
    // Paging moves one unit, the same as an arrow key, which suits ranges as short as 0 to 10.
    slider->SetPageSize(1);
    group->Add(slider, 0, wxLEFT | wxRIGHT, 5);
    return slider;
}

wxChoice* fit_model_task_page::add_object_choice(wxSizer* group, int id, const wxString& label)
{
    // The choice carries on below its label where the side pane is too narrow for both.
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* choice = new wxChoice(this, id, wxDefaultPosition, units(60));
    row->Add(choice, 0, wxALL, 5);
    group->Add(row, 0, wxEXPAND, 0);
    return choice;
}

void fit_model_task_page::build_load_group(wxSizer* group)
{
    add_text(this, group, "Current shape model:");
    model_name = add_text(this, group, no_shape_model);
    load = add_button(group, ID_SSM_LOAD_MODEL, "Load");
}

void fit_model_task_page::build_initialise_group(wxSizer* group)
{
    add_text(this, group, "Undefined landmarks:");
    undefined_landmark = add_text(this, group, no_shape_model);
    fit_landmarks = add_button(group, ID_SSM_FIT_LANDMARKS, "Fit to landmarks");
    points_from = add_object_choice(group, ID_SSM_CHOICE_1, "Points from:");
    flip = new wxCheckBox(this, wxID_ANY, "Flip inside/outside");
    group->Add(flip, 0, wxALL, 5);
    map_points = add_button(group, ID_SSM_MAP_POINTS, "Map points");
    // The contours choice does not exist yet, so this call fills only the points choice.
    // build_map_back_group calls it again once both are there.
    refill_object_choices();
    show_undefined_landmark();
}

void fit_model_task_page::build_register_group(wxSizer* group)
{
    iterations = add_slider(group, ID_SSM_SLIDER_1, "Number of iterations:", 10, 1, 50);
    modes = add_slider(group, ID_SSM_SLIDER_2, "Nonrigid flexibility:", 0, 0, lad_flexibility_steps, &mode_label);
    // Values count tenths of a millimetre, so the initial 100 stands for 10 mm. set_search_scale
    // may later replace both range and label.
    search = add_slider(group, ID_SSM_SEARCH_RANGE, "Search range (x0.1 mm):", 100, 0, 100, &search_label);
    const wxString types[] = {"&SSM", "&LAD"};
    registration_type = new wxRadioBox(this, ID_SSM_REGISTRATION_TYPE, "Registration type", wxDefaultPosition,
                                       wxDefaultSize, 2, types, 1, wxRA_SPECIFY_ROWS);
    registration_type->SetSelection(lad_choice);
    // Stays on LAD and locked until follow_new_model finds a model with shape modes.
    registration_type->Disable();
    group->Add(registration_type, 0, wxALL, 5);
    start = add_button(group, ID_SSM_DO_ICP, "Start registration");
    compounding = add_slider(group, ID_SSM_COMPOUNDING, "Display compounding:", 0, 0, 50);
}

void fit_model_task_page::build_map_back_group(wxSizer* group)
{
    contours_to = add_object_choice(group, ID_SSM_CHOICE_2, "Contours to:");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Every "), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    every_frames = new wxSlider(this, wxID_ANY, 1, 1, 50, wxDefaultPosition, units(56), slider_style);
    row->Add(every_frames, 0, 0, 0);
    row->Add(new wxStaticText(this, wxID_ANY, "frames"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    group->Add(row, 0, 0, 0);
    // Values count tenths of a pixel: the initial 1 is 0.1 pixel and the maximum 10 is a whole
    // pixel.
    accuracy = add_slider(group, wxID_ANY, "Contour accuracy (x0.1 pixels):", 1, 0, 10);
    const wxString choices[] = {"&All", "&Low", "&High"};
    frames = new wxRadioBox(this, wxID_ANY, "Frames", wxDefaultPosition, wxDefaultSize, 3, choices, 1, wxRA_SPECIFY_ROWS);
    group->Add(frames, 0, wxALL, 5);
    map_contours = add_button(group, ID_SSM_MAP_CONTOURS, "Map contours");
    save = add_button(group, ID_SSM_SAVE_SURFACE, "Save surface");
    refill_object_choices();
}

bool fit_model_task_page::lad_selected() const
{
    return registration_type->GetSelection() == lad_choice;
}

int fit_model_task_page::search_range() const
{
    return search->GetValue();
}

void fit_model_task_page::set_search_scale(int maximum, const wxString& label)
{
    search->SetRange(0, maximum);
    // A value that still fits is kept and a larger one is lowered: 100 becomes 40 when the new
    // maximum is 40. The result is published because setting it here sends no scroll event.
    if (search->GetValue() > maximum)
        search->SetValue(maximum);
    search_label->SetLabel(label);
    publish_review_values();
}

void fit_model_task_page::search_range_to_maximum()
{
    // Setting the value in code does not run the scroll handler, so the new range has to be
    // published here.
    search->SetValue(search->GetMax());
    publish_review_values();
}

bool fit_model_task_page::flip_inside_out() const
{
    return flip->GetValue();
}

int fit_model_task_page::frames_choice() const
{
    // Returns 0 for all frames, 1 for low and 2 for high, following the order of the labels in
    // build_map_back_group.
    return frames->GetSelection();
}

int fit_model_task_page::every() const
{
    return every_frames->GetValue();
}

int fit_model_task_page::contour_accuracy() const
{
    return accuracy->GetValue();
}

void fit_model_task_page::FitModelChanged()
{
    // The three tests are independent because one pass can carry several changes. A change of
    // buf_frames, for example, refreshes both the object lists and the landmark.
    if (res->object_flag->has_changed() || res->current_max_objects->has_changed() || res->buf_frames->has_changed())
        refill_object_choices();
    if (res->landmark->has_changed() || res->buf_frames->has_changed() || res->new_shape_model->has_changed())
        show_undefined_landmark();
    if (res->new_shape_model->has_changed())
        follow_new_model();
}

void fit_model_task_page::refill_object_choices()
{
    const contour_object* objects = res->object->current_value();
    // A negative count lists nothing, and a count that is too large stops at object_record_count -
    // 1 entries, which bounds the index into objects below.
    const long shown = std::clamp<long>(res->current_max_objects->current_value(), 0, object_record_count - 1);
    for (wxChoice* choice : {points_from, contours_to}) {
        if (choice == nullptr)
            continue;
        // The position is remembered, not the name, since Clear drops the selection. Position 3
        // survives while at least 4 objects are listed; otherwise, or if nothing was selected, the
        // first is chosen.
        const int kept = choice->GetSelection();
        choice->Clear();
        for (long i = 0; i < shown; ++i)
            choice->Append(objects[i].name);
        choice->SetSelection(kept >= 0 && kept < shown ? kept : 0);
    }
}

void fit_model_task_page::show_undefined_landmark()
{
    // This text remains in two cases: every model landmark is placed, or there is no model or
    // landmark list to compare.
    wxString first_missing = no_shape_model;
    const fit_model* model = shape_model();
    const landmarks* placed = res->landmarks->current_value();
    // Model landmarks are tried in the model's own order and the loop stops at the first without
    // an exact name match, so the user is led through them one at a time.
    if (model && placed)
        for (const model_landmark& mark : model->model_landmarks)
            if (std::none_of(placed->entries.begin(), placed->entries.end(),
                             [&](const landmark& entry) { return entry.name == mark.name; })) {
                first_missing = mark.name;
                break;
            }
    undefined_landmark->SetLabel(first_missing);
    page_values.undefined_landmarks = first_missing;
}

void fit_model_task_page::show_registration_type(bool lad)
{
    const fit_model* model = shape_model();
    mode_label->SetLabel(lad ? "Nonrigid flexibility:" : "Number of SSM modes:");
    // For SSM the maximum is the model's mode count, so a model with 12 modes gives 0 to 12. LAD,
    // or having no model, gives the fixed flexibility steps.
    modes->SetRange(0, lad || !model ? lad_flexibility_steps : model->mode_count);
    modes->SetValue(0);
}

void fit_model_task_page::follow_new_model()
{
    const fit_model* model = shape_model();
    const bool with_modes = model && model->mode_count > 0;
    // Setting the radio box in code sends no event, so the slider is brought into line by the
    // explicit call below.
    registration_type->SetSelection(with_modes ? 0 : lad_choice);
    registration_type->Enable(with_modes);
    show_registration_type(!with_modes);
}

void fit_model_task_page::publish_review_values() const
{
    page_values.search_range = search->GetValue();
    // The compounding slider is created after the search slider and counts as 0 until it exists.
    page_values.display_compounding = compounding ? compounding->GetValue() : 0;
}
