/*
 * Wraps the POSIX calls that a save needs to replace files and make the change last. Failures of
 * flushing, renaming, removing and second names are logged here and returned as false, so a caller
 * need only stop. The queries report their answer without logging.
 */
#include "files/durable_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace durable_files {

namespace {

bool sync_path(const wxString& path, int open_flags)
{
    // Read-only access is enough for fsync, and it is the only way a folder can be opened.
    const int fd = ::open(path.fn_str(), open_flags | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        wxLogError("Cannot flush %s to disk.", path);
    return synced;
}

} // namespace

bool exists(const wxString& path)
{
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone still counts as a taken name.
    return ::lstat(path.fn_str(), &info) == 0;
}

bool same_file(const wxString& a, const wxString& b)
{
    struct stat first {}, second {};
    // stat follows links, and an inode number is unique only within its device, hence both
    // comparisons.
    return ::stat(a.fn_str(), &first) == 0 && ::stat(b.fn_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

bool rename_file(const wxString& from, const wxString& to)
{
    if (::rename(from.fn_str(), to.fn_str()) == 0)
        return true;
    wxLogError("Cannot rename %s to %s.", from, to);
    return false;
}

bool remove_file(const wxString& path)
{
    // ENOENT means the file vanished between the look and the unlink, which is the wanted result
    // anyway.
    if (!exists(path) || ::unlink(path.fn_str()) == 0 || errno == ENOENT)
        return true;
    wxLogError("Cannot remove %s.", path);
    return false;
}

bool sync_file(const wxString& path)
{
    return sync_path(path, O_RDONLY);
}

bool sync_folder(const wxString& folder)
{
    return sync_path(folder, O_RDONLY | O_DIRECTORY);
}

bool keep_second_name(const wxString& path, const wxString& second)
{
    if (::link(path.fn_str(), second.fn_str()) == 0)
        return true;
    // The false argument refuses to overwrite, so a file already called `second` makes both
    // attempts fail and stays as it was.
    if (wxCopyFile(path, second, false) && sync_file(second))
        return true;
    wxLogError("Cannot keep the previous version of %s as %s.", path, second);
    return false;
}

bool folder_writable(const wxString& folder)
{
    return ::access(folder.fn_str(), W_OK) == 0;
}

std::vector<std::string> folder_entries(const wxString& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.fn_str());
    // An unreadable folder gives the same empty list as a failed search; otherwise "." and ".."
    // are among the names.
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

wxString in_folder(const wxString& folder, const wxString& name)
{
    return folder + wxFileName::GetPathSeparator() + name;
}

wxString in_folder(const wxString& folder, const std::string& entry_name)
{
    return in_folder(folder, wxString(entry_name.c_str(), *wxConvFileName));
}

} // namespace durable_files
