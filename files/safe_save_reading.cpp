// The reading side of safe_save: settling a folder before its files are read, and holding it
// while they are.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <wx/filename.h>

#include "files/folder_lock.h"
#include "files/folder_recovery.h"
#include "files/safe_save.h"

namespace {

// A folder as the system knows it, whatever path leads to it (a link, another mount).
std::string folder_key(const wxString& folder)
{
    struct stat info {};
    if (::stat(folder.fn_str(), &info) != 0)
        return std::string();
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::mutex readings_lock;
std::map<std::string, const safe_save::reading*>& readings()
{
    static std::map<std::string, const safe_save::reading*> held;
    return held;
}

const safe_save::reading* reading_of(const std::string& key)
{
    const std::lock_guard<std::mutex> hold(readings_lock);
    const auto found = readings().find(key);
    return found == readings().end() ? nullptr : found->second;
}

// A few looks are enough: each one that finds a record of a gone save settles it, and only a
// save that died meanwhile, between two looks, adds one.
constexpr int looks = 4;

// Settles the folder with its lock held exclusively, then looks again with it held shared,
// until a look finds nothing new to settle. The lock is shared on return; none is returned
// when the wait for another holder of the folder was given up.
std::unique_ptr<folder_recovery> settled_folder(const wxString& folder, folder_lock& lock)
{
    std::set<std::string> unsettled;
    for (int look = 1;; ++look) {
        auto recovery = std::make_unique<folder_recovery>(folder);
        const std::set<std::string> gone = recovery->records_of_gone_saves();
        if (look == looks || std::includes(unsettled.begin(), unsettled.end(), gone.begin(), gone.end())) {
            recovery->report_ignored_records();
            recovery->remove_dead_leftovers();
            return recovery;
        }
        if (!lock.change_to(folder_lock::mode::exclusive))
            return nullptr;
        folder_recovery settling(folder);
        settling.settle_records();
        settling.remove_dead_leftovers();
        unsettled = settling.records_of_gone_saves();
        if (!lock.change_to(folder_lock::mode::shared))
            return nullptr;
    }
}

} // namespace

safe_save::reading::reading(const wxString& path)
{
    // No file has a name holding a null character, so no save left anything for it; the
    // system would read the name only up to that character.
    if (path.find(wxUniChar(0)) != wxString::npos)
        return;
    wxFileName absolute(path);
    absolute.MakeAbsolute();
    const wxString folder = absolute.GetPath();
    const std::string key = folder_key(folder);
    if (key.empty())
        return;
    if (const reading* outer = reading_of(key)) {
        readable_ = !outer->recovery_->refuses(absolute.GetFullName());
        return;
    }
    lock_ = std::make_unique<folder_lock>(folder, folder_lock::mode::shared);
    if (lock_->held())
        recovery_ = settled_folder(folder, *lock_);
    if (!recovery_) {
        folder_busy_ = true;
        readable_ = false;
        return;
    }
    readable_ = !recovery_->refuses(absolute.GetFullName());
    const std::lock_guard<std::mutex> hold(readings_lock);
    folder_key_ = key;
    readings()[key] = this;
}

safe_save::reading::~reading()
{
    if (folder_key_.empty())
        return;
    const std::lock_guard<std::mutex> hold(readings_lock);
    readings().erase(folder_key_);
}

bool safe_save::reading::held_here(const wxString& folder)
{
    return reading_of(folder_key(folder)) != nullptr;
}
