#include "files/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {

constexpr const char* journal_heading = "quorvane commit journal 1";

// The new file takes the old one's permissions, or the usual ones of a new file; a temporary
// file is created private to the user.
void give_final_permissions(const wxString& temporary_path, const wxString& final_path)
{
    struct stat old_file {};
    mode_t mode = 0;
    if (::stat(final_path.fn_str(), &old_file) == 0) {
        mode = old_file.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporary_path.fn_str(), mode);
}

wxString folder_of(const wxString& path)
{
    return wxFileName(path).GetPath();
}

// Every temporary file and old-version link of saves of `final_path` starts with this name.
wxString leftover_prefix(const wxString& final_path)
{
    return "." + wxFileName(final_path).GetFullName() + ".saving-";
}

constexpr std::size_t token_length = 6;

// A new empty file whose name is `prefix` and `token`, or six random characters when the
// token is empty; empty after an error.
wxString create_unique_file(const wxString& prefix, const std::string& token)
{
    std::string name(prefix.fn_str());
    name += token.empty() ? std::string(token_length, 'X') : token;
    const int fd = token.empty() ? ::mkstemp(name.data()) : ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        return wxString();
    ::close(fd);
    return wxString(name.c_str(), *wxConvFileName);
}

wxString journal_path(const wxString& final_path)
{
    const wxFileName name(final_path);
    return wxFileName(name.GetPath(), "." + name.GetFullName() + ".commit").GetFullPath();
}

// The journal while it is written: a leftover of the save, found from any of its files.
wxString unfinished_journal_path(const std::vector<safe_save::staged_file>& files)
{
    return files.front().temporary_path + ".journal";
}

bool exists(const wxString& path)
{
    struct stat info {};
    return ::lstat(path.fn_str(), &info) == 0;
}

bool rename_file(const wxString& from, const wxString& to)
{
    if (::rename(from.fn_str(), to.fn_str()) == 0)
        return true;
    wxLogError("Cannot rename %s to %s.", from, to);
    return false;
}

// Looks before it removes: on a read-only medium removing a file that is not there fails too.
bool remove_file(const wxString& path)
{
    if (!exists(path) || ::unlink(path.fn_str()) == 0 || errno == ENOENT)
        return true;
    wxLogError("Cannot remove %s.", path);
    return false;
}

bool sync_path(const wxString& path, int open_flags)
{
    const int fd = ::open(path.fn_str(), open_flags);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        wxLogError("Cannot flush %s to disk.", path);
    return synced;
}

// A rename or removal is durable only once its folder is flushed.
bool sync_folder(const wxString& folder)
{
    return sync_path(folder, O_RDONLY | O_DIRECTORY);
}

bool sync_folders(const std::vector<safe_save::staged_file>& files)
{
    std::set<wxString> folders;
    for (const safe_save::staged_file& file : files)
        folders.insert(folder_of(file.final_path));
    bool synced = true;
    for (const wxString& folder : folders)
        synced = sync_folder(folder) && synced;
    return synced;
}

// A second name for the old file, so that renaming the new one over it loses nothing; a copy
// where the file system has no hard links.
bool keep_second_name(const wxString& path, const wxString& second)
{
    if (::link(path.fn_str(), second.fn_str()) == 0)
        return true;
    if (wxCopyFile(path, second, false) && safe_save::sync_file(second))
        return true;
    wxLogError("Cannot keep the previous version of %s as %s.", path, second);
    return false;
}

bool same_file(const wxString& a, const wxString& b)
{
    struct stat first {}, second {};
    return ::stat(a.fn_str(), &first) == 0 && ::stat(b.fn_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Both files of a set go back, or neither: a journal whose old-version link is gone cannot
// put its set back.
bool old_versions_present(const std::vector<safe_save::staged_file>& files)
{
    return std::all_of(files.begin(), files.end(), [](const safe_save::staged_file& file) {
        return file.backup_path.empty() || exists(file.backup_path);
    });
}

// Gives the final file its old version again through a fresh link under the temporary name,
// so that the old-version link stays until the journal is gone.
bool put_old_version_back(const safe_save::staged_file& file)
{
    if (same_file(file.backup_path, file.final_path))
        return true;
    return remove_file(file.temporary_path) && keep_second_name(file.backup_path, file.temporary_path)
           && rename_file(file.temporary_path, file.final_path);
}

// Puts each file's old version back (or removes a file that had none). Every old-version link
// is kept, so repeating it after an interruption finishes it.
bool restore_old_versions(const std::vector<safe_save::staged_file>& files)
{
    bool restored = true;
    for (const safe_save::staged_file& file : files)
        restored = (file.backup_path.empty() ? remove_file(file.final_path) : put_old_version_back(file)) && restored;
    return sync_folders(files) && restored;
}

// Once the journal is gone, or before it was written: the old-version links and the temporaries.
void drop_old_versions(const std::vector<safe_save::staged_file>& files)
{
    for (const safe_save::staged_file& file : files) {
        remove_file(file.temporary_path);
        if (!file.backup_path.empty())
            remove_file(file.backup_path);
    }
}

wxString journal_text(const std::vector<safe_save::staged_file>& files)
{
    wxString text = wxString(journal_heading) + "\n";
    for (const safe_save::staged_file& file : files)
        text += file.final_path + "\n" + file.temporary_path + "\n" + file.backup_path + "\n";
    return text;
}

bool is_regular_file(const wxString& path)
{
    struct stat info {};
    return ::stat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool read_journal(const wxString& path, std::vector<safe_save::staged_file>& files)
{
    // A folder opens as a stream of no length, which the toolkit's reading asserts on.
    if (!is_regular_file(path))
        return false;
    wxFFile in(path, "rb");
    wxString text;
    if (!in.IsOpened() || !in.ReadAll(&text, wxConvUTF8))
        return false;
    const wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    // The heading, three lines per file and the empty text after the last line break.
    if (lines.size() < 5 || lines[0] != journal_heading || (lines.size() - 2) % 3 != 0 || !lines.Last().empty())
        return false;
    for (std::size_t k = 1; k + 3 <= lines.size() - 1; k += 3)
        files.push_back({lines[k], lines[k + 1], lines[k + 2]});
    return true;
}

bool write_durably(const wxString& path, const wxString& text)
{
    wxFFile out(path, "wb");
    const bool written = out.IsOpened() && out.Write(text, wxConvUTF8) && out.Flush() && out.Close();
    return written && safe_save::sync_file(path);
}

// The folder's entry names as the system gives them: the toolkit's folder walk converted and
// pattern-matched each one, and a file name holding a pattern character made its pattern
// match more than it should.
std::vector<std::string> folder_entries(const wxString& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.fn_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The files of one save share the random part of their temporaries' names, so that the
// leftovers of a save cut short are found from either file.
std::string save_token(const std::string& leftover, std::size_t prefix_length)
{
    return leftover.substr(prefix_length, leftover.find('.', prefix_length) - prefix_length);
}

// A temporary file, old-version link or unfinished journal of the save.
bool left_by_save(const std::string& name, const std::string& token)
{
    const std::string saving = ".saving-" + token;
    const std::size_t at = name.rfind(saving);
    const std::size_t end = at + saving.size();
    return name[0] == '.' && at != std::string::npos && (end == name.size() || name[end] == '.');
}

// Every read looks for leftovers: those of its own file's saves and those of the other files
// the same saves wrote.
void remove_leftovers(const wxString& final_path)
{
    const wxString folder = folder_of(final_path);
    const std::vector<std::string> names = folder_entries(folder);
    const std::string prefix(leftover_prefix(final_path).fn_str());
    std::set<std::string> tokens;
    for (const std::string& name : names)
        if (starts_with(name, prefix))
            if (const std::string token = save_token(name, prefix.size()); !token.empty())
                tokens.insert(token);
    for (const std::string& name : names) {
        const bool leftover = std::any_of(tokens.begin(), tokens.end(),
                                          [&](const std::string& token) { return left_by_save(name, token); });
        if (!leftover && !starts_with(name, prefix))
            continue;
        const wxString path = folder + wxFileName::GetPathSeparator() + wxString(name.c_str(), *wxConvFileName);
        struct stat info {};
        if (::lstat(path.fn_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            remove_file(path);
    }
}

bool names_file(const std::vector<safe_save::staged_file>& files, const wxString& final_path)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const safe_save::staged_file& file) { return file.final_path == final_path; });
}

// The other journals of the folder that name `final_path`: a commit's journal is named after
// its first file only.
std::vector<wxString> other_journals_naming(const wxString& final_path)
{
    const wxString folder = folder_of(final_path);
    const std::string own(wxFileName(journal_path(final_path)).GetFullName().fn_str());
    std::vector<wxString> journals;
    for (const std::string& name : folder_entries(folder)) {
        if (name[0] != '.' || !ends_with(name, ".commit") || name == own)
            continue;
        const wxString journal = folder + wxFileName::GetPathSeparator() + wxString(name.c_str(), *wxConvFileName);
        std::vector<safe_save::staged_file> files;
        if (read_journal(journal, files) && names_file(files, final_path))
            journals.push_back(journal);
    }
    return journals;
}

wxString final_paths_of(const std::vector<safe_save::staged_file>& files)
{
    wxString paths;
    for (const safe_save::staged_file& file : files)
        paths += (paths.empty() ? "" : " and ") + file.final_path;
    return paths;
}

// Undoes the commit a journal records: every file of it goes back to its old version, or none.
bool undo_cut_short_commit(const wxString& journal, const wxString& opened_path)
{
    std::vector<safe_save::staged_file> files;
    if (!read_journal(journal, files)) {
        wxLogError("The save of %s was cut short and its record %s cannot be read; nothing was restored.",
                   opened_path, journal);
        return false;
    }
    if (!old_versions_present(files)) {
        wxLogError("The save of %s was cut short and the previous version of one of its files is gone; "
                   "nothing was restored.", final_paths_of(files));
        return false;
    }
    if (!restore_old_versions(files) || !remove_file(journal)) {
        wxLogError("The save of %s was cut short and its previous version could not be restored.",
                   final_paths_of(files));
        return false;
    }
    sync_folder(folder_of(journal));
    drop_old_versions(files);
    wxLogWarning("The save of %s was cut short; its previous version was restored.", final_paths_of(files));
    return true;
}

} // namespace

safe_save::~safe_save()
{
    abandon();
}

wxString safe_save::stage(const wxString& final_path)
{
    wxFileName final_name(final_path);
    final_name.MakeAbsolute();
    for (const staged_file& file : files_)
        if (file.final_path == final_name.GetFullPath())
            return file.temporary_path;
    if (!wxFileName::DirExists(final_name.GetPath()) || final_name.GetFullName().empty()) {
        wxLogError("Cannot write %s: its folder does not exist.", final_path);
        return wxString();
    }
    if (final_name.GetFullPath().Contains("\n")) {
        wxLogError("Cannot write %s: its name holds a line break.", final_path);
        return wxString();
    }
    // The system would cut the name at that character and write over the file it then names.
    if (final_path.find(wxUniChar(0)) != wxString::npos) {
        wxLogError("Cannot write %s: its name holds a null character.", final_path.BeforeFirst(wxUniChar(0)));
        return wxString();
    }
    if (files_.empty())
        token_.clear();
    const wxString temporary_path
        = create_unique_file(final_name.GetPath() + "/" + leftover_prefix(final_path), token_);
    if (temporary_path.empty()) {
        wxLogError("Cannot create a temporary file beside %s.", final_path);
        return wxString();
    }
    if (token_.empty())
        token_ = std::string(temporary_path.Right(token_length).fn_str());
    give_final_permissions(temporary_path, final_path);
    files_.push_back({final_name.GetFullPath(), temporary_path, wxString()});
    return temporary_path;
}

bool safe_save::sync_file(const wxString& path)
{
    return sync_path(path, O_RDONLY);
}

bool safe_save::commit()
{
    if (files_.empty())
        return true;
    for (const staged_file& file : files_)
        if (!sync_file(file.temporary_path)) {
            abandon();
            return false;
        }
    step_done(commit_step::files_synced);
    if (!keep_old_versions() || !write_journal()) {
        abandon();
        return false;
    }
    if (!replace_final_files()) {
        roll_back();
        return false;
    }
    drop_journal_and_old_versions();
    files_.clear();
    return true;
}

void safe_save::abandon()
{
    drop_old_versions(files_);
    if (!files_.empty())
        remove_file(unfinished_journal_path(files_));
    files_.clear();
}

bool safe_save::write_file(const wxString& final_path, const std::function<bool(const wxString&)>& write,
                           const char* stage_failure)
{
    safe_save save;
    const wxString temporary = save.stage(final_path);
    if (temporary.empty()) {
        if (stage_failure)
            wxLogError("%s", stage_failure);
        return false;
    }
    return write(temporary) && save.commit();
}

bool safe_save::recover(const wxString& path)
{
    // No file has a name holding a null character, so no save left anything for it; the
    // system would read the name only up to that character, and its leftovers' prefix would
    // then match every hidden file of the folder.
    if (path.find(wxUniChar(0)) != wxString::npos)
        return true;
    wxFileName absolute(path);
    absolute.MakeAbsolute();
    const wxString final_path = absolute.GetFullPath();
    const wxString journal = journal_path(final_path);
    std::vector<wxString> journals = other_journals_naming(final_path);
    if (exists(journal))
        journals.insert(journals.begin(), journal);
    bool undone = true;
    for (const wxString& pending : journals)
        undone = undo_cut_short_commit(pending, final_path) && undone;
    // A journal that could not be undone still needs its old-version links.
    if (!undone)
        return false;
    remove_leftovers(final_path);
    return true;
}

bool safe_save::keep_old_versions()
{
    for (staged_file& file : files_) {
        if (!exists(file.final_path))
            continue;
        const wxString backup = file.temporary_path + ".old";
        if (!keep_second_name(file.final_path, backup))
            return false;
        file.backup_path = backup;
        step_done(commit_step::old_version_kept);
    }
    return true;
}

// The journal is durable, with every old-version link it names, before any final file changes.
bool safe_save::write_journal() const
{
    const wxString journal = journal_path(files_.front().final_path);
    const wxString unfinished = unfinished_journal_path(files_);
    if (!write_durably(unfinished, journal_text(files_)) || !rename_file(unfinished, journal)
        || !sync_folders(files_)) {
        wxLogError("Cannot write the commit record %s.", journal);
        remove_file(unfinished);
        remove_file(journal);
        return false;
    }
    step_done(commit_step::journal_written);
    return true;
}

bool safe_save::replace_final_files()
{
    for (const staged_file& file : files_) {
        if (!rename_file(file.temporary_path, file.final_path))
            return false;
        step_done(commit_step::file_replaced);
    }
    return sync_folders(files_);
}

void safe_save::drop_journal_and_old_versions()
{
    const wxString journal = journal_path(files_.front().final_path);
    remove_file(journal);
    sync_folder(folder_of(journal));
    step_done(commit_step::journal_removed);
    for (const staged_file& file : files_) {
        if (file.backup_path.empty())
            continue;
        remove_file(file.backup_path);
        step_done(commit_step::old_version_dropped);
    }
}

void safe_save::roll_back()
{
    const wxString journal = journal_path(files_.front().final_path);
    if (restore_old_versions(files_) && remove_file(journal)) {
        sync_folder(folder_of(journal));
        drop_old_versions(files_);
    } else
        wxLogError("The previous version of %s could not be restored now; it will be when the file is next opened.",
                   files_.front().final_path);
    files_.clear();
}

void safe_save::step_done(commit_step step) const
{
    if (observer_)
        observer_(step);
}

safe_save::activation::activation(safe_save& save) : previous_(active_)
{
    active_ = &save;
}

safe_save::activation::~activation()
{
    active_ = previous_;
}
