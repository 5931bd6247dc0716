#pragma once
// A settings store, a resource record, a frame buffer and the program clock for the length of
// one strain benchmark, in a folder of its own removed afterwards.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/timestamp.h"

#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class strain_bench_session {
public:
    strain_bench_session()
    {
        char pattern[] = "/tmp/qv-bench-strain-XXXXXX";
        folder_ = mkdtemp(pattern);
        open_settings_store(folder_);
        res = new resource_record;
        frame_buffer = new dynabuf;
        program_clock = new timestamp;
    }
    ~strain_bench_session()
    {
        delete program_clock;
        program_clock = nullptr;
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        std::filesystem::remove_all(folder_);
    }
    strain_bench_session(const strain_bench_session&) = delete;
    strain_bench_session& operator=(const strain_bench_session&) = delete;

private:
    wxInitializer toolkit_;  // wxBase's file and log services
    std::string folder_;
};
