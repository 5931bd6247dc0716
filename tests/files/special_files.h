#pragma once
// Files that are not regular files, made under any name: what a user may name by mistake or
// on purpose, and what a reader must refuse without waiting on it or reading it for ever.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv_test {

struct special_file {
    const char* what;  // for the test's trace
    const char* kind;  // as the refusal names it
};

// Every kind the readers must refuse; the links lead to /dev/zero and /dev/urandom.
inline const std::vector<special_file>& special_files()
{
    static const std::vector<special_file> all = {
        {"fifo", "a FIFO"},
        {"link to zero", "a character device"},
        {"link to urandom", "a character device"},
        {"socket", "a socket"},
        {"dangling link", "a dangling symbolic link"},
        {"link loop", "a loop of symbolic links"},
        {"folder", "a folder"},
    };
    return all;
}

// Makes `path` as the kind `what` names; false when the system refused.
inline bool make_special_file(const std::string& what, const std::string& path)
{
    if (what == "fifo")
        return ::mkfifo(path.c_str(), 0600) == 0;
    if (what == "link to zero")
        return ::symlink("/dev/zero", path.c_str()) == 0;
    if (what == "link to urandom")
        return ::symlink("/dev/urandom", path.c_str()) == 0;
    if (what == "dangling link")
        return ::symlink((path + ".gone").c_str(), path.c_str()) == 0;
    if (what == "link loop")
        return ::symlink(path.c_str(), path.c_str()) == 0;
    if (what == "folder")
        return ::mkdir(path.c_str(), 0700) == 0;
    if (what == "socket") {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    return false;
}

// A sparse file of `bytes` that begins with `start` and holds no line break after it.
inline bool make_unbroken_file(const std::string& path, const std::string& start, long long bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::write(fd, start.data(), start.size()) == ssize_t(start.size()) && ::ftruncate(fd, bytes) == 0;
    ::close(fd);
    return made;
}

} // namespace qv_test
