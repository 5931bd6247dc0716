/*
 * Builds and recognises the names of a save's side files, and uses flock to tell a running save
 * from a dead one. create_first_temporary yields the token from which the other names are built,
 * create_held makes further files, and release_held lets go of them; parse and probe serve the
 * recovery that looks at the folder later. The lock belongs to the open file, so a descriptor has
 * to stay open for as long as its file is to count as in use.
 */
#include "files/save_leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/log.h>

namespace save_leftovers {

namespace {

const std::string saving = ".saving-";
// Entry k pairs with entry k of suffix_kinds, so the two arrays must change together, and with the
// naming functions below.
const char* const suffixes[] = {"", ".old", ".journal", ".restore"};
constexpr kind suffix_kinds[] = {kind::temporary, kind::old_version, kind::unfinished_record, kind::restore_link};

bool is_token(const std::string& text)
{
    return text.size() == token_length
           && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Errors that say the file system keeps no such locks (a network or FUSE file system): the
// save then runs unlocked, as every save did before.
bool locks_unsupported(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

bool same_file(int fd, const wxString& path)
{
    // Compares device and inode of the open file with what the name leads to now. lstat does not
    // follow links, so a symbolic link put under the name does not match.
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.fn_str(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// Locks a file just created; false when a recovery removed it before the lock was taken.
bool hold_created_file(int fd, const wxString& path)
{
    int locked = 0;
    // This waits while a probe holds its shared lock; a signal can end the wait early with EINTR,
    // and the loop then resumes it.
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && !locks_unsupported(errno))
        return false;
    if (locked != 0)
        wxLogDebug("%s cannot be locked on its file system; the save runs unlocked.", path);
    return same_file(fd, path);
}

constexpr int attempts = 100;

} // namespace

wxString temporary_name(const wxString& final_name, const std::string& token)
{
    return "." + final_name + wxString::FromUTF8(saving + token);
}

wxString old_version_name(const wxString& temporary_name)
{
    return temporary_name + ".old";
}

wxString unfinished_record_name(const wxString& temporary_name)
{
    return temporary_name + ".journal";
}

wxString restore_link_name(const wxString& temporary_name)
{
    return temporary_name + ".restore";
}

std::optional<leftover> parse(const std::string& entry_name)
{
    // The last marker counts, so a final name that itself contains ".saving-" still parses. For
    // ".a.saving-Ab12Cd.old", at is 2, the token "Ab12Cd" and the suffix ".old".
    const std::size_t at = entry_name.rfind(saving);
    if (entry_name.size() < 2 || entry_name[0] != '.' || at == std::string::npos || at < 2)
        return std::nullopt;
    const std::string rest = entry_name.substr(at + saving.size());
    const std::string token = rest.substr(0, token_length);
    if (!is_token(token))
        return std::nullopt;
    const std::string suffix = rest.substr(token.size());
    for (std::size_t k = 0; k < std::size(suffixes); ++k)
        if (suffix == suffixes[k])
            return leftover{suffix_kinds[k], token};
    return std::nullopt;
}

void release_held(int& fd)
{
    // Unlocked first: a child process forked meanwhile shares the open file, and would
    // otherwise keep the lock.
    if (fd >= 0) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    fd = -1;
}

int create_held(const wxString& path)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // O_EXCL refuses a file that already exists, and O_CLOEXEC keeps the descriptor, and with
        // it the lock, out of programs started meanwhile.
        const int fd = ::open(path.fn_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 || hold_created_file(fd, path))
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int create_first_temporary(const wxString& final_path, std::string& token, wxString& temporary_path)
{
    const wxFileName final_name(final_path);
    // mkostemp replaces the six X characters that end its pattern, so the token has to come last
    // in the name.
    const wxString pattern_path = final_name.GetPath() + wxFileName::GetPathSeparator()
                                  + temporary_name(final_name.GetFullName(), std::string(token_length, 'X'));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string name(pattern_path.fn_str());
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        temporary_path = wxString(name.c_str(), *wxConvFileName);
        if (hold_created_file(fd, temporary_path)) {
            token = name.substr(name.size() - token_length);
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

probe::probe(const wxString& path)
{
    struct stat info {};
    if (::lstat(path.fn_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // The name may have changed since lstat: O_NOFOLLOW makes a link fail to open, and O_NONBLOCK
    // keeps a FIFO from making the open wait.
    fd_ = ::open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        // Another user's save: whether it runs cannot be told, so it is left alone.
        held_ = errno == EACCES || errno == EPERM;
        return;
    }
    int locked = 0;
    // A shared lock lets several probes look at once but excludes a save's exclusive one;
    // EWOULDBLOCK is the sign that a save has it.
    while ((locked = ::flock(fd_, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    held_ = locked != 0 && errno == EWOULDBLOCK;
}

probe::~probe()
{
    release_held(fd_);
}

} // namespace save_leftovers
