// The line codecs of data and template files, without a file around them: every line of
// the input goes to the resource of its name in any region, everything read is committed,
// then every region is written out.
#include <cstdint>
#include <vector>

#include <wx/mstream.h>
#include <wx/stream.h>

#include "files/binary_image_file.h"
#include "files/text_line_reader.h"
#include "resources/base_res.h"
#include "resources/resource_record.h"
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr std::int32_t file_regions = res_flag_data_header | res_flag_data_body | res_flag_template_header
                                          | res_flag_template_body;
    static fuzz_session session;
    const fuzz_input_scope input_scope(session);
    // Image-file lines of the seeds name this file; it holds a few small frames.
    const std::vector<std::uint8_t> frames(4096, 0x5a);
    session.write_file("data.qvi", frames.data(), frames.size());
    wxMemoryInputStream in(data, size);
    text_line_reader reader(in);
    base_res_t::suspend_writes(true);
    wxString line;
    bool read_any = false;
    while (reader.next_line(line))
        read_any = base_res_t::parse_no_changeprocs(line, file_regions) || read_any;
    base_res_t::suspend_writes(false);
    base_res_t::make_pending_writes_happen();
    // The lines go through every writer but are only counted: keeping them costs a growing
    // buffer per region and checks nothing more.
    for (const std::int32_t region : {1, 2, 4, 8}) {
        wxCountingOutputStream out;
        base_res_t::write_out_to_file(out, region);
    }
    // The image-file line writes the frames beside the data file when its name was read.
    session.note_written(image_file_path(res->ascii_filename->current_value().GetFullPath(),
                                         res->bin_im_filename->current_value()));
    // Only an input that set something costs the next one a fresh data set.
    if (read_any)
        session.return_data_set_to_start();
    return 0;
}
