// The main window's handlers of the Thickness page's controls: each writes its resource or hands
// over to the page.
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "thickness/gui/thickness_page.h"

#include <wx/event.h>

namespace {

void write_switch(bool_res_t* resource, const wxCommandEvent& event)
{
    resource->write(event.IsChecked());
    base_res_t::make_pending_writes_happen();
}

// At least one boundary of a created layer stays: clearing one while the other is off turns
// the other on first.
void write_boundary(bool_res_t* resource, bool_res_t* other, const wxCommandEvent& event)
{
    // With inner on and outer off, clearing inner writes outer true here and then inner false,
    // which leaves outer alone. Ticking a box leaves the other as it is. The call in write_switch
    // that carries out pending writes serves both.
    if (!event.IsChecked() && !other->read())
        other->write(true);
    write_switch(resource, event);
}

// Passes the control's id along with its text, because parameter_entered finds the field by id;
// that is why the five text handlers below can share this function. Does nothing when the frame
// has no Thickness page.
void enter_parameter(const MainFrame& frame, const wxCommandEvent& event)
{
    if (thickness_page* page = thickness_page::of(frame))
        page->parameter_entered(event.GetId(), event.GetString());
}

} // namespace

void MainFrame::CreateThicknessTaskPage(wxNotebook* notebook)
{
    // The pointer is not kept: the notebook, as parent, owns the page, and thickness_page::of
    // finds it again by its window name.
    new thickness_page(notebook, *this);
}

void MainFrame::OnThicknessTechnique(wxCommandEvent& event)
{
    // The position in the list is stored as the technique's number, so the order of the items in
    // the page's choice fixes what each stored value means.
    res->thickness_type->write(long(event.GetSelection()));
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnThicknessLineLength(wxScrollEvent& event)
{
    // The slider shows millimetres and the resource holds a tenth of that: position 25 is stored
    // as 2.5. Dividing by 10.0 instead of 10 keeps the fraction.
    res->thickness_line->write(event.GetPosition() / 10.0);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnThicknessLineWidth(wxScrollEvent& event)
{
    res->thickness_width->write(long(event.GetPosition()));
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnThicknessInnerLayer(wxCommandEvent& event) { write_switch(res->thickness_inner_layer, event); }
void MainFrame::OnThicknessOuterLayer(wxCommandEvent& event) { write_switch(res->thickness_outer_layer, event); }
void MainFrame::OnThicknessMetal(wxCommandEvent& event) { write_switch(res->thickness_metal, event); }
void MainFrame::OnThicknessThreshold(wxCommandEvent& event) { write_switch(res->thickness_threshold, event); }
void MainFrame::OnThicknessFWHM(wxCommandEvent& event) { write_switch(res->thickness_fwhm, event); }
void MainFrame::OnThicknessLocalDensity(wxCommandEvent& event) { write_switch(res->thickness_local_density, event); }
void MainFrame::OnThicknessPostBlur(wxCommandEvent& event) { write_switch(res->thickness_post_blur, event); }
void MainFrame::OnThicknessEndoModel(wxCommandEvent& event) { write_switch(res->thickness_endo_model, event); }
void MainFrame::OnThicknessInFrame(wxCommandEvent& event) { write_switch(res->thickness_in_frame, event); }
void MainFrame::OnThicknessCreateCaps(wxCommandEvent& event) { write_switch(res->thickness_create_caps, event); }

void MainFrame::OnThicknessCreateInner(wxCommandEvent& event)
{
    write_boundary(res->thickness_create_inner, res->thickness_create_outer, event);
}

void MainFrame::OnThicknessCreateOuter(wxCommandEvent& event)
{
    write_boundary(res->thickness_create_outer, res->thickness_create_inner, event);
}

void MainFrame::OnThicknessOuterDensity(wxCommandEvent& event) { enter_parameter(*this, event); }
void MainFrame::OnThicknessCorticalDensity(wxCommandEvent& event) { enter_parameter(*this, event); }
void MainFrame::OnThicknessInnerDensity(wxCommandEvent& event) { enter_parameter(*this, event); }
void MainFrame::OnThicknessInPlaneFWHM(wxCommandEvent& event) { enter_parameter(*this, event); }
void MainFrame::OnThicknessOutPlaneFWHM(wxCommandEvent& event) { enter_parameter(*this, event); }

// The current and alternate choices share one control id, so the event's id does not tell them
// apart; surface_chosen reads the current choice itself.
void MainFrame::OnThicknessSurfChoice(wxCommandEvent&)
{
    if (thickness_page* page = thickness_page::of(*this))
        page->surface_chosen();
}
