/*
 * Connects strain imaging to the rest of the program by filling function slots that the display,
 * reslice and review code call through. The installer hands over functions of rf_utility and
 * elastography, some directly and others wrapped in small lambdas. Two adapters are defined here
 * as well: a message box that answers the freehand calculation's question, and a rating object
 * that supplies the probe geometry and a signal-to-noise figure for a frame.
 */
#include "strain/gui/strain_program_parts.h"

#include "app/program_parts.h"
#include "files/strain_pair_rating.h"
#include "resources/resource_record.h"
#include "reslice/reslice_services.h"
#include "views/reslice_view_hooks.h"
#include "resources/display_derivation.h"
#include "strain/elastography.h"
#include "strain/gui/rf_scope_drawing.h"
#include "strain/freehand_elastogram.h"
#include "strain/motor_elastogram.h"
#include "strain/rf_review_services.h"
#include "strain/probe_definition.h"
#include "strain/probe_file_reader.h"
#include "strain/rf_conversion.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace {

// Returns true only for OK, so Cancel counts as a refusal. The box is modal, and the caller waits
// for the answer.
bool ask_to_go_on_without_spatial_persistence()
{
    return wxMessageBox("The strain filter type should be set to either\nMean or Gaussian to calculate spatially "
                        "persisted strain data.\n\nContinue with current setting?",
                        "No spatial persistence", wxOK | wxCANCEL | wxICON_WARNING,
                        wxTheApp ? wxTheApp->GetTopWindow() : nullptr) == wxOK;
}

// The paired-scan export rates frames by the estimator's SNRe under the current probe.
class elastogram_pair_rating : public strain_pair_rating {
public:
    std::optional<rf_probe_geometry> current_probe() override
    {
        // The rate block is looked up by the current RF frequency setting. A missing block and one
        // marked invalid both give an empty result, so a geometry returned here has a sample rate
        // from a valid block.
        const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()));
        if (block == nullptr || !block->valid)
            return std::nullopt;
        return rf_probe_geometry{rf_probe.radius, rf_probe.vector_scale, block->sample_rate};
    }
    float frame_snre(const std::int16_t* rf, const elastogram_request& r) override
    {
        // The figure comes back through the last pointer argument. Starting at 0 gives a defined
        // return value even if the call does not write it.
        float snr = 0;
        elastography::generate_elastogram(r.samples, r.vectors, rf, r.depth, nullptr, r.display_top, r.samples_per_row,
                                          r.sample_offset, 0, 0, 0, 0, -1, 0, nullptr, nullptr, &snr);
        return snr;
    }
};

}  // namespace

void install_strain_program_parts(program_parts& parts)
{
    parts.free_work_arrays = elastography::free_work_arrays;
    install_rf_display_conversion(rf_utility::filter_rf);
    installed_rf_review_services().filter_rf = rf_utility::filter_rf_into;
    install_probe_reader([] { rf_utility::read_probe_data(); });
    install_probe_lister([] { rf_utility::list_probe_files(); });
    parts.clear_probe_data = rf_utility::clear_probe_data;
    installed_reslice_view_hooks().draw_rf_scope = draw_rf_scope;
    installed_rf_review_services().strain_snr = elastography::strain_snr;
    // The object's address is handed on in the next line, so it must outlive this call. A plain
    // local would leave a dangling pointer.
    static elastogram_pair_rating pair_rating;
    install_strain_pair_rating(&pair_rating);
    // The reslice builder goes on with whatever the frames hold, so the result is not needed.
    installed_reslice_services().generate_3d_elastogram = [] { elastography::generate_3d_elastogram(); };
    installed_reslice_services().generate_freehand_3d_elastogram = elastography::generate_freehand_3d_elastogram;
    elastography::installed_freehand_hooks().continue_without_spatial_persistence =
        ask_to_go_on_without_spatial_persistence;
}
