// The record and the settings file: every settings-file resource reads its value under its
// own name when the record is built and writes it straight back.
#include "resource_record_fixture.h"
#include "log_capture.h"
#include "settings_file_trials.h"
#include "tests/support/test_form.h"

#include <wx/fileconf.h>
#include <wx/filefn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<wxString> settings_keys()
{
    std::set<wxString> keys;
    wxString key;
    long cookie = 0;
    for (bool more = settings_store->GetFirstEntry(key, cookie); more; more = settings_store->GetNextEntry(key, cookie))
        keys.insert(key);
    return keys;
}

std::set<wxString> settings_resource_names()
{
    std::set<wxString> names;
    for (const base_res_t* r : registry_newest_first()) {
        if (r->in_settings_file())
            names.insert(r->name_text());
    }
    return names;
}

// The stored value of a resource, through the typed read of its kind.
bool stored_value_matches(base_res_t* r)
{
    const wxString key = r->name_text();
    if (auto* l = dynamic_cast<long_res_t*>(r))
        return read_setting(key, l->current_value() + 1) == l->current_value();
    if (auto* d = dynamic_cast<double_res_t*>(r))
        return read_setting(key, d->current_value() + 1.0) == d->current_value();
    if (auto* b = dynamic_cast<bool_res_t*>(r))
        return read_setting(key, !b->current_value()) == b->current_value();
    if (auto* s = dynamic_cast<wxString_res_t*>(r))
        return read_setting(key, s->current_value() + "x") == s->current_value();
    return false;
}

// The settings resources in the order the record makes them.
std::vector<wxString> settings_names_in_made_order()
{
    std::vector<wxString> names;
    for (const base_res_t* r : registry_newest_first()) {
        if (r->in_settings_file())
            names.push_back(r->name_text());
    }
    std::reverse(names.begin(), names.end());
    return names;
}

std::vector<wxString> lines_of_file(const wxString& path)
{
    std::ifstream in(path.fn_str());
    std::vector<wxString> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(wxString::FromUTF8(line));
    return lines;
}

wxString key_of(const wxString& line)
{
    return line.BeforeFirst('=');
}

using resource_record_settings = resource_record_test;

// The file written back keeps its own lines where they stand, rewrites the values held in
// another form in their own, and adds each missing key after the last entry of the root, in
// the order the record makes the resources.
TEST_F(resource_record_settings, written_file_keeps_its_lines_and_adds_the_missing_keys_in_made_order)
{
    destroy_record();
    close_settings_store();
    {
        std::ofstream out(settings_path().fn_str());
        out << "# kept as it stands\n"
               "RES_THICKNESS_LINE=1.800000\n"
               "RES_PASSWORD=pelmkoth\n"
               "RES_ICON_SIZE=3\n"
               "\n"
               "[elsewhere]\n"
               "RES_SEE_MARK=5\n";
    }
    open_settings_store(folder);
    build_record();
    const std::vector<wxString> made_order = settings_names_in_made_order();
    destroy_record();
    close_settings_store();

    const std::vector<wxString> lines = lines_of_file(settings_path());
    const std::vector<wxString> given{"# kept as it stands", "RES_THICKNESS_LINE=1.8", "RES_PASSWORD=pelmkoth",
                                      "RES_ICON_SIZE=3"};
    const std::vector<wxString> after{"", "[elsewhere]", "RES_SEE_MARK=5"};
    ASSERT_EQ(lines.size(), given.size() + (made_order.size() - 3) + after.size());
    EXPECT_TRUE(std::equal(given.begin(), given.end(), lines.begin()));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), lines.end() - static_cast<std::ptrdiff_t>(after.size())));
    std::vector<wxString> added_keys;
    std::transform(lines.begin() + static_cast<std::ptrdiff_t>(given.size()),
                   lines.end() - static_cast<std::ptrdiff_t>(after.size()), std::back_inserter(added_keys), key_of);
    std::vector<wxString> missing_in_made_order;
    std::copy_if(made_order.begin(), made_order.end(), std::back_inserter(missing_in_made_order),
                 [](const wxString& name) {
                     return name != "RES_THICKNESS_LINE" && name != "RES_PASSWORD" && name != "RES_ICON_SIZE";
                 });
    EXPECT_EQ(added_keys, missing_in_made_order);
    // Defaults in the forms of their kinds: a double in "%g", a bool as 1 or 0, a long.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RES_RESLICE_OPACITY=0.5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RES_SNAP_LANDMARKS=1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RES_SEE_MARK=0"), lines.end());
}

TEST_F(resource_record_settings, fresh_store_receives_the_101_keys_with_their_defaults)
{
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 101u);
    EXPECT_EQ(settings_store->GetNumberOfGroups(), 0u);
    EXPECT_EQ(settings_keys(), settings_resource_names());
    for (base_res_t* r : registry_newest_first()) {
        if (r->in_settings_file()) {
            EXPECT_TRUE(stored_value_matches(r)) << r->name_text();
        }
    }
    EXPECT_EQ(read_setting(wxString("RES_PASSWORD"), wxString()), "pelmkoth");
    EXPECT_EQ(read_setting(wxString("RES_THICKNESS_LINE"), 0.0), 1.8);
    EXPECT_EQ(read_setting(wxString("RES_ICON_SIZE"), std::int32_t{0}), -1);
}

TEST_F(resource_record_settings, keys_reach_quorvane_ini_and_are_read_back)
{
    destroy_record();
    close_settings_store();
    ASSERT_TRUE(wxFileExists(settings_path()));

    open_settings_store(folder);
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 101u);
    build_record();
    EXPECT_EQ(settings_store->GetNumberOfEntries(), 101u);
    for (base_res_t* r : registry_newest_first()) {
        if (r->in_settings_file()) {
            EXPECT_TRUE(stored_value_matches(r)) << r->name_text();
        }
    }
}

TEST_F(resource_record_settings, stored_values_are_in_force_from_construction)
{
    write_setting("RES_THICKNESS_LINE", 2.5);
    write_setting("RES_PASSWORD", wxString("secret77"));
    write_setting("RES_ICON_SIZE", std::int32_t{2});
    write_setting("RES_SNAP_LANDMARKS", false);
    write_setting("RES_ISOCENTRE_ROLL", 12.5);
    write_setting("RES_CAL_SIGMA", 6.0);
    rebuild_record_from_settings_file();

    EXPECT_EQ(res->thickness_line->read(), 2.5);
    EXPECT_EQ(res->password->read(), "secret77");
    EXPECT_EQ(res->icon_size->read(), 2);
    EXPECT_FALSE(res->snap_landmarks->read());
    EXPECT_EQ(res->cal_sigma->read(), 6.0);
    // Pending and previous start at the stored value too; a data-file resource also keeps
    // it as its saved value.
    EXPECT_EQ(res->isocentre_roll->pending_value(), 12.5);
    EXPECT_EQ(res->isocentre_roll->previous_value(), 12.5);
    EXPECT_EQ(res->isocentre_roll->saved_value(), 12.5);
    // Nothing was written: no change waits and no change procedure can run for it.
    for (const base_res_t* r : registry_newest_first()) {
        EXPECT_FALSE(r->is_queued()) << r->name_text();
        EXPECT_FALSE(r->was_written()) << r->name_text();
        EXPECT_FALSE(r->is_unsaved()) << r->name_text();
    }
}

TEST_F(resource_record_settings, unreadable_key_gives_the_default_and_is_rewritten)
{
    settings_store->Write("RES_SEE_MARK", wxString("not a number"));
    settings_store->Write("RES_RESLICE_OPACITY", wxString("half"));
    rebuild_record_from_settings_file();

    EXPECT_EQ(res->see_mark->read(), 0);
    EXPECT_EQ(res->reslice_opacity->read(), 0.5);
    EXPECT_EQ(read_setting(wxString("RES_SEE_MARK"), std::int32_t{7}), 0);
    EXPECT_EQ(read_setting(wxString("RES_RESLICE_OPACITY"), 0.0), 0.5);
}

// A thousand settings files drawn at random (seeds 1 to 1000): the program's loading opens
// each, builds the record over it and writes it back without a toolkit assertion, and every
// message is one of ours that names the file (the toolkit's own texts would come in a message
// box, and an unattended run waited for ever on one); the file written back opens without a
// word. The time each load takes is printed.
TEST_F(resource_record_settings, random_settings_files_load_with_messages_of_ours_only)
{
    const wxString ours = "The settings file " + settings_path();
    double slowest_ms = 0, total_ms = 0;
    const int files = draws(1000, 100);
    for (unsigned seed = 1; seed <= unsigned(files); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        destroy_record();
        close_settings_store();
        std::mt19937 random(seed);
        const std::string bytes = random_settings_bytes(random);
        std::ofstream(settings_path().fn_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        toolkit_assert_recorder asserts;
        const auto start = std::chrono::steady_clock::now();
        {
            log_capture log;
            open_settings_store(folder);
            build_record();
            destroy_record();
            close_settings_store();
            for (const log_capture::entry& e : log.entries) {
                EXPECT_TRUE(e.text.StartsWith(ours)) << e.text;
                EXPECT_FALSE(e.text.StartsWith(ours + ":")) << "a message of the toolkit's own: " << e.text;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowest_ms = std::max(slowest_ms, ms);
        total_ms += ms;
        {
            log_capture log;
            open_settings_store(folder);
            build_record();
            EXPECT_TRUE(log.entries.empty()) << log.entries.front().text;
        }
        EXPECT_TRUE(asserts.seen().empty()) << asserts.seen().front();
    }
    std::printf("%d random settings files loaded and written back: %.2f ms each on average, %.1f ms at most\n",
                files, total_ms / files, slowest_ms);
}

}  // namespace
