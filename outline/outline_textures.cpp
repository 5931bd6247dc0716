// The outline view's frame and reslice textures: colour-mapped RGBA at power-of-two sizes,
// made at the paint after a change; one smaller retry when the GL refuses the size.
#include "outline/outline_canvas.h"

#include "outline/texture_layout.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <GL/gl.h>

namespace {

// One flag per texture kind, shared by its two messages: whichever is logged first silences the
// other for the rest of the run. All reslice planes share the second flag.
bool frame_texture_warned = false;
bool reslice_texture_warned = false;

bool upload(const texture_buffer& buffer)
{
    // Discards an error recorded by earlier GL calls, which would otherwise be taken for a failure
    // of this upload.
    glGetError();
    // The texels are packed without gaps, so row padding and any row length set elsewhere must be
    // switched off before GL reads the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, buffer.width, buffer.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 buffer.texels.get());
    return glGetError() == GL_NO_ERROR;
}

struct texture_messages {
    const char* disabled;
    const char* reduced;
};

// Uploads the buffer, or once a reduced copy; each failure kind is reported once per run.
bool upload_or_reduce(texture_buffer& buffer, const texel& pad, bool& warned, const texture_messages& messages)
{
    if (upload(buffer))
        return true;
    // Changes the buffer's width and height in place, so callers must read the sizes after this
    // function returns. A 1024 x 512 buffer that is refused is tried again as 512 x 512.
    reduce_texture(buffer, pad);
    const bool reduced = upload(buffer);
    if (!warned) {
        wxLogError(reduced ? messages.reduced : messages.disabled);
        warned = true;
    }
    return reduced;
}

void set_texture_parameters()
{
    // These settings belong to the texture bound at the time, so the caller binds first. Only
    // level 0 is uploaded, and GL's default minifying filter expects mipmaps, so without the
    // filter set here the texture would be incomplete and not be applied.
    const GLint filter = res->display_pixels->read() ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    // Modulating multiplies each texel by the fragment's own colour, so the current colour or
    // lighting still affects the image.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

} // namespace

void outline_canvas::generate_bscan_texture(long index)
{
    // Cleared first so that every early return below leaves the texture marked unusable; it is set
    // again only after the upload and the parameters have succeeded.
    bscan_texture_valid = false;
    if (!textures_supported)
        return;
    // While following live data the index is ignored. Otherwise it must lie within both the
    // recorded frame count and the image list, or the handle stays empty and no texture is made.
    image_handle image = live_following ? live_image : image_handle{};
    if (!live_following && frame_buffer && index >= 0 && index < res->buf_frames->read() &&
        index < static_cast<long>(frame_buffer->images.size()))
        image = frame_buffer->images[index];
    const std::uint8_t* pixels = image ? image.image() : nullptr;
    // An image smaller than the frame dimensions claim is rejected, since filling the texture
    // would read past its end.
    if (!pixels || frame_width <= 0 || frame_height <= 0 ||
        image.image_size() < static_cast<std::int32_t>(frame_width * frame_height))
        return;
    texture_buffer buffer = allocate_texture(static_cast<int>(frame_width), static_cast<int>(frame_height));
    if (!buffer.texels)
        return;
    // Zero pixels and the padding become transparent for RF data or when masking is on; otherwise
    // both are drawn opaque.
    const bool holes = res->buf_rf->read() || res->masked_data->read() > 0;
    if (!fill_texture(buffer, pixels, static_cast<int>(frame_width), static_cast<int>(frame_height), frame_pad_texel,
                      holes))
        return;
    // The upload and the parameter calls both act on the bound texture, so this must precede them.
    glBindTexture(GL_TEXTURE_2D, bscan_texture);
    if (!upload_or_reduce(buffer, frame_pad_texel, frame_texture_warned,
                          {"Unable to create an image texture map.\nTexturing disabled.",
                           "Unable to create a suitably large image texture map.\nOnly part of the image will be "
                           "mapped."}))
        return;
    // Taken from the buffer, not the frame, because a reduction may have halved them. Texture
    // coordinates have to be worked out against these sizes.
    bscan_texture_width = buffer.width;
    bscan_texture_height = buffer.height;
    set_texture_parameters();
    bscan_texture_valid = true;
}

void outline_canvas::generate_reslice_texture(int i)
{
    // Follows the same steps as the frame texture: invalid until the end, with the plane required
    // to be placed and to have an owner that supplies the pixels.
    reslice_texture_valid[i] = false;
    const reslice_info* planes = res->reslice->read();
    if (!textures_supported || !planes || !planes[i].placed || !planes[i].owner)
        return;
    const reslice_info& plane = planes[i];
    const std::uint8_t* pixels = plane.owner->image();
    if (!pixels || plane.width <= 0 || plane.height <= 0)
        return;
    texture_buffer buffer = allocate_texture(plane.width, plane.height);
    if (!buffer.texels)
        return;
    // Zero pixels of a reslice are transparent whatever the data type, unlike those of a frame.
    if (!fill_texture(buffer, pixels, plane.width, plane.height, reslice_pad_texel, true))
        return;
    glBindTexture(GL_TEXTURE_2D, reslice_texture[i]);
    if (!upload_or_reduce(buffer, reslice_pad_texel, reslice_texture_warned,
                          {"Unable to create a reslice texture map.\nTexturing disabled.",
                           "Unable to create a suitably large reslice texture map.\nOnly part of the image will be "
                           "mapped.\n Try reducing the reslice width and/or height."}))
        return;
    reslice_texture_width[i] = buffer.width;
    reslice_texture_height[i] = buffer.height;
    set_texture_parameters();
    reslice_texture_valid[i] = true;
    // Cleared only on success, so a plane that is not placed yet or whose upload failed keeps its
    // request pending.
    need_reslice_texture[i] = false;
}
