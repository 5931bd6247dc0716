/*
 * Decodes one JPEG from memory into a buffer of the size the caller expects. baseline_jpeg_decode
 * owns the buffer and the libjpeg state, while decode_into runs the calls that may jump out on an
 * error.
 */
#include "import/baseline_jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// manager must stay the first member: libjpeg hands back a pointer to it, which leave_on_error
// casts to the whole struct.
struct error_trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
// decode_into.
void leave_on_error(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<error_trap*>(info->err)->jump, 1);
}

void stay_quiet(j_common_ptr, int) {}

// Kept apart from any C++ object with a destructor: longjmp skips destructors.
bool decode_into(jpeg_decompress_struct& info, error_trap& trap, const std::uint8_t* data, std::size_t length,
                 int columns, int rows, int samples, std::uint8_t* out)
{
    if (setjmp(trap.jump))
        return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Set after jpeg_read_header, which fills in a default, and before decompression starts.
    info.out_color_space = samples == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // Checked before any row is written, as `out` holds exactly columns x rows x samples bytes.
    if (int(info.output_width) != columns || int(info.output_height) != rows || info.output_components != samples)
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + std::size_t(info.output_scanline) * columns * samples;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

std::vector<std::uint8_t> baseline_jpeg_decode(const std::uint8_t* data, std::size_t length, int columns, int rows,
                                               int samples)
{
    if (!data || length < 4 || columns <= 0 || rows <= 0 || (samples != 1 && samples != 3))
        return {};
    std::vector<std::uint8_t> out(std::size_t(columns) * rows * samples);
    jpeg_decompress_struct info;
    error_trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = leave_on_error;
    trap.manager.emit_message = stay_quiet;
    jpeg_create_decompress(&info);
    const bool decoded = decode_into(info, trap, data, length, columns, rows, samples, out.data());
    // Reached after success and failure alike, because the jump lands inside decode_into.
    jpeg_destroy_decompress(&info);
    if (!decoded)
        out.clear();
    return out;
}
