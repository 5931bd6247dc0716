/*
 * Builds the Strain page and keeps it in step with the program's resources. The constructor lays
 * out the depth text, the template button and three groups of controls, whose starting values are
 * read from the resources and clamped to the slider ranges. From then on settings_changed runs as
 * a change procedure: it may bring the page forward, switch the display to strain or refresh the
 * depth text. Control events are not handled here; the ids given to the controls lead them to
 * handlers elsewhere.
 */
#include "strain/gui/strain_task_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "app/pane_text.h"
#include "app/strain_page_display.h"
#include "resources/resource_record.h"
#include "resources/saturated_int.h"
#include "strain/strain_preset_counts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

wxStaticBoxSizer* add_group(wxWindow* page, wxSizer* page_sizer, const wxString& title)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, title), wxVERTICAL);
    page_sizer->Add(group, 0, wxTOP | wxBOTTOM, 5);
    return group;
}

// This is a zero-based notebook position, compared with the current page and passed to
// SetSelection. It has to follow the order in which the pages are added.
constexpr long strain_page = 9;

// The page comes forward when the display mode changed, frames arrived or a template was set.
bool page_wanted()
{
    if (res->rf_display->has_changed())
        return true;
    // A change in the frame count decides alone: when it drops to 0 the answer is false, even if a
    // template was set at the same time.
    if (res->buf_frames->has_changed())
        return res->buf_frames->read() > 0;
    // Clearing the template also counts as a change, but the empty path keeps the page from coming
    // forward.
    return res->template_filename->has_changed() && !res->template_filename->read().GetFullPath().empty();
}

}  // namespace

strain_task_page::strain_task_page(wxNotebook* notebook)
    : side_pane_page(notebook, wxID_ANY), notebook_(notebook)
{
    SetScrollRate(10, 10);
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(page_sizer);
    depth = new wxStaticText(this, wxID_ANY, "Current imaging depth unknown");
    page_sizer->Add(depth, 0, wxALL, 5);
    // Replaces the placeholder text if RF data is already loaded. It writes to the depth label, so
    // it cannot run before that label is created.
    show_depth();
    change_template = add_button(page_sizer, ID_STRAIN_CHANGE_TEMPLATE, "Change probe template");
    build_strain_processing(page_sizer);
    build_strain_display(page_sizer);
    build_bscan_display(page_sizer);
    // The false adds the page without selecting it, so building it does not change which page the
    // user sees.
    notebook->AddPage(this, "Strain", false);
}

// Finds the page by its type rather than by its index, so it works wherever the page sits in the
// notebook. Callers must allow for null.
strain_task_page* strain_task_page::of(const MainFrame& frame)
{
    if (frame.task_notebook == nullptr)
        return nullptr;
    for (std::size_t k = 0; k < frame.task_notebook->GetPageCount(); ++k)
        if (auto* page = dynamic_cast<strain_task_page*>(frame.task_notebook->GetPage(k)))
            return page;
    return nullptr;
}

void strain_task_page::build_strain_processing(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "Strain processing");
    group->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, "Type of strain calculation:"), 0, wxALL, 2);
    const char* names[3] = {"Fast", "Default", "Fine"};
    for (int i = 0; i < 3; ++i) {
        // The ids count up from ID_STRAIN_PRESET_0, and OnStrainPreset subtracts that base to get
        // the index back. The order of the names therefore has to match the order of the presets.
        presets[i] = new wxCheckBox(group->GetStaticBox(), ID_STRAIN_PRESET_0 + i, names[i]);
        group->Add(presets[i], 0, wxALL, 2);
    }
    // The slider works in half units: a filter range of 12.5 is shown as 25, and the slider's 0 to
    // 100 covers ranges from 0 to 50. The cast drops what remains, so 12.7 also shows as 25. Code
    // that reads the slider has to halve its value.
    filter_range = add_slider(group, ID_STRAIN_FILTER_RANGE, "Spatial image resolution:",
                              static_cast<int>(2 * res->strain_filter_range->read()), 0, 100, true);
    persistence = add_slider(group, ID_STRAIN_PERSISTENCE, "Temporal image persistence (frames):",
                             static_cast<int>(res->strain_persistence->read()), 1, 200, true);
    strain_settings = add_button(group, ID_STRAIN_CONFIG_RF_STRAIN, "Advanced strain settings");
}

void strain_task_page::build_strain_display(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "Strain display");
    const double range = res->strain_norm_range->read();
    // The range is written in the label text and the slider shows no numbers of its own, so the
    // label's pointer is kept to let the text be changed later.
    norm_range = add_slider(group, ID_STRAIN_NORM_RANGE, wxString::Format("Display strain from 0 to %.2lf:", range),
                            nearest_percent(range), 1, 1000, false, &norm_range_label);
    noise = add_slider(group, ID_STRAIN_NOISE, "Strain noise mask level:",
                       static_cast<int>(res->strain_noise->read()), 0, 100, true);
    opacity = add_slider(group, ID_BSCAN_OPACITY, "Strain image opacity (%):",
                         nearest_percent(res->bscan_opacity->read()), 0, 100, true);
}

void strain_task_page::build_bscan_display(wxSizer* page_sizer)
{
    wxStaticBoxSizer* group = add_group(this, page_sizer, "B-scan display");
    dynamic_range = add_slider(group, ID_RF_DYNAMIC_RANGE, "B-scan dynamic range (dB):",
                               static_cast<int>(res->rf_log_mult->read()), 1, 100, true);
    const double g = res->rf_log_gamma->read();
    // As with the strain range, the slider position is not the gamma itself, so the value appears
    // in the label and the slider's own numbers are off.
    gamma = add_slider(group, ID_RF_GAMMA, wxString::Format("B-scan display gamma: %.3lf", g), gamma_slider_position(g), 0,
                       100, false, &gamma_label);
    bscan_settings = add_button(group, ID_STRAIN_CONFIG_RF_DISPLAY, "Advanced B-scan settings");
}

wxSlider* strain_task_page::add_slider(wxSizer* group, int id, const wxString& label, int value, int low, int high,
                                       bool labels, wxStaticText** label_out)
{
    // The cast is unchecked, so the sizer passed in must be a wxStaticBoxSizer. The text and
    // slider become children of its box, not of the page.
    wxWindow* parent = static_cast<wxStaticBoxSizer*>(group)->GetStaticBox();
    auto* text = new pane_text(parent, label, pane_text_width - 10);
    group->Add(text, 0, wxALL, 2);
    if (label_out)
        *label_out = text;
    // A stored value outside the slider's range starts at the nearer end: 150 on a 1 to 100 slider
    // begins at 100. The resource itself is not altered.
    auto* slider = new wxSlider(parent, id, std::clamp(value, low, high), low, high, wxDefaultPosition,
                                ConvertDialogToPixels(wxSize(100, -1)),
                                wxSL_HORIZONTAL | (labels ? wxSL_LABELS : 0));
    group->Add(slider, 0, wxALL, 2);
    return slider;
}

wxButton* strain_task_page::add_button(wxSizer* sizer, int id, const wxString& label)
{
    wxWindow* parent = this;
    // Unlike add_slider, this also accepts the plain page sizer, as for the template button, and
    // the button is then a child of the page itself.
    if (auto* group = dynamic_cast<wxStaticBoxSizer*>(sizer))
        parent = group->GetStaticBox();
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, ConvertDialogToPixels(wxSize(90, -1)));
    sizer->Add(button, 0, wxALL, 5);
    return button;
}

// An index outside 0 to 2 matches no box and so clears all three.
void strain_task_page::show_preset(int preset)
{
    for (int i = 0; i < 3; ++i)
        presets[i]->SetValue(i == preset);
}

void strain_task_page::show_depth()
{
    // The depth is the buffer height times the scale: a height of 400 at 0.01 gives 4.0 cm.
    // Without RF data that product would not describe an RF image, so the text says unknown.
    depth->SetLabel(res->buf_rf->read() ? wxString::Format("Current imaging depth is %.1lf cm",
                                                           res->buf_height->read() * res->rf_scale->read())
                                        : wxString("Current imaging depth unknown"));
}

void strain_task_page::settings_changed()
{
    // A wanted page still comes forward only with RF data present, display mode 3 active and
    // another page showing. The page count test keeps SetSelection from getting an index that does
    // not exist.
    if (page_wanted() && res->buf_rf->read() && res->rf_display->read() == 3 &&
        res->current_task_page->read() != strain_page &&
        strain_page < static_cast<long>(notebook_->GetPageCount()))
        notebook_->SetSelection(static_cast<std::size_t>(strain_page));
    // A data set opened while the page shows comes up as the page shows RF data.
    if (res->ascii_filename->has_changed() && res->current_task_page->read() == strain_page && res->buf_rf->read() &&
        res->rf_display->read() != 3)
        show_rf_in_strain_display();
    // Covers the inputs of the depth text, including buf_rf, which switches it between a figure
    // and unknown.
    if (res->rf_scale->has_changed() || res->buf_height->has_changed() || res->buf_rf->has_changed())
        show_depth();
}
