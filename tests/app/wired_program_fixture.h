#pragma once
// A main frame with the program's own objects wired into its hooks, and a temporary folder for
// the files a test writes. Tests that include it define QV_MAKE_PHANTOM.
#include "frame_fixture.h"

#include "app/program_parts.h"
#include "app/program_wiring.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdlib>

class wired_program_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_built_program_parts();
        folder = wxFileName::CreateTempFileName("qv_wiring");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
    }
    void TearDown() override
    {
        fixture.destroy_frame();
        install_stand_in_program_parts();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    wxString in_folder(const wxString& name) const { return wxFileName(folder, name).GetFullPath(); }
    // A phantom recording of `frames` frames of `size` ("WxH") written by the generator.
    static bool make_phantom(const wxString& data_file, int frames, const char* size)
    {
        const wxString command = wxString::Format("%s --frames %d --size %s '%s' >/dev/null", QV_MAKE_PHANTOM, frames,
                                                  size, data_file);
        return std::system(command.utf8_str()) == 0;
    }

    qv_test::frame_fixture fixture;  // puts the stand-ins in place: the wiring follows it
    wxString folder;
};
