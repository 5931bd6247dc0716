// The settings file (quorvane.ini) as the program reads it at start-up: every settings
// resource takes its value from the file, then the store writes the file back. One record
// serves the run: returning its settings resources to their start reads the settings as
// making them does; nothing else of the record reads the file.
#include <cstdint>
#include <vector>

#include "resources/base_res.h"
#include "resources/settings_store.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

// The settings resources in the order the record makes them, which is the order their
// missing keys are added to the file.
std::vector<base_res_t*> settings_resources_in_made_order()
{
    std::vector<base_res_t*> resources;
    for (base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource())
        if (r->in_settings_file())
            resources.insert(resources.begin(), r);
    return resources;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Between inputs the session has no settings store.
    static fuzz_session& session = [] () -> fuzz_session& {
        static fuzz_session started;
        close_settings_store();
        return started;
    }();
    static const std::vector<base_res_t*> settings_resources = settings_resources_in_made_order();
    session.write_file(settings_file_name, data, size);
    open_settings_store(session.folder());
    for (base_res_t* resource : settings_resources)
        resource->return_to_start();
    flush_settings_store();
    close_settings_store();
    return 0;
}
