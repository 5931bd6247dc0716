// The settings file (quorvane.ini) as the program reads it at start-up: every settings
// resource takes its value from the file, then the store writes the file back.
#include <cstdint>

#include "resources/settings_store.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Between inputs the session has neither settings store nor data set.
    static fuzz_session& session = [] () -> fuzz_session& {
        static fuzz_session started;
        started.end_data_set();
        close_settings_store();
        return started;
    }();
    session.write_file(settings_file_name, data, size);
    open_settings_store(session.folder());
    session.start_data_set();
    flush_settings_store();
    session.end_data_set();
    close_settings_store();
    return 0;
}
