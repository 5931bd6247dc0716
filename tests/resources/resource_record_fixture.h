#pragma once
// A resource record built over a fresh settings store in a temporary folder, torn down
// after each test, and helpers to walk the registry it fills.
#include "files/line_codec_slots.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

inline wxString make_temporary_folder()
{
    std::string pattern = (wxFileName::GetTempDir() + "/qv_record_XXXXXX").ToStdString();
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? wxString(made) : wxString();
}

// Every resource, newest first: the registry's own order.
inline std::vector<base_res_t*> registry_newest_first()
{
    std::vector<base_res_t*> all;
    for (base_res_t* r = base_res_t::first_resource(); r != nullptr; r = r->next_resource())
        all.push_back(r);
    return all;
}

inline std::u16string_view name_of(const base_res_t* resource) { return resource->name; }

// Resource names are plain ASCII: one code unit per character either way.
inline wxString text_of(std::u16string_view name)
{
    wxString text;
    for (char16_t unit : name)
        text += wxUniChar(static_cast<unsigned>(unit));
    return text;
}

inline std::u16string name_from(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class resource_record_test : public testing::Test {
protected:
    void SetUp() override
    {
        folder = make_temporary_folder();
        ASSERT_FALSE(folder.empty());
        open_settings_store(folder);
        build_record();
    }

    void TearDown() override
    {
        destroy_record();
        close_settings_store();
        clear_line_codec_slots();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    void build_record()
    {
        ASSERT_EQ(res, nullptr);
        res = new resource_record;
    }

    void destroy_record()
    {
        delete res;
        res = nullptr;
    }

    // Builds the record anew over the settings file as it is on disk.
    void rebuild_record_from_settings_file()
    {
        destroy_record();
        close_settings_store();
        open_settings_store(folder);
        build_record();
    }

    wxString settings_path() const { return folder + "/" + settings_file_name; }

    wxString folder;
};
