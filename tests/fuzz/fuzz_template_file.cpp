// Template files (.qvt): a template that reads and saves must read again from what was saved.
#include <cstdint>

#include "files/template_file.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_session session;
    const wxString input = session.write_file("input.qvt", data, size);
    if (!try_read_template_file(input) || !try_write_template_file(session.path("saved.qvt")))
        return 0;
    session.restart_data_set();
    if (!try_read_template_file(session.path("saved.qvt")))
        fuzz_check_failed("a template that was read and saved does not read again");
    return 0;
}
