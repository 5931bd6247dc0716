// Template files (.qvt): a template that reads and saves must read again from what was saved.
// One session serves the run; only a read that succeeded costs a fresh data set.
#include <cstdint>

#include "files/template_file.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session;
    const fuzz_input_scope input_scope(session);
    const wxString input = session.write_file("input.qvt", data, size);
    if (!try_read_template_file(input))
        return 0;
    const bool saved = try_write_template_file(session.path("saved.qvt"));
    session.note_written(session.path("saved.qvt"));
    session.return_data_set_to_start();
    if (!saved)
        return 0;
    const bool read_again = try_read_template_file(session.path("saved.qvt"));
    session.return_data_set_to_start();
    if (!read_again)
        fuzz_check_failed("a template that was read and saved does not read again");
    return 0;
}
