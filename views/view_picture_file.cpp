/*
 * Reads the visible image back from the back buffer and writes it to a file. The pixels pass
 * through two buffers: GL's padded rows, bottom row first, then a tightly packed copy, top row
 * first, which becomes the image to save.
 */
#include "views/view_picture_file.h"

#include "views/view_frame.h"

#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagpnm.h>
#include <wx/imagtiff.h>

#include <GL/gl.h>

#include <vector>

bool ensure_image_handler(wxBitmapType type)
{
    // Looking first avoids registering a second handler for the same type; the toolkit owns and
    // deletes those added below.
    if (wxImage::FindHandler(type))
        return true;
    switch (type) {
    case wxBITMAP_TYPE_BMP: wxImage::AddHandler(new wxBMPHandler); return true;
    case wxBITMAP_TYPE_TIFF: wxImage::AddHandler(new wxTIFFHandler); return true;
    case wxBITMAP_TYPE_PNG: wxImage::AddHandler(new wxPNGHandler); return true;
    case wxBITMAP_TYPE_JPEG: wxImage::AddHandler(new wxJPEGHandler); return true;
    case wxBITMAP_TYPE_PNM: wxImage::AddHandler(new wxPNMHandler); return true;
    default: return false;
    }
}

void save_view_picture(const view_frame& frame, const wxString& file_name, wxBitmapType type)
{
    const int width = frame.viewport_width;
    const int height = frame.viewport_height;
    if (width < 1 || height < 1)
        return;
    // Rows packed as this code reads them, whatever packing another reader of the GL left.
    const int stride = (width * 3 + 3) / 4 * 4;
    // A 400-row image in a 600-row window sits at the top, so reading starts at row 200; a taller
    // image is read from row 0.
    const int bottom = frame.zoomed_height <= frame.client_height ? frame.client_height - frame.zoomed_height : 0;
    std::vector<unsigned char> read(static_cast<std::size_t>(stride) * height);
    glReadBuffer(GL_BACK);
    // This alignment must agree with the stride: a width of 5 gives 15 bytes, padded to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, bottom, width, height, GL_RGB, GL_UNSIGNED_BYTE, read.data());

    // The toolkit's image owns and frees this buffer; rows turn round to top first.
    auto* top_first = static_cast<unsigned char*>(malloc(static_cast<std::size_t>(width) * height * 3));
    for (int row = 0; row < height; ++row)
        std::copy_n(read.data() + static_cast<std::size_t>(height - 1 - row) * stride, width * 3,
                    top_first + static_cast<std::size_t>(row) * width * 3);
    wxImage picture(width, height, top_first);
    ensure_image_handler(type);
    if (type == wxBITMAP_TYPE_JPEG)
        picture.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    picture.SaveFile(file_name, type);
}
