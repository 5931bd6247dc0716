#include "files/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>

namespace {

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

wxString unused_sibling_name(const wxString& path, const wxString& suffix)
{
    wxString candidate = path + suffix;
    for (int n = 1; wxFileName::Exists(candidate); ++n)
        candidate = wxString::Format("%s%s%d", path, suffix, n);
    return candidate;
}

bool rename_file(const wxString& from, const wxString& to)
{
    if (::rename(from.fn_str(), to.fn_str()) == 0)
        return true;
    wxLogError("Cannot rename %s to %s.", from, to);
    return false;
}

} // namespace

safe_save::~safe_save()
{
    abandon();
}

wxString safe_save::stage(const wxString& final_path)
{
    for (const staged_file& file : files_)
        if (file.final_path == final_path)
            return file.temporary_path;
    wxFileName final_name(final_path);
    final_name.MakeAbsolute();
    if (!wxFileName::DirExists(final_name.GetPath()) || final_name.GetFullName().empty()) {
        wxLogError("Cannot write %s: its folder does not exist.", final_path);
        return wxString();
    }
    const wxString prefix = wxFileName(final_name.GetPath(), "." + final_name.GetFullName() + ".saving-").GetFullPath();
    const wxString temporary_path = wxFileName::CreateTempFileName(prefix);
    if (temporary_path.empty() || wxFileName(temporary_path).GetPath() != final_name.GetPath()) {
        if (!temporary_path.empty())
            wxRemoveFile(temporary_path);
        wxLogError("Cannot create a temporary file beside %s.", final_path);
        return wxString();
    }
    give_final_permissions(temporary_path, final_path);
    files_.push_back({final_path, temporary_path, wxString()});
    return temporary_path;
}

bool safe_save::sync_file(const wxString& path)
{
    const int fd = ::open(path.fn_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        wxLogError("Cannot flush %s to disk.", path);
    return synced;
}

bool safe_save::commit()
{
    for (const staged_file& file : files_)
        if (!sync_file(file.temporary_path)) {
            abandon();
            return false;
        }
    if (!move_old_files_aside() || !move_new_files_in()) {
        roll_back();
        abandon();
        return false;
    }
    for (staged_file& file : files_)
        if (!file.backup_path.empty())
            wxRemoveFile(file.backup_path);
    files_.clear();
    return true;
}

void safe_save::abandon()
{
    for (const staged_file& file : files_)
        if (wxFileName::FileExists(file.temporary_path))
            wxRemoveFile(file.temporary_path);
    files_.clear();
}

bool safe_save::move_old_files_aside()
{
    for (staged_file& file : files_) {
        if (!wxFileName::Exists(file.final_path))
            continue;
        const wxString backup = unused_sibling_name(file.temporary_path, ".old");
        if (!rename_file(file.final_path, backup))
            return false;
        file.backup_path = backup;
    }
    return true;
}

bool safe_save::move_new_files_in()
{
    for (staged_file& file : files_) {
        if (!rename_file(file.temporary_path, file.final_path))
            return false;
        file.moved_in = true;
    }
    return true;
}

void safe_save::roll_back()
{
    for (staged_file& file : files_) {
        // A new file already moved in goes back to its temporary name, to be removed with it.
        if (file.moved_in && rename_file(file.final_path, file.temporary_path))
            file.moved_in = false;
        if (!file.backup_path.empty() && !file.moved_in && rename_file(file.backup_path, file.final_path))
            file.backup_path.clear();
        if (!file.backup_path.empty())
            wxLogError("The previous version of %s is kept as %s.", file.final_path, file.backup_path);
    }
}

safe_save::activation::activation(safe_save& save) : previous_(active_)
{
    active_ = &save;
}

safe_save::activation::~activation()
{
    active_ = previous_;
}
