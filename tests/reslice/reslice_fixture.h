/*
 * Surrounds each test with fresh global state for a reslice engine: a settings folder of its own,
 * then the record, frame buffer and colour map. Teardown starts with the engine, which works on
 * these globals, and closes the settings only after the record is gone.
 */
#pragma once
// A resource record, a frame buffer, the colour map (subsampling by 2 while dragging) and
// default reslice hooks for one test; engines made through the fixture are deleted before
// the record goes.
#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/reslice/analytic_sweep.h"
#include "views/globcmap.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <memory>

class reslice_test : public testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv-reslice-test-");
        // Creating the temporary name also creates a file, which must go before a folder can take
        // that name.
        wxRemoveFile(folder);
        wxMkdir(folder);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        global_cmap = new globcmap_t;
        global_cmap->set_reslice_subsampling(2, 2);
        install_default_reslice_services();
    }

    void TearDown() override
    {
        engine.reset();
        delete global_cmap;
        global_cmap = nullptr;
        // Surfaces are emptied and committed while the record still exists; whatever is pending
        // after that is dropped, so nothing reaches the next test.
        for (int i = 0; i < surface_resource_count; ++i)
            res->surface(i)->write_no_changeprocs(nullptr);
        base_res_t::make_pending_writes_happen();
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        // Puts back the default hooks in case the test installed others.
        install_default_reslice_services();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    reslice_internals& make_engine(int entry, int width = 0, int height = 0)
    {
        // A second call builds the new engine before deleting the old one, and references returned
        // earlier become invalid.
        engine = std::make_unique<reslice_internals>(entry, width, height);
        return *engine;
    }

    reslice_info& plane(int entry) const { return res->reslice->read()[entry]; }

    std::uint32_t redisplays(int entry) const
    {
        // The entry indexes this table unchecked, so it must be 0 to 4.
        flag_res_t* flags[] = {res->redisplay_reslice0, res->redisplay_reslice1, res->redisplay_reslice2,
                               res->redisplay_reslice3, res->redisplay_reslice4};
        return flags[entry]->raise_count_value();
    }

    wxString folder;
    std::unique_ptr<reslice_internals> engine;
};
