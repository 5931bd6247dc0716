// The main window's handlers of the Strain page: the presets, the template button, and the
// page's building with its change procedure.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "strain/gui/strain_task_page.h"
#include "strain/strain_preset_writes.h"

#include <wx/event.h>

namespace {

// OnStrainChangeTemplate compares this with the current page and selects it, so it has to stay the
// notebook position of the page where templates are chosen.
constexpr long templates_page = 0;

}  // namespace

void MainFrame::CreateStrainTaskPage(wxNotebook* notebook)
{
    auto* page = new strain_task_page(notebook);
    auto* procedure = page_listeners.adopt(new pmf_functor<strain_task_page>(page, &strain_task_page::settings_changed));
    // These seven resources are the ones settings_changed asks has_changed about. A new test there
    // needs its resource added here, or that change alone would not run the procedure.
    for (base_res_t* resource : std::initializer_list<base_res_t*>{res->rf_scale, res->buf_height, res->buf_rf,
                                                                   res->rf_display, res->buf_frames,
                                                                   res->template_filename, res->ascii_filename})
        resource->add_proc(procedure);
}

void MainFrame::OnStrainPreset(wxCommandEvent& event)
{
    // The three boxes have consecutive ids, so the offset is the preset's index 0 to 2. The range
    // test has to come before the cast to the enum, and a refused write leaves before the page is
    // updated.
    const int preset = event.GetId() - ID_STRAIN_PRESET_0;
    if (preset < 0 || preset > 2 || !write_strain_preset(static_cast<strain_page_preset>(preset)))
        return;
    if (strain_task_page* page = strain_task_page::of(*this))
        page->show_preset(preset);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnStrainChangeTemplate(wxCommandEvent&)
{
    if (res->current_task_page->read() != templates_page)
        select_task_page(static_cast<int>(templates_page));
}
