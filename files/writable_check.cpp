#include "files/writable_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <wx/log.h>

#include "files/save_leftovers.h"

namespace {

// Whether a save could create the file: it writes a temporary beside it first, so the check
// creates one of those and removes it again. Nothing is ever created at the file's own name,
// where a save by another process may be putting its new file meanwhile.
bool missing_file_can_be_created(const wxString& path)
{
    std::string token;
    wxString probe;
    int fd = save_leftovers::create_first_temporary(path, token, probe);
    if (fd < 0)
        return false;
    save_leftovers::release_held(fd);
    ::unlink(probe.fn_str());
    return true;
}

bool existing_file_is_writable(const wxString& path)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

bool can_write_file(const wxString& path)
{
    struct stat info {};
    if (::lstat(path.fn_str(), &info) == 0)
        return existing_file_is_writable(path);
    return errno == ENOENT && missing_file_can_be_created(path);
}

bool can_write_files(std::initializer_list<wxString> paths)
{
    for (const wxString& path : paths) {
        if (!can_write_file(path)) {
            wxLogError("Error opening file for writing.\n");
            return false;
        }
    }
    return true;
}
