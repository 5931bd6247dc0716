#pragma once
// A resource record, frame buffer and installed line codecs for one test, in a temporary
// folder that also holds the test's files; everything is torn down afterwards.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "files/segmentation_filing.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

class data_set_test : public testing::Test {
protected:
    void SetUp() override
    {
        open_settings_store(folder.path());
        res = new resource_record;
        frame_buffer = new dynabuf;
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        install_line_codecs();
        init_object_list(res->object->current_value());
        base_res_t::save_all_current();
    }

    void TearDown() override
    {
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        clear_line_codec_slots();
    }

    wxString path(const wxString& name) const { return folder.file(name); }

    temp_folder folder;
};
