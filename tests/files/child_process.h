#pragma once
// Runs part of a test in a child process: one that sees a folder through a mount of its own
// (read-only, or at another path), so that nothing outside the child ever sees the mount.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

// Runs `body` in a forked child whose standard output and error are collected; gives the
// child's exit code (-1 when it did not exit) and what it wrote.
inline std::pair<int, std::string> run_in_child(const std::function<int()>& body)
{
    int output[2];
    if (::pipe(output) != 0)
        return {-1, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(output[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Gives the calling process a mount namespace of its own, in a user namespace of its own
// where the system lets no other process make one; false (with the reason) when neither can
// be had.
inline bool enter_private_mount_namespace(std::string& why)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        const auto write_map = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                ::close(fd);
            return written;
        };
        write_map("/proc/self/setgroups", "deny");
        if (!write_map("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n")
            || !write_map("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            why = "no user mapping in a user namespace";
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Mounts `folder` at `at` (itself for a read-only view of it) in the calling process's mount
// namespace; false with the reason.
inline bool bind_mount(const std::string& folder, const std::string& at, bool read_only, std::string& why)
{
    if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0
        || (read_only && ::mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)) {
        why = "cannot mount " + folder + " at " + at + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Whether the folder refuses writes as a read-only medium does: a test of such a medium shows
// nothing otherwise.
inline bool refuses_writes(const std::string& folder)
{
    return ::mkdir((folder + "/probe").c_str(), 0700) != 0 && errno == EROFS;
}

// Exit code of a child that could not see the folder as it should.
constexpr int no_mount_exit_code = 77;
