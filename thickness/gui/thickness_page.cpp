/*
 * Keeps the Thickness page's controls and the resources behind them in step. The constructor
 * builds the controls from the resources' current values and adds one shared listener to the
 * resources it watches. User input is written to a resource, and the change comes back through
 * changed, which updates the controls, has the measurement redone and rebuilds the surface lists.
 * The technique decides which model controls can be used. Ids, labels, controls and resources sit
 * in parallel arrays matched by index, so their orders must agree.
 */
#include "thickness/gui/thickness_page.h"

#include "app/control_ids.h"
#include "app/listener_ownership.h"
#include "app/main_frame.h"
#include "app/pane_text.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/cortical_surface_loss.h"
#include "thickness/thickness.h"
#include "thickness/thickness_page_rules.h"
#include "thickness/thickness_surface_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>
#include <wx/wupdlock.h>

#include <algorithm>

namespace {

// Serves both as the window's name in the constructor and as the search key in of, so the two
// cannot drift apart.
const char* const page_name = "thickness_page";
constexpr int border = 5;
// Stands for a parameter the user has not entered. An exact comparison works because the value is
// stored and read back, not calculated. The constant in thickness_operations.cpp must stay equal
// to it.
constexpr double unset = 1e10;

const wxColour light_grey(211, 211, 211);

// The model check boxes with their resources, in page order.
std::array<bool_res_t*, 8> model_resources()
{
    // An index here means the same box as in model_ids and model_labels in build, which also
    // counts on the first three being the ones for the "Inc:" row.
    return {res->thickness_inner_layer, res->thickness_outer_layer, res->thickness_metal, res->thickness_threshold,
            res->thickness_fwhm,        res->thickness_local_density, res->thickness_post_blur,
            res->thickness_endo_model};
}

std::array<bool_res_t*, 3> create_resources()
{
    // The same order as create_ids and create_labels in build.
    return {res->thickness_create_inner, res->thickness_create_outer, res->thickness_create_caps};
}

std::array<double_res_t*, 5> parameter_resources()
{
    // Three densities, then two blur widths. The tests for i >= 3 and the choice of index 1 for
    // the cortical density rest on this order, as do the id lists in build and parameter_entered.
    return {res->thickness_a, res->thickness_b, res->thickness_c, res->thickness_gauss, res->thickness_rect};
}

int object_count()
{
    // Holds the stored maximum within 0 and object_record_count - 1, so that loops over it stay
    // inside the range of surfaces the page watches. The clamp is done on the long, before it is
    // narrowed to int.
    return int(std::clamp<long>(res->current_max_objects->read(), 0, object_record_count - 1));
}

} // namespace

thickness_page::thickness_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL,
                       page_name),
      frame_(frame), changed_proc_(std::make_unique<pmf_functor<thickness_page>>(this, &thickness_page::changed))
{
    SetScrollRate(10, 10);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    notebook->AddPage(this, "Thickness", false);
    // The controls must exist before the listener is added and before apply_technique runs,
    // because both changed and apply_technique use them.
    build();
    std::vector<base_res_t*> watched = {res->thickness_line, res->thickness_width, res->thickness_type,
                                        res->thickness_in_frame, res->object_flag, res->redisplay_thickness};
    for (bool_res_t* r : model_resources())
        watched.push_back(r);
    for (bool_res_t* r : create_resources())
        watched.push_back(r);
    for (double_res_t* r : parameter_resources())
        watched.push_back(r);
    // One resource for each object, so that a surface appearing or going away in any of these
    // objects reaches changed.
    for (int i = 0; i < object_record_count - 1; ++i)
        watched.push_back(res->surface(i));
    for (base_res_t* r : watched)
        r->add_proc(changed_proc_.get());
    // Nothing can be chosen yet, since the current list holds just "(none)". rebuild_surface_lists
    // opens the surface operations once a surface is selected.
    for (wxWindow* w : std::initializer_list<wxWindow*>{map_over, compare, load_results, save_results, alternate_surface,
                                                        create, estimate, convert})
        w->Disable();
    apply_technique();
}

thickness_page::~thickness_page()
{
    // res can be null by the time the page is destroyed. Otherwise the listener has to be taken
    // off the resources here, before the member that owns it is freed, or they would keep a
    // pointer to a dead object.
    if (res != nullptr)
        detach_from_all_resources(changed_proc_.get());
}

thickness_page* thickness_page::of(const MainFrame& frame)
{
    // Null when the frame has no window of this name or when that window is of another class, so
    // callers test the result before using the page.
    return dynamic_cast<thickness_page*>(frame.FindWindow(page_name));
}

namespace {

// The width of a check box's text in the page's boxes: the indicator stands beside it.
constexpr int check_box_text_width = pane_text_width - 25;

} // namespace

void thickness_page::build()
{
    // Turns dialog units into pixels, so that widths follow the page's font; the height of -1
    // leaves the control its default.
    const auto width = [this](int units) { return wxSize(ConvertDialogToPixels(wxSize(units, 0)).x, -1); };
    const long slider_style = wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL;
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    sizer->Add(new wxStaticText(this, wxID_ANY, "Line length (mm):"), 0, wxALL, border);
    // The range of 1 to 100 stands for stored values of 0.1 to 10, the reverse of the division in
    // OnThicknessLineLength.
    line_length = new wxSlider(this, ID_THICKNESS_LINE_LENGTH, int(res->thickness_line->read() * 10), 1, 100,
                               wxDefaultPosition, width(100), slider_style);
    sizer->Add(line_length, 0, wxALL, border);
    width_text = new pane_text(this, "", pane_text_width);
    sizer->Add(width_text, 0, wxALL, border);
    line_width = new wxSlider(this, ID_THICKNESS_LINE_WIDTH, int(res->thickness_width->read()), 0, 50,
                              wxDefaultPosition, width(100), slider_style);
    sizer->Add(line_width, 0, wxALL, border);
    // The caption was created empty and gets its first text here, once width_text exists.
    show_line_width();

    // Rows carry on below where the side pane is too narrow for them.
    auto* technique_row = new wxWrapSizer(wxHORIZONTAL);
    technique_row->Add(new wxStaticText(this, wxID_ANY, "Technique:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    technique = new wxChoice(this, ID_THICKNESS_TECHNIQUE, wxDefaultPosition, width(60));
    for (const char* item : {"Manual", "Auto threshold", "FWHM", "CBM v1", "CBM v2", "Endo CBM v2", "SSC-CBM", "HRTC"})
        technique->Append(item);
    // The item's position is the stored technique number, so items cannot be reordered without
    // changing what stored values mean. A value outside 0 to 7 shows the nearest end: 9 would show
    // "HRTC".
    technique->SetSelection(int(std::clamp<long>(res->thickness_type->read(), 0, 7)));
    technique_row->Add(technique, 0, wxALL, border);
    sizer->Add(technique_row, 0, wxEXPAND);

    auto* model = new wxStaticBoxSizer(wxVERTICAL, this, "Model parameters");
    wxWindow* box = model->GetStaticBox();
    auto* include_row = new wxWrapSizer(wxHORIZONTAL);
    include_row->Add(new wxStaticText(box, wxID_ANY, "Inc:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    const int model_ids[8] = {ID_THICKNESS_INNER_LAYER, ID_THICKNESS_OUTER_LAYER, ID_THICKNESS_METAL,
                              ID_THICKNESS_THRESHOLD,   ID_THICKNESS_FWHM,        ID_THICKNESS_LOCAL_DENSITY,
                              ID_THICKNESS_POST_BLUR,   ID_THICKNESS_ENDO_MODEL};
    const char* model_labels[8] = {"inner", "outer", "metal", "Use thresholding", "Use local peak as density",
                                   "Use globally smoothed density", "Post-correct density for blur",
                                   "Use endocortical model"};
    for (std::size_t i = 0; i < model_boxes.size(); ++i) {
        model_boxes[i] = new pane_check_box(box, model_ids[i], model_labels[i], check_box_text_width);
        model_boxes[i]->SetValue(model_resources()[i]->read());
        // The three short boxes share the "Inc:" row; the other five each get a line of their own
        // in the loop after it.
        if (i < 3)
            include_row->Add(model_boxes[i], 0, wxALL, border);
    }
    model->Add(include_row, 0, wxEXPAND);
    for (std::size_t i = 3; i < model_boxes.size(); ++i)
        model->Add(model_boxes[i], 0, wxALL, border);
    auto* grid = new wxFlexGridSizer(2);
    const int parameter_ids[5] = {ID_THICKNESS_OUTER_DENSITY, ID_THICKNESS_CORTICAL_DENSITY, ID_THICKNESS_INNER_DENSITY,
                                  ID_THICKNESS_IN_PLANE_FWHM, ID_THICKNESS_OUT_PLANE_FWHM};
    const char* parameter_labels[5] = {"Outer density (HU)", "Cortical density (HU)", "Inner density (HU)",
                                       "In-plane FWHM (mm)", "Out-plane FWHM (mm)"};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        grid->Add(new wxStaticText(box, wxID_ANY, parameter_labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
        parameters[i] = new wxTextCtrl(box, parameter_ids[i], "", wxDefaultPosition, width(28), wxTE_PROCESS_ENTER);
        // Leaving a field has to be bound on the field itself, because focus events do not travel
        // up to parent windows as command events do. Enter is reported through wxTE_PROCESS_ENTER.
        parameters[i]->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
        grid->Add(parameters[i], 0, wxALL, border);
    }
    model->Add(grid);
    // The page's buttons take the toolkit's narrow frame: their long labels show whole in the pane
    // of a 1280-pixel screen.
    estimate = new wxButton(box, ID_ESTIMATE_CORTICAL_DENSITY, "Estimate cortical density", wxDefaultPosition, width(100),
                            wxBU_EXACTFIT);
    model->Add(estimate, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    convert = new wxButton(box, ID_THICKNESS_CONVERT_FWHM, "Convert thickness from FWHM", wxDefaultPosition, width(100),
                           wxBU_EXACTFIT);
    model->Add(convert, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    sizer->Add(model, 0, wxTOP | wxBOTTOM | wxEXPAND, border);
    show_parameters();

    auto* mapping = new wxStaticBoxSizer(wxVERTICAL, this, "Cortical thickness mapping");
    // box now means the second group. add_button captures it by reference, so the buttons below
    // become children of this group and not of the model parameters.
    box = mapping->GetStaticBox();
    auto* current_row = new wxWrapSizer(wxHORIZONTAL);
    current_row->Add(new wxStaticText(box, wxID_ANY, "Current surface:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    current_surface = new wxChoice(box, ID_THICKNESS_SURF_CHOICE, wxDefaultPosition, width(48));
    current_surface->Append("(none)");
    current_surface->SetSelection(0);
    current_surface->Disable();
    current_row->Add(current_surface, 0, wxALL, border);
    mapping->Add(current_row, 0, wxEXPAND);
    const auto add_button = [&](int id, const char* label) {
        auto* b = new wxButton(box, id, label, wxDefaultPosition, width(100), wxBU_EXACTFIT);
        mapping->Add(b, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
        return b;
    };
    map_over = add_button(ID_THICKNESS_SURF_FIT, "Map over current");
    compare = add_button(ID_THICKNESS_SURF_COMPARE, "Compare current to alternate");
    save_results = add_button(ID_THICKNESS_SURF_SAVE, "Save results for current");
    load_results = add_button(ID_THICKNESS_SURF_LOAD, "Load results to current");
    auto* alternate_row = new wxWrapSizer(wxHORIZONTAL);
    alternate_row->Add(new wxStaticText(box, wxID_ANY, "Alternate surface:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, border);
    alternate_surface = new wxChoice(box, ID_THICKNESS_SURF_CHOICE, wxDefaultPosition, width(48));
    const contour_object* objects = res->object->read();
    for (int i = 0; i < object_count(); ++i)
        alternate_surface->Append(objects[i].name);
    // Starts on the last object. Later rebuilds keep the position instead, or take the first
    // object if that position is gone.
    if (alternate_surface->GetCount() > 0)
        alternate_surface->SetSelection(int(alternate_surface->GetCount()) - 1);
    alternate_row->Add(alternate_surface, 0, wxALL, border);
    mapping->Add(alternate_row, 0, wxEXPAND);
    create = add_button(ID_THICKNESS_SURF_CREATE, "Create surface in alternate");
    auto* create_row = new wxWrapSizer(wxHORIZONTAL);
    const int create_ids[3] = {ID_THICKNESS_CREATE_INNER, ID_THICKNESS_CREATE_OUTER, ID_THICKNESS_CREATE_CAPS};
    const char* create_labels[3] = {"Inc. inner", "outer", "caps"};
    for (std::size_t i = 0; i < create_boxes.size(); ++i) {
        create_boxes[i] = new wxCheckBox(box, create_ids[i], create_labels[i]);
        create_boxes[i]->SetValue(create_resources()[i]->read());
        create_row->Add(create_boxes[i], 0, wxALL, border);
    }
    mapping->Add(create_row, 0, wxEXPAND);
    sizer->Add(mapping, 0, wxTOP | wxBOTTOM | wxEXPAND, border);
    SetSizer(sizer);
    // The contents' own size from the start: the first layout in a narrow pane then scrolls
    // instead of squeezing the check boxes below their size.
    FitInside();
}

void thickness_page::show_line_width()
{
    // Twice the stored width times xscale, then times ten for millimetres: a stored width of 5
    // with an xscale of 0.05 gives 5.00 mm.
    width_text->SetLabel(wxString::Format("Line width (pixels), currently %.2lf mm:",
                                          2.0 * double(res->thickness_width->read()) * res->xscale->read() * 10));
}

void thickness_page::show_parameters()
{
    const thickness* measurement = res->thickness->read();
    // Measured values are shown only from a fit that succeeded; without one, a parameter that is
    // not set stays blank.
    const bool fitted = measurement && measurement->fit_ok;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const double value = parameter_resources()[i]->read();
        const bool blur = i >= 3;
        wxString text;
        // A value the user entered stands on the normal background. Grey marks a parameter that is
        // not set, where the text, if any, comes from the measurement.
        if (value != unset) {
            text = parameter_text(value, blur);
            parameters[i]->SetBackgroundColour(wxNullColour);
        } else {
            if (fitted) {
                // The measurement has a single blur_sigma, so both blur fields show the same
                // figure.
                const double measured[5] = {measurement->density.outer, measurement->density.cortical,
                                            measurement->density.inner, measurement->blur_sigma, measurement->blur_sigma};
                text = parameter_text(measured[i], blur);
            }
            parameters[i]->SetBackgroundColour(light_grey);
        }
        // ChangeValue, unlike SetValue, sends no text event, so showing a value is not mistaken
        // for typing.
        parameters[i]->ChangeValue(text);
        parameters[i]->Refresh();
    }
}

// Runs once at construction and again from changed when the technique's number changes. The
// resources that go with the technique are written first, and then the controls are opened or
// closed to suit it.
void thickness_page::apply_technique()
{
    const long type = res->thickness_type->read();
    const thickness_technique t = thickness_technique_of(type);
    write_technique_resources(type);
    base_res_t::make_pending_writes_happen();
    using boxes = thickness_technique::boxes;
    // With cortical_only just index 1, the cortical density, can be edited; with any setting other
    // than these two, all five fields are closed.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->Enable(t.text_boxes == boxes::all || (t.text_boxes == boxes::cortical_only && i == 1));
    // "(none)" is always in the list, so a count above 1 means that at least one surface exists.
    estimate->Enable(t.estimate_allowed && current_surface->GetCount() > 1);
    for (wxCheckBox* b : model_boxes)
        b->Enable(t.manual);
    // This method only ever closes the button; going back to the manual technique does not open it
    // here.
    if (!t.manual)
        convert->Disable();
}

void thickness_page::rebuild_surface_lists()
{
    wxWindowUpdateLocker frozen(this);
    // Read before Clear, which drops the selections. What is kept is the position in each list,
    // not the object behind it.
    const int current_position = current_surface->GetSelection();
    const int alternate_position = alternate_surface->GetSelection();
    current_surface->Clear();
    alternate_surface->Clear();
    // The items carry pointers into the page's own members, which the choice does not own or copy,
    // so those members have to live as long as the list.
    current_surface->Append("(none)", &none_index_);
    const contour_object* objects = res->object->read();
    for (int i = 0; i < object_count(); ++i) {
        alternate_surface->Append(objects[i].name);
        // The current list skips objects without a surface, so a position there is not an object
        // number. If only object 2 has a surface, it stands at position 1 and its data points to
        // the number 2.
        object_index_[std::size_t(i)] = i;
        if (res->surface(i)->read())
            current_surface->Append(objects[i].name, &object_index_[std::size_t(i)]);
    }
    convert->Disable();
    const int alternates = int(alternate_surface->GetCount());
    if (alternates > 0)
        alternate_surface->SetSelection(alternate_position >= 0 && alternate_position < alternates ? alternate_position : 0);
    const int items = int(current_surface->GetCount());
    // Fewer than two items means that only "(none)" is left, so there is nothing to map or to
    // estimate from.
    if (items < 2) {
        current_surface->Disable();
        current_surface->SetSelection(0);
        enable_thickness_map_controls(false);
        estimate->Disable();
    } else {
        current_surface->Enable();
        current_surface->SetSelection(current_position >= 0 && current_position < items ? current_position : 0);
        enable_thickness_map_controls(true);
        const long type = res->thickness_type->read();
        // Numbers 3 to 6 are "CBM v1" to "SSC-CBM" in the list. apply_technique decides the same
        // button from estimate_allowed, so the two tests have to agree.
        estimate->Enable(type >= 3 && type <= 6);
    }
    // Position 0 is "(none)", so only a higher one stands for a surface.
    enable_surface_operations(current_surface->GetSelection() > 0);
}

void thickness_page::enable_surface_operations(bool enabled)
{
    // Saving is opened here even for a surface without results; OnThicknessSurfSave checks for
    // them itself.
    for (wxWindow* w : std::initializer_list<wxWindow*>{map_over, compare, save_results, load_results,
                                                        alternate_surface, create})
        w->Enable(enabled);
}

void thickness_page::surface_chosen()
{
    // In a script the Thickness task is brought up before the controls are switched.
    if (res->in_script->read()) {
        wxCommandEvent bring_forward;
        frame_.OnTaskThickness(bring_forward);
    }
    enable_surface_operations(current_object() != -1);
}

int thickness_page::current_object() const
{
    const int selection = current_surface->GetSelection();
    if (selection == wxNOT_FOUND)
        return -1;
    // The object number is read through the item's data, because the position says nothing about
    // it. Both no selection and an item without data give -1.
    const auto* index = static_cast<const int*>(current_surface->GetClientData(unsigned(selection)));
    return index ? *index : -1;
}

int thickness_page::alternate_object() const
{
    // Here the position is the object number, since this list holds the objects from 0 upwards
    // without gaps. With nothing selected it is wxNOT_FOUND, which is -1.
    return alternate_surface->GetSelection();
}

wxString thickness_page::current_object_name() const
{
    // Empty for "(none)", whose label would otherwise pass for an object's name in a script's
    // results path.
    return current_object() == -1 ? wxString() : current_surface->GetStringSelection();
}

void thickness_page::parameter_entered(int id, const wxString& text)
{
    const int ids[5] = {ID_THICKNESS_OUTER_DENSITY, ID_THICKNESS_CORTICAL_DENSITY, ID_THICKNESS_INNER_DENSITY,
                        ID_THICKNESS_IN_PLANE_FWHM, ID_THICKNESS_OUT_PLANE_FWHM};
    const auto at = std::find(std::begin(ids), std::end(ids), id);
    // An id that belongs to none of the five fields is ignored.
    if (at == std::end(ids))
        return;
    const std::size_t i = std::size_t(at - std::begin(ids));
    const std::optional<double> value = parse_parameter_text(text);
    if (value)
        parameters[i]->SetBackgroundColour(wxNullColour);
    // Text that gives no value stores unset, which hands the parameter back to the measurement,
    // shown on grey. Densities are stored as typed, while the two blur widths, typed as FWHM in
    // millimetres, are converted to sigma first.
    parameter_resources()[i]->write(!value ? unset : i >= 3 ? sigma_cm_from_fwhm_mm(*value) : *value);
    base_res_t::make_pending_writes_happen();
}

// The one listener behind all watched resources: it is not told which of them changed, so it asks
// each in turn. The technique comes first because apply_technique writes further resources. The
// measurement is redone before the fields are shown, so that they get the new values.
void thickness_page::changed()
{
    if (res->thickness_type->has_changed()) {
        technique->SetSelection(int(std::clamp<long>(res->thickness_type->read(), 0, 7)));
        apply_technique();
    }
    // The create boxes' resources are watched but not listed here, so switching them does not redo
    // the measurement.
    const base_res_t* remeasured_on[] = {res->thickness_in_frame, res->thickness_post_blur, res->thickness_fwhm,
                                         res->thickness_threshold, res->thickness_local_density,
                                         res->thickness_outer_layer, res->thickness_inner_layer, res->thickness_line,
                                         res->thickness_a, res->thickness_b, res->thickness_c, res->thickness_gauss,
                                         res->thickness_rect, res->thickness_width, res->thickness_metal,
                                         res->thickness_endo_model};
    if (std::any_of(std::begin(remeasured_on), std::end(remeasured_on), [](const base_res_t* r) { return r->has_changed(); })) {
        thickness* measurement = res->thickness->read();
        if (measurement && measurement->valid)
            measurement->remeasure();
        // Written even when there is no valid measurement to redo, since entered values still have
        // to appear in the fields. The test below stands apart because this resource can also
        // change on its own.
        res->redisplay_thickness->write();
    }
    if (res->redisplay_thickness->has_changed()) {
        wxWindowUpdateLocker frozen(this);
        show_parameters();
    }
    bool surfaces_changed = res->object_flag->has_changed();
    // Stops at the first changed surface, as one rebuild covers them all.
    for (int i = 0; i < object_record_count - 1 && !surfaces_changed; ++i)
        surfaces_changed = res->surface(i)->has_changed();
    if (surfaces_changed) {
        rebuild_surface_lists();
        // The user is not asked: the function passed in agrees to everything and the result is not
        // used. -2 matches no object number, unlike the destination that OnThicknessSurfCreate
        // passes.
        confirm_cortical_surface_loss(-2, [](const wxString&) { return true; });
    }
    // Setting a slider or a check box from code sends no event, so these updates do not write back
    // to the resources and start another round.
    if (res->thickness_line->has_changed())
        line_length->SetValue(int(res->thickness_line->read() * 10));
    if (res->thickness_width->has_changed()) {
        line_width->SetValue(int(res->thickness_width->read()));
        show_line_width();
    }
    for (std::size_t i = 0; i < model_boxes.size(); ++i)
        if (model_resources()[i]->has_changed())
            model_boxes[i]->SetValue(model_resources()[i]->read());
    // When write_boundary turns on the other boundary, this is where that box gets its tick.
    for (std::size_t i = 0; i < create_boxes.size(); ++i)
        if (create_resources()[i]->has_changed())
            create_boxes[i]->SetValue(create_resources()[i]->read());
    // The line-width caption may have taken another line: the scrolled area follows first.
    FitInside();
    Layout();
}
