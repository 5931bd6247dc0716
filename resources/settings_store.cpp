#include "resources/settings_store.h"

#include "files/file_gate.h"
#include "resources/resource_text.h"
#include "resources/settings_file_text.h"

#include <wx/fileconf.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/file.h>
#include <wx/log.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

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

// A line of the file as a message shows it: control characters written out, long lines cut.
wxString shown_line(const wxString& line)
{
    constexpr std::size_t most_shown = 80;
    wxString shown;
    for (const wxUniChar c : line.substr(0, most_shown))
        shown += c < 0x20 || c == 0x7f ? wxString::Format("\\x%02X", static_cast<unsigned>(c.GetValue())) : wxString(c);
    return line.length() > most_shown ? shown + "..." : shown;
}

// What became of the lines changed, for the user: the first few of them, then how many more.
wxString changed_lines_text(const std::vector<changed_settings_line>& changed)
{
    constexpr std::size_t most_listed = 20;
    wxString text;
    for (std::size_t i = 0; i < changed.size() && i < most_listed; ++i) {
        const changed_settings_line& line = changed[i];
        text << "\n  line " << line.number << " \"" << shown_line(line.text) << "\": " << line.reason << "; "
             << (line.mended.empty() ? wxString("left out") : "now \"" + shown_line(line.mended) + "\"");
    }
    if (changed.size() > most_listed)
        text << "\n  and " << changed.size() - most_listed << " lines more";
    return text;
}

// The configuration warns of, or stops on, some lines a hand-edited file may hold: they are
// mended or dropped before it opens the file, and the user is told which and why. When the
// file cannot be rewritten the store works on a mended copy in the temporary folder, so the
// settings are still read.
// `named` is the settings path as given, `path` the file its links lead to. One that is no
// file (a FIFO would block the start for good, a device never ends) is neither read nor
// written: the settings start from their defaults in a file of their own.
wxString usable_settings_file(const wxString& named, const wxString& path)
{
    if (!file_gate::special_kind(path.utf8_string()).empty()) {
        const wxString stand_in = wxFileName::CreateTempFileName("quorvane");
        wxLogError("%s The settings start from their defaults; changed settings go to %s.", file_gate::refusal(named),
                   stand_in);
        return stand_in;
    }
    if (!wxFileName::FileExists(path))
        return path;
    const std::optional<wxString> text = file_gate::read_text(path);
    if (!text)
        return path;  // the configuration reports what it cannot read
    const mended_settings_text mended = mend_settings_text(*text);
    if (mended.changed_lines.empty())
        return path;
    wxLogWarning("The settings file %s held %zu lines that Quorvane could not use as they stood:%s", path,
                 mended.changed_lines.size(), changed_lines_text(mended.changed_lines));
    if (write_whole_file(path, mended.text))
        return path;
    const wxString copy = wxFileName::CreateTempFileName("quorvane");
    if (!copy.empty() && write_whole_file(copy, mended.text)) {
        wxLogError("The settings file %s could not be rewritten; changed settings go to %s.", path, copy);
        return copy;
    }
    wxLogError("The settings file %s could not be rewritten with those lines changed.", path);
    return path;
}

// Keeps the toolkit's own log records while it exists, and passes them on afterwards as
// warnings that name the settings file: the toolkit would show its terse texts in a message
// box of its own, and an unattended run has nobody to close one.
class settings_file_messages : public wxLog {
public:
    explicit settings_file_messages(const wxString& path) : path_(path), previous_(wxLog::SetActiveTarget(this)) {}
    ~settings_file_messages() override
    {
        wxLog::SetActiveTarget(previous_);
        for (const wxString& message : messages_)
            wxLogWarning("The settings file %s: %s", path_, message);
    }
    settings_file_messages(const settings_file_messages&) = delete;
    settings_file_messages& operator=(const settings_file_messages&) = delete;

protected:
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override
    {
        messages_.push_back(message);
    }

private:
    wxString path_;
    wxLog* previous_;
    std::vector<wxString> messages_;
};

// The file a settings path leads to, through any symbolic links (one that leads nowhere yet
// gives the file it would create). The store reads and writes that file, so that a link
// stays a link: writing the file in place of the link would cut it.
wxString followed_settings_path(const wxString& path)
{
    // As many links as the system itself follows before it calls a chain a loop.
    constexpr int most_links = 40;
    std::string current(path.fn_str());
    for (int link = 0; link < most_links; ++link) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return wxString(current.c_str(), *wxConvFileName);
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size())
            break;
        target.resize(std::size_t(length));
        current = target.front() == '/' ? target : current.substr(0, current.rfind('/') + 1) + target;
    }
    wxLogError("The settings file %s is a symbolic link that cannot be followed to a file; it is read and written as it is.",
               path);
    return path;
}

}  // namespace

wxFileConfig* open_settings_store(const wxString& folder)
{
    close_settings_store();
    wxFileName file(folder, settings_file_name);
    file.MakeAbsolute();
    const wxString usable = usable_settings_file(file.GetFullPath(), followed_settings_path(file.GetFullPath()));
    settings_file_messages toolkit_messages(file.GetFullPath());
    settings_store = new wxFileConfig(wxEmptyString, wxEmptyString, usable, wxEmptyString,
                                      wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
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

// Any number other than 0 counts as true. Read as a number, so that the toolkit does not
// warn of one other than 0 or 1 in a message box of its own.
bool read_setting(const wxString& key, bool fallback)
{
    long value = 0;
    if (!store_usable_for(key) || !settings_store->Read(key, &value))
        return fallback;
    return value != 0;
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
