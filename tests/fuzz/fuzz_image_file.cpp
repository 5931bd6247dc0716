// Binary image files (.qvi): the first four bytes choose the header (frame count, sizes,
// RF or 8-bit frames), the rest is the image file. Frames that load are saved again
// under a new name and must come out byte for byte as they were read. One session serves the
// run; only a read that succeeded costs a fresh data set.
#include <cstdint>
#include <string>

#include "files/data_set_io.h"
#include "resources/resource_record.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

struct chosen_header {
    int frames;
    int width;   // RF: vectors
    int height;  // RF: samples
    bool rf;

    std::string text() const
    {
        const std::string w = std::to_string(width), h = std::to_string(height);
        return "RES_BUF_FRAMES " + std::to_string(frames) + "\nRES_BUF_WIDTH " + w + "\nRES_BUF_HEIGHT " + h
               + "\nRES_POS_REC false\nRES_BUF_RF " + (rf ? "true" : "false") + "\nRES_RF_VECTORS " + w
               + "\nRES_RF_SAMPLES " + h + "\nRES_END_HEADER\nRES_BIN_IM_FILENAME data.qvi\n";
    }
    std::size_t frame_bytes() const { return std::size_t(width) * height * (rf ? 2 : 1); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const chosen_header header{data[0] % 9, 1 + data[1] % 32, 1 + data[2] % 32, (data[3] & 1) != 0};
    static fuzz_session session;
    const fuzz_input_scope input_scope(session);
    session.write_file("data.qvi", data + 4, size - 4);
    const std::string text = header.text();
    const wxString data_file = session.write_file("data.qv", text.data(), text.size());
    if (!try_read_quorvane_file(data_file))
        return 0;
    // A new image-file name makes the image file due, so the save writes every frame.
    res->bin_im_filename->write("copy.qvi");
    const bool saved = try_write_quorvane_file(session.path("copy.qv"));
    session.note_written(session.path("copy.qv"));
    session.note_written(session.path("copy.qvi"));
    session.return_data_set_to_start();
    if (!saved)
        fuzz_check_failed("frames that were read could not be saved");
    const std::string read(reinterpret_cast<const char*>(data) + 4, header.frames * header.frame_bytes());
    if (session.file_bytes("copy.qvi") != read)
        fuzz_check_failed("the saved image file differs from the frames read");
    return 0;
}
