#include "files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

folder_lock::folder_lock(const wxString& folder, mode how)
    : fd_(::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0)
        wxLogDebug("The folder %s cannot be opened to lock it.", folder);
    take(how);
}

folder_lock::~folder_lock()
{
    // Unlocked first: a child process forked meanwhile shares the open folder, and would
    // otherwise keep the lock.
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

void folder_lock::change_to(mode how)
{
    take(how);
}

void folder_lock::take(mode how)
{
    if (fd_ < 0 || !supported_)
        return;
    int locked = 0;
    while ((locked = ::flock(fd_, how == mode::shared ? LOCK_SH : LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        supported_ = false;
        wxLogDebug("A folder cannot be locked on its file system (%s); its files are read and saved unlocked.",
                   wxSysErrorMsgStr(errno));
    }
}
