/*
 * Builds the thickness page from tables that pair control ids with resources, and carries values
 * both ways between them. User actions arrive as an id and are written to the resource stored with
 * it; changed() copies altered resources back to the widgets, raises redisplay_thickness when the
 * drawing is affected and recolours the surfaces. The constructor also installs a callback through
 * which the surface-map controls are enabled or disabled, and the destructor withdraws it.
 */
#include "view_pages/gui/thickness_view_page.h"

#include "thickness/thickness_surface_display.h"

#include "app/control_ids.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "thickness/thickness.h"
#include "view_pages/thickness_map_colouring.h"
#include "view_pages/view_page_texts.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include <algorithm>

namespace {

// A name's position is the value held in thickness_disp_map, so "density (HU)" is 2; reordering
// the list would change what a stored value selects.
const wxString map_names[] = {"thickness (mm)",  "mass (HUmm)",     "density (HU)",     "FWHM blur (mm)",
                              "endocortical (mm)", "trabecular (HU)", "joint space (mm)", "soft tissue (HU)"};

// One line of the constructor's slider table. The limits are slider steps in the unit the caption
// gives: 500 under "0.1x mm" means 50 mm.
struct slider_row {
    const char* caption;
    int id;
    long_res_t* resource;
    int min, max;
    bool enabled;  // at start; the Thickness task page enables the others when it has a surface
};

// The measurement as the page reports it.
thickness_result result_of(const thickness& t)
{
    // Copies values without converting them; only the names differ. The first and second edges
    // become the outer and inner ones, and outer_first becomes the joint edge.
    thickness_result r;
    r.performed = t.valid;
    r.succeeded = t.fit_ok;
    r.outer_edge = t.positions.first_edge;
    r.inner_edge = t.positions.second_edge;
    r.endo_edge = t.positions.extended_second_edge;
    r.joint_edge = t.positions.outer_first;
    r.blur_sigma = t.blur_sigma;
    r.residual_error = t.rms_residual;
    r.thickness_error = t.error.thickness;
    r.joint_error = t.error.outer_layer;
    r.blur_error = t.error.blur;
    r.endo_error = t.error.endo;
    r.joint_mode = t.outer_layer;
    return r;
}

int as_position(long value)
{
    // Bounds the value before narrowing it to int, so that a huge long cannot wrap round: 5000000
    // becomes 1000000.
    return static_cast<int>(std::clamp<long>(value, -1000000, 1000000));
}

} // namespace

thickness_view_page::thickness_view_page(wxNotebook* notebook, MainFrame& main_frame)
    : view_page_panel(notebook, "Thickness", main_frame)
{
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Surface display");
    // The box spans the page's width: side margins would leave its longest colour map's name
    // less room than the toolkit asks for it in the narrower pane a scroll bar leaves.
    column->Add(box, 0, wxTOP | wxBOTTOM | wxEXPAND, 5);
    const auto choice_row = [this, box](const char* caption, int id, int width, const wxString* items, int count,
                                        long selection) {
        // The row carries on below where the side pane is too narrow for it; a choice on a line of
        // its own then has the box's whole width.
        auto* row = new wxWrapSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        auto* choice = new wxChoice(this, id, wxDefaultPosition, wxSize(units(width).x, -1), count, items);
        // A stored value outside the list selects the nearest end: with eight items 12 selects 7
        // and -1 selects 0.
        choice->SetSelection(static_cast<int>(std::clamp<long>(selection, 0, count - 1)));
        // Stays disabled until the callback installed further down is called with true.
        choice->Disable();
        row->Add(choice);
        box->Add(row, 0, wxTOP | wxBOTTOM | wxEXPAND, 5);
        return choice;
    };
    map = choice_row("Colour with: ", ID_THICKNESS_VIEW_MAP, 60, map_names, 8, res->thickness_disp_map->read());
    // wxChoice takes an array of wxString and keeps its own copies, so a local array is enough.
    wxString colour_names[colour_map_names.size()];
    std::copy(colour_map_names.begin(), colour_map_names.end(), colour_names);
    colour = choice_row("Using: ", ID_THICKNESS_VIEW_COLOUR, 80, colour_names, static_cast<int>(colour_map_names.size()),
                        res->thickness_disp_col->read());
    // The loop below indexes this table by the size of sliders, so there must be a row for each of
    // its eight places. The row order is also the order on the page.
    const slider_row rows[] = {
        {"Max thickness (0.1x mm):", ID_THICKNESS_VIEW_SCALE_MM, res->thickness_scale_mm, 1, 500, true},
        {"Density range (100x HU):", ID_THICKNESS_VIEW_SCALE_HU, res->thickness_scale_hu, 1, 200, true},
        {"Density offset (100x HU):", ID_THICKNESS_VIEW_ZERO_HU, res->thickness_zero_hu, -100, 100, true},
        {"Mass range (1000x HUmm):", ID_THICKNESS_VIEW_SCALE_HU_MM, res->thickness_scale_humm, 1, 100, true},
        {"Smoothing:", ID_THICKNESS_VIEW_SMOOTH, res->thickness_smooth, 0, 20, false},
        {"Fill missing data (%):", ID_THICKNESS_VIEW_SMOOTH_FILL, res->thickness_smooth_fill, 0, 100, false},
        {"Reject angle above (deg):", ID_THICKNESS_VIEW_OUTLIER_REJECT, res->thickness_outlier_reject, 5, 90, false},
        {"Reject offset above (pixels):", ID_THICKNESS_VIEW_DISTANCE_REJECT, res->thickness_distance_reject, 1, 40, false},
    };
    for (std::size_t k = 0; k < sliders.size(); ++k) {
        const slider_row& row = rows[k];
        wxSlider* slider = add_labelled_slider(box, row.caption, row.id, row.min, row.max, as_position(row.resource->read()));
        slider->Enable(row.enabled);
        // Id, resource and widget are kept together so that setting_moved() and changed() can
        // handle every slider in one loop.
        sliders[k] = {row.id, row.resource, slider};
    }
    // The Thickness task page enables the six surface-map controls while it has a surface.
    installed_thickness_map_controls_enabler() = [this](bool enabled) {
        map->Enable(enabled);
        colour->Enable(enabled);
        // The last four sliders are picked by a range of ids, which relies on the smoothing and
        // rejection ids being numbered together and the scale sliders' ids lying outside that
        // range. Together with the two choices they make up the six controls.
        for (const setting_slider& s : sliders)
            if (s.id >= ID_THICKNESS_VIEW_SMOOTH && s.id <= ID_THICKNESS_VIEW_DISTANCE_REJECT)
                s.slider->Enable(enabled);
    };
    for (std::size_t k = 0; k < results.size(); ++k)
        results[k] = add_text("");
    show_results();
    auto* lines = new wxStaticBoxSizer(wxVERTICAL, this, "Line display");
    column->Add(lines, 0, wxALL, 5);
    // The widget pointer is null in these rows because the boxes do not exist yet; the loop stores
    // the complete records in checks.
    const line_check line_rows[] = {{ID_THICKNESS_VIEW_DATA, res->thickness_disp_data, nullptr},
                                    {ID_THICKNESS_VIEW_MODEL, res->thickness_disp_func, nullptr},
                                    {ID_THICKNESS_VIEW_DECONVOLVED, res->thickness_disp_step, nullptr}};
    const char* labels[] = {"original data", "optimised blurred model", "deconvolved model"};
    for (std::size_t k = 0; k < checks.size(); ++k) {
        auto* check = new wxCheckBox(this, line_rows[k].id, labels[k]);
        check->SetValue(line_rows[k].resource->read());
        lines->Add(check, 0, wxALL, 5);
        checks[k] = {line_rows[k].id, line_rows[k].resource, check};
    }
}

// Serves the two choices and the sliders alike. Only the resource is written here, and an id that
// matches no control writes nothing.
void thickness_view_page::setting_moved(int id, int value)
{
    if (id == ID_THICKNESS_VIEW_MAP)
        res->thickness_disp_map->write(value);
    else if (id == ID_THICKNESS_VIEW_COLOUR)
        res->thickness_disp_col->write(value);
    for (const setting_slider& s : sliders)
        if (s.id == id)
            s.resource->write(value);
}

void thickness_view_page::check_clicked(int id)
{
    // The new state is taken from the box itself, so this has to run after the box has toggled.
    for (const line_check& c : checks)
        if (c.id == id)
            c.resource->write(c.box->GetValue());
}

void thickness_view_page::show_results()
{
    // With no measurement a default-constructed result is passed on, so the six labels still get
    // texts.
    const thickness* measurement = res->thickness->read();
    const std::array<wxString, 6> lines = thickness_result_texts(measurement ? result_of(*measurement) : thickness_result{});
    for (std::size_t k = 0; k < results.size(); ++k)
        results[k]->SetLabel(lines[k]);
}

thickness_view_page::~thickness_view_page()
{
    // The callback captured this page; left installed, it would reach destroyed widgets when next
    // called.
    installed_thickness_map_controls_enabler() = nullptr;
}

void thickness_view_page::changed()
{
    // The list holds the line switches, the map and the scales. The choice of colours and the
    // smoothing and rejection settings are absent: they lead to a recolouring below but do not
    // raise the redisplay flag.
    const bool redraw = res->thickness_disp_data->has_changed() || res->thickness_disp_func->has_changed() ||
                        res->thickness_disp_step->has_changed() || res->dicom_redraw->has_changed() ||
                        res->thickness_disp_map->has_changed() || res->thickness_scale_mm->has_changed() ||
                        res->thickness_scale_hu->has_changed() || res->thickness_zero_hu->has_changed() ||
                        res->thickness_scale_humm->has_changed();
    // Raised once a pass: this procedure watches the flag it raises.
    if (redraw && !res->redisplay_thickness->has_changed()) {
        res->redisplay_thickness->write_no_changeprocs();
        base_res_t::make_pending_writes_happen();
    }
    for (const line_check& c : checks)
        if (c.resource->has_changed())
            c.box->SetValue(c.resource->read());
    bool settings_changed = false;
    for (const setting_slider& s : sliders)
        if (s.resource->has_changed()) {
            s.slider->SetValue(as_position(s.resource->read()));
            settings_changed = true;
        }
    // The choices need their own loop because their positions are limited to the list's length,
    // not by as_position().
    for (auto [choice, resource] : {std::pair{map, res->thickness_disp_map}, std::pair{colour, res->thickness_disp_col}})
        if (resource->has_changed()) {
            choice->SetSelection(static_cast<int>(std::clamp<long>(resource->read(), 0, choice->GetCount() - 1)));
            settings_changed = true;
        }
    // Any changed slider or choice leads here, but the pending writes are carried out only if the
    // recolouring returns more than zero.
    if (settings_changed && recolour_thickness_surfaces(static_cast<int>(res->thickness_disp_map->read())) > 0)
        base_res_t::make_pending_writes_happen();
    // Painting is held back while the labels are replaced, so that the report changes as a whole.
    if (res->redisplay_thickness->has_changed()) {
        Freeze();
        show_results();
        Thaw();
    }
    refit();
}
