#pragma once
// Keeps the saved files of a folder still for a while: a commit or a recovery holds the folder
// exclusively while it replaces files, a read holds it shared while it reads them, so no read
// sees a set of files half replaced. An advisory lock on the folder itself: it needs no file of
// its own, works on a read-only medium and ends when its process dies. Where the file system
// keeps no such locks the lock holds nothing, and its users go on as they did without it.
#include <wx/string.h>

class folder_lock {
public:
    enum class mode { shared, exclusive };

    // Waits until the folder can be held so.
    folder_lock(const wxString& folder, mode how);
    ~folder_lock();
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;

    // Holds the folder the other way, waiting as needed. Not atomic: another holder may come
    // between, so whatever was seen under the old mode is looked at again.
    void change_to(mode how);

private:
    void take(mode how);

    int fd_ = -1;
    bool supported_ = true;
};
