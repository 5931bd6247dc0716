#pragma once
// The strain tests' resource record, frame buffer and clock in a scratch folder, for the RF
// conversion and probe file tests; the probe table and conversion history are cleared on both
// sides of each test.
#include "strain/probe_file_reader.h"
#include "tests/strain/elastogram_fixture.h"

#include <wx/ffile.h>

#include <string>

class rf_test_session : public elastogram_test {
protected:
    void SetUp() override
    {
        elastogram_test::SetUp();
        rf_utility::clear_probe_data();
    }

    void TearDown() override
    {
        rf_utility::clear_probe_data();
        elastogram_test::TearDown();
    }

    // Writes `text` as a file of the scratch folder (a sub-folder when `sub` is given).
    wxString write_file(const wxString& name, const std::string& text, const wxString& sub = {})
    {
        const wxString dir = sub.empty() ? folder : wxFileName(folder, sub).GetFullPath();
        if (!wxDirExists(dir))
            wxMkdir(dir);
        const wxString path = wxFileName(dir, name).GetFullPath();
        wxFFile file(path, "wb");
        file.Write(text.data(), text.size());
        return path;
    }
};
