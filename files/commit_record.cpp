#include "files/commit_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "files/save_leftovers.h"

namespace {

constexpr const char* absolute_paths_heading = "quorvane commit journal 1";
constexpr const char* file_names_heading = "quorvane commit journal 2";
const wxString record_suffix = ".commit";

// A record holds at most two files' names, in an earlier version as absolute paths; anything
// longer is no record, and is not read into memory.
constexpr off_t largest_record_bytes = 64 * 1024;

// The bytes of a record: a plain file of a record's size. A link is no record (what it leads
// to lies outside the record's own files); a pipe or a device is never waited on, even when
// it takes the record's place between a look and the reading.
std::optional<std::string> record_bytes(const wxString& path)
{
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    struct stat info {};
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= largest_record_bytes;
    if (whole) {
        bytes.resize(std::size_t(info.st_size) + 1);
        std::size_t got = 0;
        ssize_t read = 0;
        while ((read = ::read(fd, bytes.data() + got, bytes.size() - got)) > 0 || (read < 0 && errno == EINTR))
            got += read > 0 ? std::size_t(read) : 0;
        // A file that grew past its length meanwhile is no record either.
        whole = read == 0 && got < bytes.size();
        bytes.resize(got);
    }
    ::close(fd);
    return whole ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

bool is_plain_name(const wxString& name)
{
    return !name.empty() && name != "." && name != ".." && !name.Contains("/");
}

// A name as the record holds it: a plain file name, or in an earlier record an absolute path
// whose file name counts. Empty when it names no file.
wxString file_name_of(const wxString& line, bool absolute_paths)
{
    if (!absolute_paths)
        return is_plain_name(line) ? line : wxString();
    const wxString name = line.AfterLast('/');
    return line.StartsWith("/") && is_plain_name(name) ? name : wxString();
}

} // namespace

wxString commit_record::name_for(const wxString& first_final_name)
{
    return "." + first_final_name + record_suffix;
}

wxString commit_record::first_final_name_of(const std::string& entry_name)
{
    const wxString name(entry_name.c_str(), *wxConvFileName);
    if (name.length() <= 1 + record_suffix.length() || !name.StartsWith(".") || !name.EndsWith(record_suffix))
        return wxString();
    return name.Mid(1, name.length() - 1 - record_suffix.length());
}

wxString commit_record::text() const
{
    wxString text = wxString(file_names_heading) + "\n";
    for (const file& f : files)
        text += f.final_name + "\n" + f.temporary_name + "\n" + f.old_version_name + "\n";
    return text;
}

std::optional<commit_record> commit_record::read(const wxString& path)
{
    const std::optional<std::string> bytes = record_bytes(path);
    if (!bytes)
        return std::nullopt;
    const wxString text = wxString::FromUTF8(bytes->data(), bytes->size());
    const wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    // The heading, three lines per file and the empty text after the last line break.
    if (lines.size() < 5 || (lines.size() - 2) % 3 != 0 || !lines.Last().empty())
        return std::nullopt;
    if (lines[0] != file_names_heading && lines[0] != absolute_paths_heading)
        return std::nullopt;
    const bool absolute_paths = lines[0] == absolute_paths_heading;
    commit_record record;
    for (std::size_t k = 1; k + 3 <= lines.size() - 1; k += 3) {
        file f{file_name_of(lines[k], absolute_paths), file_name_of(lines[k + 1], absolute_paths),
               file_name_of(lines[k + 2], absolute_paths)};
        if (f.final_name.empty() || f.temporary_name.empty() || (f.old_version_name.empty() && !lines[k + 2].empty()))
            return std::nullopt;
        record.files.push_back(f);
    }
    return record;
}

namespace {

// The image file that a save of a data file stages with it (scan.qv with scan.qvi).
wxString image_file_name_of(const wxString& data_file_name)
{
    return data_file_name + "i";
}

// The token of a save's temporary of `final_name`; empty when the name is not of that form.
std::string token_of_temporary(const wxString& final_name, const wxString& temporary_name)
{
    const std::string entry(temporary_name.fn_str());
    const std::optional<save_leftovers::leftover> leftover = save_leftovers::parse(entry);
    if (!leftover || leftover->what != save_leftovers::kind::temporary
        || save_leftovers::temporary_name(final_name, leftover->token) != temporary_name)
        return std::string();
    return leftover->token;
}

} // namespace

bool commit_record::written_by_save_of(const wxString& first_final_name) const
{
    const std::vector<wxString> own_names{first_final_name, image_file_name_of(first_final_name)};
    if (files.empty() || files.size() > own_names.size())
        return false;
    const std::string token = token_of_temporary(files.front().final_name, files.front().temporary_name);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const file& f = files[k];
        if (f.final_name != own_names[k] || token.empty() || token_of_temporary(f.final_name, f.temporary_name) != token)
            return false;
        if (!f.old_version_name.empty() && f.old_version_name != save_leftovers::old_version_name(f.temporary_name))
            return false;
    }
    return true;
}

bool commit_record::names(const wxString& final_name) const
{
    return std::any_of(files.begin(), files.end(), [&](const file& f) { return f.final_name == final_name; });
}

wxString commit_record::final_paths(const wxString& folder) const
{
    wxString paths;
    for (const file& f : files)
        paths += (paths.empty() ? "" : " and ") + wxFileName(folder, f.final_name).GetFullPath();
    return paths;
}
