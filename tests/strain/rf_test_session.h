#pragma once
// A resource record and frame buffer in a scratch folder for the RF conversion and probe file
// tests; the probe table and conversion history are cleared on both sides of each test.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "strain/probe_file_reader.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>

class rf_test_session : public testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv-rf-test-");
        wxRemoveFile(folder);
        wxMkdir(folder);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        rf_utility::clear_probe_data();
    }

    void TearDown() override
    {
        rf_utility::clear_probe_data();
        base_res_t::make_pending_writes_happen();
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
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

    wxString folder;
};
