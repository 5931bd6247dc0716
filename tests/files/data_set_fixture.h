#pragma once
// A resource record, frame buffer and installed line codecs for one test, in a temporary
// folder that also holds the test's files; everything is torn down afterwards.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "files/segmentation_filing.h"
#include "resources/settings_store.h"
#include "tests/files/data_set_lifetime.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

class data_set_test : public testing::Test {
protected:
    void SetUp() override
    {
        open_settings_store(folder.path());
        create_data_set();
        base_res_t::save_all_current();
    }

    void TearDown() override
    {
        destroy_data_set();
        close_settings_store();
    }

    wxString path(const wxString& name) const { return folder.file(name); }

    temp_folder folder;
};
