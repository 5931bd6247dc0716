/*
 * Decodes one JPEG 2000 code stream held in memory into 32-bit samples, giving an empty vector on
 * any failure. OpenJPEG pulls its input through the read, skip and seek callbacks, which share one
 * memory_stream. The header is read first, then the image, and samples are copied out only when
 * size, sampling and sign are the expected ones. Owning handles release the OpenJPEG objects on
 * each early return.
 */
#include "import/jpeg2000_decoder.h"

#include <openjpeg.h>
#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The callbacks keep `position` between 0 and `length`, so the subtraction in read_memory() cannot
// wrap.
struct memory_stream {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position;
};

OPJ_SIZE_T read_memory(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<memory_stream*>(user);
    const std::size_t left = stream->length - stream->position;
    // OpenJPEG knows the end of a stream by this value, not by a count of 0.
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t count = std::min<std::size_t>(bytes, left);
    std::memcpy(buffer, stream->data + stream->position, count);
    stream->position += count;
    return count;
}

OPJ_OFF_T skip_memory(OPJ_OFF_T bytes, void* user)
{
    auto* stream = static_cast<memory_stream*>(user);
    // A skip stops at either end and returns the distance really moved: at 90 of 100 bytes, a skip
    // of 20 moves 10.
    const auto target = std::clamp<OPJ_OFF_T>(OPJ_OFF_T(stream->position) + bytes, 0, OPJ_OFF_T(stream->length));
    const OPJ_OFF_T moved = target - OPJ_OFF_T(stream->position);
    stream->position = static_cast<std::size_t>(target);
    return moved;
}

OPJ_BOOL seek_memory(OPJ_OFF_T offset, void* user)
{
    auto* stream = static_cast<memory_stream*>(user);
    // An offset equal to the length is allowed; the next read then reports the end.
    if (offset < 0 || std::size_t(offset) > stream->length)
        return OPJ_FALSE;
    stream->position = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

void log_error(const char* message, void*)
{
    wxLogWarning("JPEG 2000: %s", wxString(message).Trim());
}

void log_quietly(const char* message, void*)
{
    wxLogDebug("JPEG 2000: %s", wxString(message).Trim());
}

struct codec_deleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct stream_deleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct image_deleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

bool image_matches(const opj_image_t& image, const jpeg2000_expectation& expected)
{
    // With the origin at 0 and steps of 1 in both directions, the component's grid is the pixel
    // grid, so its samples can be copied row after row without resampling.
    if (image.numcomps != 1 || image.x0 != 0 || image.y0 != 0 || int(image.x1) != expected.columns)
        return false;
    const opj_image_comp_t& c = image.comps[0];
    return c.dx == 1 && c.dy == 1 && int(c.w) == expected.columns && int(c.h) == expected.rows
           && (c.sgnd != 0) == expected.is_signed && c.data != nullptr;
}

} // namespace

std::vector<std::int32_t> jpeg2000_decode(const std::uint8_t* data, std::size_t length,
                                          const jpeg2000_expectation& expected)
{
    if (!data || length < 2)
        return {};
    // Declared before the stream and so destroyed after it, since OpenJPEG keeps a bare pointer to
    // it. The null passed with that pointer means there is nothing for OpenJPEG to free.
    memory_stream source{data, length, 0};
    std::unique_ptr<opj_stream_t, stream_deleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    // J2K is the bare code stream, without the boxes of a JP2 file.
    std::unique_ptr<opj_codec_t, codec_deleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!stream || !codec)
        return {};
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // The callbacks have no way to tell OpenJPEG the total length.
    opj_stream_set_user_data_length(stream.get(), length);
    opj_stream_set_read_function(stream.get(), read_memory);
    opj_stream_set_skip_function(stream.get(), skip_memory);
    opj_stream_set_seek_function(stream.get(), seek_memory);
    opj_set_error_handler(codec.get(), log_error, nullptr);
    opj_set_warning_handler(codec.get(), log_quietly, nullptr);
    opj_set_info_handler(codec.get(), log_quietly, nullptr);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return {};
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        // A failed header read may already have made an image, which no handle owns yet.
        opj_image_destroy(raw);
        return {};
    }
    std::unique_ptr<opj_image_t, image_deleter> image(raw);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return {};
    if (!image_matches(*image, expected))
        return {};
    // image_matches() has shown the component to hold exactly this many samples: 640 x 480 gives
    // 307200.
    const std::size_t count = std::size_t(expected.columns) * expected.rows;
    return std::vector<std::int32_t>(image->comps[0].data, image->comps[0].data + count);
}
