/*
 * Encodes an RGB buffer as a BMP, PNG, JPEG or TIFF picture in memory, then writes the finished
 * bytes to disk and checks each step. The type picks both the handler to register and the
 * wxBITMAP_TYPE_* value given to SaveFile, so the two switches must agree.
 */
#include "files/gui/picture_writer.h"

#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <vector>

namespace {

constexpr int jpeg_quality = 95;

wxImageHandler* new_handler(picture_type type)
{
    switch (type) {
    case picture_type::bmp:
        return new wxBMPHandler;
    case picture_type::png:
        return new wxPNGHandler;
    case picture_type::jpeg:
        return new wxJPEGHandler;
    case picture_type::tiff:
        return new wxTIFFHandler;
    }
    return nullptr;
}

wxBitmapType bitmap_type(picture_type type)
{
    switch (type) {
    case picture_type::bmp:
        return wxBITMAP_TYPE_BMP;
    case picture_type::png:
        return wxBITMAP_TYPE_PNG;
    case picture_type::jpeg:
        return wxBITMAP_TYPE_JPEG;
    case picture_type::tiff:
        return wxBITMAP_TYPE_TIFF;
    }
    return wxBITMAP_TYPE_INVALID;
}

void register_only_handler(picture_type type)
{
    // CleanUpHandlers deletes the handlers registered so far, for the whole program. AddHandler
    // takes ownership of the new one, so nothing here deletes it.
    wxImage::CleanUpHandlers();
    wxImage::AddHandler(new_handler(type));
}

} // namespace

bool save_rgb_picture(std::uint8_t* rgb, picture_size size, const wxString& path, picture_type type)
{
    // The last argument, true, makes the image borrow the buffer without ever freeing it: `rgb`
    // stays the caller's and must remain valid until the encoding is done.
    wxImage picture(static_cast<int>(size.width), static_cast<int>(size.height), rgb, true);
    register_only_handler(type);
    if (type == picture_type::jpeg)
        picture.SetOption(wxIMAGE_OPTION_QUALITY, jpeg_quality);
    // The handlers do not all notice a write that fails (a full disk): the picture is made in
    // memory and its bytes written and checked here.
    wxMemoryOutputStream encoded;
    if (!picture.SaveFile(encoded, bitmap_type(type)))
        return false;
    std::vector<char> bytes(static_cast<std::size_t>(encoded.GetLength()));
    encoded.CopyTo(bytes.data(), bytes.size());
    wxFile file(path, wxFile::write);
    // Close is part of the test because an error may show up only there.
    if (file.IsOpened() && file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Close())
        return true;
    wxLogError("Cannot write the picture %s.", path);
    return false;
}
