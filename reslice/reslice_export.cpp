// Saving a reslice as a picture in the colour map's colours, or as a raw PPM file.
#include "reslice/reslice_internals.h"

#include "reslice/colour_picture.h"

#include "files/safe_save.h"

#include "views/globcmap.h"

#include <wx/log.h>

#include <cstdio>
#include <memory>
#include <new>

// Returns width x height x 3 bytes of packed RGB that the caller owns, or null, already logged,
// when the buffer can't be had.
std::unique_ptr<std::uint8_t[]> colour_picture(const std::uint8_t* image, int width, int height,
                                               const char* allocation_failure)
{
    // The cast comes first so the product is formed in size_t; a 512 x 512 image needs 786432
    // bytes. The nothrow form gives null instead of an exception, which the test below relies on.
    std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[std::size_t(width) * height * 3]);
    if (!rgb) {
        wxLogError("%s", allocation_failure);
        return rgb;
    }
    if (global_cmap != nullptr) {
        global_cmap->map_image_rgb(image, width, height, rgb.get(), width, height, 0, 0, false);
        return rgb;
    }
    // With no colour map the grey level goes into all three channels, so pixel 2 fills bytes 6, 7
    // and 8.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = image[i];
    return rgb;
}

std::unique_ptr<std::uint8_t[]> reslice_internals::colour_picture_for(const wxString& name,
                                                                      const char* allocation_failure) const
{
    // Without a valid image the file would hold whatever the buffer held.
    if (image() == nullptr) {
        wxLogError("The reslice has no image to save in \"%s\".", name);
        return nullptr;
    }
    return colour_picture(image(), description_->width, description_->height, allocation_failure);
}

bool reslice_internals::reslice_file_name_chosen(const wxString& name, picture_type type) const
{
    // The picture is finished before write_file is called, so a missing image or a failed
    // allocation returns false without touching the named file.
    auto rgb = colour_picture_for(name, "Error allocating buffer for saving reslice image file.\n");
    return rgb && safe_save::write_file(name, [&](const wxString& temporary) {
               return installed_reslice_services().save_picture(rgb.get(), description_->width,
                                                                description_->height, temporary, type);
           });
}

namespace {

bool write_ppm(const wxString& path, const std::uint8_t* rgb, int width, int height)
{
    // The deleter closes the file on the early returns. Binary mode keeps bytes equal to a newline
    // from being translated on Windows.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.utf8_str(), "wb"), std::fclose);
    if (!file) {
        wxLogError("Error opening ppm file for writing.\n");
        return false;
    }
    if (std::fprintf(file.get(), "P6\n%d %d\n255\n", width, height) < 0 || std::ferror(file.get())) {
        wxLogError("Error writing ppm file header.\n");
        return false;
    }
    const std::size_t bytes = std::size_t(width) * height * 3;
    const bool written = std::fwrite(rgb, 1, bytes, file.get()) == bytes;
    // Buffered data may fail only when it is flushed, so the result of fclose counts as part of
    // the write. release() stops the deleter closing the file a second time; after a short fwrite
    // it isn't reached and the deleter does the closing.
    if (!written || std::fclose(file.release()) != 0) {
        wxLogError("Error writing ppm file data.\n");
        return false;
    }
    return true;
}

} // namespace

bool reslice_internals::reslice_ppm_file_name_chosen(const wxString& name) const
{
    auto rgb = colour_picture_for(name, "Error allocating buffer for saving PPM file.\n");
    return rgb && safe_save::write_file(
                      name,
                      [&](const wxString& temporary) {
                          return write_ppm(temporary, rgb.get(), description_->width, description_->height);
                      },
                      "Error opening ppm file for writing.\n");
}
