#pragma once
// Files of the script tests: reading a whole text file, and phantom data sets written by the
// generator named in QV_MAKE_PHANTOM (where a test target defines it).
#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cstdlib>
#include <set>

// The whole file as text; empty when it cannot be read.
inline wxString read_text(const wxString& path)
{
    wxString text;
    wxFFile file(path);
    if (file.IsOpened())
        file.ReadAll(&text);
    return text;
}

// The number of different colours in a picture file; 0 when it cannot be read.
inline std::size_t colours_in(const wxString& path)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture;
    if (!picture.LoadFile(path, wxBITMAP_TYPE_PNG))
        return 0;
    std::set<unsigned> colours;
    const unsigned char* p = picture.GetData();
    for (int i = 0; i < picture.GetWidth() * picture.GetHeight(); ++i, p += 3)
        colours.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
    return colours.size();
}

// The width and height of a PNG picture file; 0 x 0 when it cannot be read.
inline wxSize picture_size(const wxString& path)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture;
    if (!picture.LoadFile(path, wxBITMAP_TYPE_PNG))
        return {0, 0};
    return picture.GetSize();
}

#ifdef QV_MAKE_PHANTOM
// A 10-frame phantom of 160 x 120 pixels at the path, its folders made first.
inline void make_phantom_at(const wxString& path)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString command = wxString(QV_MAKE_PHANTOM) + " --frames 10 --size 160x120 '" + path + "' >/dev/null";
    ASSERT_EQ(std::system(command.utf8_str()), 0);
}
#endif
