#include "files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/log.h>

#include "files/file_ui.h"

namespace {

// A wait for the lock in a thread of its own, blocked in the system as any waiter is (so the
// system's lock table shows it), while the caller waits a bounded time or asks the user. A
// wait that was given up lets go of the lock as soon as it gets it.
struct lock_waiter {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int error = 0;  // of the lock call; 0 when the lock was taken

    static std::shared_ptr<lock_waiter> start(int fd, int operation)
    {
        auto waiter = std::make_shared<lock_waiter>();
        std::thread([waiter, fd, operation] {
            int locked = 0;
            while ((locked = ::flock(fd, operation)) != 0 && errno == EINTR) {
            }
            const int error = locked == 0 ? 0 : errno;
            const std::lock_guard<std::mutex> hold(waiter->mutex);
            if (waiter->abandoned) {
                ::flock(fd, LOCK_UN);
                ::close(fd);
                return;
            }
            waiter->error = error;
            waiter->done = true;
            waiter->finished.notify_all();
        }).detach();
        return waiter;
    }

    bool wait_for(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return finished.wait_for(hold, time, [this] { return done; });
    }

    bool is_done()
    {
        const std::lock_guard<std::mutex> hold(mutex);
        return done;
    }

    // False when the lock came meanwhile after all: the caller holds it then.
    bool abandon()
    {
        const std::lock_guard<std::mutex> hold(mutex);
        abandoned = !done;
        return abandoned;
    }
};

bool locks_unsupported(int error)
{
    return error != 0 && error != EWOULDBLOCK;
}

} // namespace

folder_lock::folder_lock(const wxString& folder, mode how) : folder_(folder)
{
    held_ = take(how);
}

folder_lock::~folder_lock()
{
    let_go();
}

bool folder_lock::change_to(mode how)
{
    held_ = take(how);
    return held_;
}

void folder_lock::let_go()
{
    // Unlocked first: a child process forked meanwhile shares the open folder, and would
    // otherwise keep the lock.
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
}

bool folder_lock::take(mode how)
{
    // Each take opens the folder anew: a wait given up leaves its open folder to its waiting
    // thread. A lock held the other way is let go of first, as the system itself does when a
    // lock changes mode.
    let_go();
    if (!supported_)
        return true;
    const int fd = ::open(folder_.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        wxLogDebug("The folder %s cannot be opened to lock it.", folder_);
        return true;
    }
    const int operation = how == mode::shared ? LOCK_SH : LOCK_EX;
    int locked = 0;
    while ((locked = ::flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const int error = locked == 0 ? 0 : errno;
    if (error == EWOULDBLOCK)
        return wait_for_holder(fd, operation);
    fd_ = fd;
    if (locks_unsupported(error))
        note_unsupported(error);
    return true;
}

bool folder_lock::wait_for_holder(int fd, int operation)
{
    const std::shared_ptr<lock_waiter> waiter = lock_waiter::start(fd, operation);
    while (!waiter->wait_for(std::chrono::milliseconds(patience_ms))) {
        const bool wait_on = current_file_ui().wait_for_busy_folder(folder_, [&] { return waiter->is_done(); });
        // Said only once the give-up holds: a lock that came meanwhile is taken and used.
        if (!wait_on && waiter->abandon()) {
            ++waits_given_up_;
            wxLogError("Another program is saving in the folder %s and has not finished; waiting for it was given "
                       "up. Try again once it has finished.", folder_);
            return false;
        }
    }
    fd_ = fd;
    if (locks_unsupported(waiter->error))
        note_unsupported(waiter->error);
    return true;
}

void folder_lock::note_unsupported(int error)
{
    supported_ = false;
    wxLogDebug("A folder cannot be locked on its file system (%s); its files are read and saved unlocked.",
               wxSysErrorMsgStr(error));
}
