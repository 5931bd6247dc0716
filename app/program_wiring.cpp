// The subsystems that this build contains take the places of the stand-ins. Compiled into the
// executable only, so that the shell's library does not depend on the subsystems above it;
// the build defines QV_WITH_<SUBSYSTEM> for each library it links.
#include "app/program_wiring.h"

#include "app/program_parts.h"

#if QV_WITH_FILES
#include "files/data_set_io.h"
#include "files/segmentation_filing.h"
#include "files/template_file.h"
#endif
#if QV_WITH_ACQUISITION
#include "acquisition/qv_video_capture.h"
#endif

#include <memory>

namespace {

#if QV_WITH_ACQUISITION
std::unique_ptr<qv_video_capture> image_sources;
#endif

} // namespace

void install_built_program_parts()
{
    program_parts& parts = installed_program_parts();
#if QV_WITH_FILES
    parts.read_data_file = try_read_quorvane_file;
    parts.read_template_file = try_read_template_file;
    parts.init_object_list = segmentation_filing::init_object_list;
#endif
#if QV_WITH_ACQUISITION
    parts.create_image_sources = [] { image_sources = std::make_unique<qv_video_capture>(make_image_source_backends()); };
    parts.delete_image_sources = [] { image_sources.reset(); };
#endif
    (void)parts;
}
