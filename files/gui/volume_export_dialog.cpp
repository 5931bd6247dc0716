/*
 * Builds the dialog in one of two forms and moves the main views along with the slider. Without
 * pairing, the shown volume starts at 1 and each slider move comes back through show_volume_pair,
 * which writes the frame resource and flushes the pending writes at once.
 */
#include "files/gui/volume_export_dialog.h"

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "app/control_ids.h"
#include "files/volume_export.h"
#include "resources/resource_record.h"

volume_export_dialog::volume_export_dialog(wxWindow* parent, bool paired, long whole_volumes)
    : wxDialog(parent, wxID_ANY, "Export volumes", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog")
{
    SetExtraStyle(0);  // the slider's events reach the main window's event table
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    if (paired) {
        label = new wxStaticText(this, wxID_ANY, "Automatically detect best pairs");
        sizer->Add(label, 0, wxALL, 5);
    } else {
        label = new wxStaticText(this, wxID_ANY, volumes_label(1));
        sizer->Add(label, 0, wxALL, 5);
        // The value n stands for the pair n - 1, n, so it starts at 1: four whole volumes give 1
        // to 3, the pairs 0-1, 1-2 and 2-3. With two volumes, 1 is the only choice.
        slider = new wxSlider(this, ID_EXPORT_VOLUMES_SLIDER, 1, 1, static_cast<int>(whole_volumes - 1),
                              wxDefaultPosition, wxSize(200, -1), wxSL_HORIZONTAL, wxDefaultValidator, "slider");
        slider->SetLineSize(1);
        slider->SetPageSize(1);
        sizer->Add(slider, 0, wxALL, 5);
        // Creating the slider sends no event, so the views are moved to volume 1 here.
        res->buf_current_frame->write(middle_of_volume(res->frames_in_vol->current_value(), 1));
        base_res_t::make_pending_writes_happen();
    }
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    sizer->SetSizeHints(this);
}

long volume_export_dialog::chosen_volume() const
{
    // 0 marks the paired form; the slider itself cannot go below 1.
    return slider ? slider->GetValue() : 0;
}

void show_volume_pair(wxStaticText* label, long n)
{
    if (label)
        label->SetLabel(volumes_label(n));
    res->buf_current_frame->write(middle_of_volume(res->frames_in_vol->current_value(), n));
    base_res_t::make_pending_writes_happen();
}
