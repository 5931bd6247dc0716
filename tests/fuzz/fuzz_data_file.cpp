// Data files (.qv): read as the File menu opens them, beside a small image file. A data set
// that reads and saves must open again from what was saved. One session serves the run: a
// refused read leaves the data set as it was, so only a read that succeeded costs a fresh one.
#include <cstdint>
#include <vector>

#include "files/binary_image_file.h"
#include "files/data_set_io.h"
#include "resources/resource_record.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session;
    const fuzz_input_scope input_scope(session);
    // Enough bytes for the few small frames a mutated header may ask for.
    const std::vector<std::uint8_t> frames(4096, 0x5a);
    session.write_file("data.qvi", frames.data(), frames.size());
    const wxString input = session.write_file("input.qv", data, size);
    if (!try_read_quorvane_file(input))
        return 0;
    const wxString saved_path = session.path("saved.qv");
    const bool saved = try_write_quorvane_file(saved_path);
    session.note_written(saved_path);
    session.note_written(image_file_path(saved_path, res->bin_im_filename->current_value()));
    session.return_data_set_to_start();
    if (!saved)
        return 0;
    const bool opened_again = try_read_quorvane_file(session.path("saved.qv"));
    session.return_data_set_to_start();
    if (!opened_again)
        fuzz_check_failed("a data set that was read and saved does not open again");
    return 0;
}
