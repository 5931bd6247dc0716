// Resource lines as scripts set resources by name: every line of the input goes to the
// resource of its name whatever its region, through the value kinds' own text forms (no
// line codecs), is committed, and the resource's value is turned back into text.
#include <cstdint>

#include <wx/mstream.h>

#include "files/text_line_reader.h"
#include "resources/base_res.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session(false);
    wxMemoryInputStream in(data, size);
    text_line_reader reader(in);
    wxString line;
    bool read_any = false;
    while (reader.next_line(line)) {
        base_res_t::suspend_writes(true);
        const bool read = base_res_t::parse_no_changeprocs(line, res_mask_all);
        base_res_t::suspend_writes(false);
        if (!read) {
            base_res_t::discard_pending_writes();
            continue;
        }
        read_any = true;
        base_res_t::make_pending_writes_happen();
        const wxString name = line.Strip(wxString::both).BeforeFirst(' ').BeforeFirst('\t');
        if (!name.empty())
            base_res_t::get_as_string(name);
    }
    // Only an input that set something costs the next one a fresh data set.
    if (read_any)
        session.return_data_set_to_start();
    return 0;
}
