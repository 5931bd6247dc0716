#pragma once
// Keeps the saved files of a folder still for a while: a commit or a recovery holds the folder
// exclusively while it replaces files, a read holds it shared while it reads them, so no read
// sees a set of files half replaced. An advisory lock on the folder itself: it needs no file of
// its own, works on a read-only medium and ends when its process dies. Where the file system
// keeps no such locks the lock holds nothing, and its users go on as they did without it.
//
// A commit holds the folder for moments. One that keeps it longer (a saver stopped inside its
// commit, a network folder that hangs) is not waited for without end: after a short wait the
// file UI says that another program is saving the folder and lets the user wait on (asked
// again after each further short wait) or give up; without a window the wait is given up at
// once. A give-up is logged as an error once it holds: a lock that came meanwhile is used.
#include <wx/string.h>

class folder_lock {
public:
    enum class mode { shared, exclusive };

    // How long a holder is waited for before the user is asked.
    static constexpr long patience_ms = 1000;

    // Waits until the folder can be held so, or the wait is given up.
    folder_lock(const wxString& folder, mode how);
    ~folder_lock();
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

    // False when another program held the folder and the wait for it was given up: nothing is
    // held then.
    bool held() const { return held_; }

    // Holds the folder the other way, waiting as the constructor does; false when the wait
    // was given up (nothing is held then). Not atomic: another holder may come between, so
    // whatever was seen under the old mode is looked at again.
    bool change_to(mode how);

    // How many waits for a folder this process has given up, for a tool's exit code.
    static int waits_given_up() { return waits_given_up_; }

private:
    // True when held, or when the file system keeps no locks.
    bool take(mode how);
    // Waits for the holder of the folder, open as `fd`, then holds it through `fd`.
    bool wait_for_holder(int fd, int operation);
    void note_unsupported(int error);
    void let_go();

    wxString folder_;
    int fd_ = -1;
    bool supported_ = true;
    bool held_ = false;
    static inline int waits_given_up_ = 0;
};
