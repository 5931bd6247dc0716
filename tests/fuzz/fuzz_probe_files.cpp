// RF probe definition files (probe*.cfg): read from disk as the program reads them, with
// their byte-order marks, then parsed into the probe definition.
#include <cstdint>
#include <vector>

#include <wx/log.h>

#include "strain/probe_file_reader.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session(false);
    wxLogNull quiet;
    const wxString path = session.write_file("probeA.cfg", data, size);
    std::vector<wxString> lines;
    if (rf_utility::read_probe_file_lines(path, lines))
        rf_utility::parse_probe_definition(lines, "probeA.cfg");
    return 0;
}
