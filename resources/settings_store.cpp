#include "resources/settings_store.h"

#include "resources/resource_text.h"
#include "resources/settings_file_text.h"

#include <wx/fileconf.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/file.h>
#include <wx/log.h>

#include <charconv>
#include <limits>

wxFileConfig* settings_store = nullptr;

namespace {

// The store cannot hold an entry without a name; such a resource keeps its default.
bool store_usable_for(const wxString& key)
{
    if (!settings_store)
        return false;
    if (key.empty()) {
        wxLogDebug("Settings store: a resource without a name has no settings key.");
        return false;
    }
    return true;
}

// The C-locale "%g" form: six significant digits.
wxString format_setting_double(double value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    return ascii_text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

bool write_whole_file(const wxString& path, const wxString& text)
{
    wxTempFile out(path);
    return out.IsOpened() && out.Write(text, wxConvUTF8) && out.Commit();
}

// The configuration stops on some lines a hand-edited file may hold: they are dropped from
// the file before it is opened. When the file cannot be rewritten the store works on a
// repaired copy in the temporary folder, so the settings are still read.
wxString usable_settings_file(const wxString& path)
{
    if (!wxFileName::FileExists(path))
        return path;
    wxString text;
    wxFFile file(path, "rb");
    if (!file.IsOpened() || !file.ReadAll(&text, wxConvAuto()))
        return path;  // the configuration reports what it cannot read
    file.Close();
    const usable_settings_text usable = drop_unusable_settings_lines(text);
    if (usable.skipped_lines.empty())
        return path;
    wxString lines;
    for (const skipped_settings_line& line : usable.skipped_lines)
        lines << (lines.empty() ? "" : ", ") << "line " << line.number << " \"" << line.text << "\"";
    wxLogWarning("%s: %zu lines were skipped (an entry without a name or a repeated group header): %s.", path,
                 usable.skipped_lines.size(), lines);
    if (write_whole_file(path, usable.text))
        return path;
    const wxString copy = wxFileName::CreateTempFileName("quorvane");
    if (!copy.empty() && write_whole_file(copy, usable.text)) {
        wxLogError("The settings file %s could not be rewritten; changed settings go to %s.", path, copy);
        return copy;
    }
    wxLogError("The settings file %s could not be rewritten without those lines.", path);
    return path;
}

}  // namespace

wxFileConfig* open_settings_store(const wxString& folder)
{
    close_settings_store();
    wxFileName file(folder, settings_file_name);
    file.MakeAbsolute();
    settings_store = new wxFileConfig(wxEmptyString, wxEmptyString, usable_settings_file(file.GetFullPath()),
                                      wxEmptyString, wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    return settings_store;
}

bool flush_settings_store()
{
    if (!settings_store)
        return true;
    if (settings_store->Flush())
        return true;
    wxLogError("The settings could not be written to %s.", settings_file_name);
    return false;
}

void close_settings_store()
{
    if (!settings_store)
        return;
    flush_settings_store();
    {
        // The store writes itself once more when deleted: a failure was reported just above.
        wxLogNull quiet;
        delete settings_store;
    }
    settings_store = nullptr;
}

std::int32_t read_setting(const wxString& key, std::int32_t fallback)
{
    long value = 0;
    if (!store_usable_for(key) || !settings_store->Read(key, &value))
        return fallback;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(value);
}

double read_setting(const wxString& key, double fallback)
{
    double value = 0.0;
    if (!store_usable_for(key) || !settings_store->Read(key, &value))
        return fallback;
    return value;
}

bool read_setting(const wxString& key, bool fallback)
{
    bool value = false;
    if (!store_usable_for(key) || !settings_store->Read(key, &value))
        return fallback;
    return value;
}

wxString read_setting(const wxString& key, const wxString& fallback)
{
    wxString value;
    if (!store_usable_for(key) || !settings_store->Read(key, &value))
        return fallback;
    return value;
}

namespace {

// The very text the store keeps for a value: longs and bools as the configuration writes
// them ("%ld", 1 or 0), formatted here without its printf-style formatting.
wxString setting_text(std::int32_t value)
{
    return format_long(value);
}

wxString setting_text(double value)
{
    return format_setting_double(value);
}

wxString setting_text(bool value)
{
    return value ? wxString(L"1") : wxString(L"0");
}

// The file holds one key per line: a line end inside the value would start a new entry.
wxString setting_text(const wxString& value)
{
    return single_line_text(value);
}

// The key's text as the file holds it, environment-variable references unexpanded.
bool stored_text(const wxString& key, wxString& text)
{
    const bool expanding = settings_store->IsExpandingEnvVars();
    settings_store->SetExpandEnvVars(false);
    const bool found = settings_store->Read(key, &text);
    settings_store->SetExpandEnvVars(expanding);
    return found;
}

template <typename T>
void store_setting(const wxString& key, const T& value)
{
    if (store_usable_for(key))
        settings_store->Write(key, setting_text(value));
}

// A key the store does not hold is given the fallback straight away: reading it as a value
// first would look for it once more to find nothing.
template <typename T>
T start_value_of_setting(const wxString& key, const T& fallback)
{
    wxString held;
    if (!store_usable_for(key))
        return fallback;
    if (!stored_text(key, held)) {
        settings_store->Write(key, setting_text(fallback));
        return fallback;
    }
    const T value = read_setting(key, fallback);
    const wxString text = setting_text(value);
    if (text != held)
        settings_store->Write(key, text);
    return value;
}

}  // namespace

void write_setting(const wxString& key, std::int32_t value)
{
    store_setting(key, value);
}

void write_setting(const wxString& key, double value)
{
    store_setting(key, value);
}

void write_setting(const wxString& key, bool value)
{
    store_setting(key, value);
}

void write_setting(const wxString& key, const wxString& value)
{
    store_setting(key, value);
}

std::int32_t start_setting(const wxString& key, std::int32_t fallback)
{
    return start_value_of_setting(key, fallback);
}

double start_setting(const wxString& key, double fallback)
{
    return start_value_of_setting(key, fallback);
}

bool start_setting(const wxString& key, bool fallback)
{
    return start_value_of_setting(key, fallback);
}

wxString start_setting(const wxString& key, const wxString& fallback)
{
    return start_value_of_setting(key, fallback);
}
