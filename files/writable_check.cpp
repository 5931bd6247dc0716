#include "files/writable_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

namespace {

// Creates the file only when it is missing, so a file that appears meanwhile is never
// truncated; the new empty file is removed again.
enum class creation { created, exists, failed };

creation create_missing_file(const wxString& path)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? creation::exists : creation::failed;
    ::close(fd);
    ::unlink(path.fn_str());
    return creation::created;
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
    switch (create_missing_file(path)) {
    case creation::created:
        return true;
    case creation::exists:
        return existing_file_is_writable(path);
    case creation::failed:
        break;
    }
    return false;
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
