// The settings file (quorvane.ini) as the program reads it at start-up: every settings
// resource takes its value from the file, then the store writes the file back. One record
// serves the run: returning it to its start reads the settings as making it does.
#include <cstdint>

#include "resources/settings_store.h"
#include "tests/files/data_set_lifetime.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Between inputs the session has no settings store.
    static fuzz_session& session = [] () -> fuzz_session& {
        static fuzz_session started;
        close_settings_store();
        return started;
    }();
    session.write_file(settings_file_name, data, size);
    open_settings_store(session.folder());
    // Every settings resource reads the new store as when the record is made at start-up.
    restart_data_set();
    flush_settings_store();
    close_settings_store();
    return 0;
}
