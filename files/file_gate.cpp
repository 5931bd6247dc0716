/*
 * Opens and reads files by name, turning away whatever is not a regular file. Each open goes
 * through open_descriptor(), which checks the name, opens it, checks the descriptor and only then
 * hands it on. open_wx_file_logged() and open_for_reading() wrap that descriptor for their
 * callers, and the read functions build on the latter. Failure reasons travel back through the
 * optional `why`, or go to the log in the functions named for it.
 */
#include "files/file_gate.h"

#include <wx/convauto.h>
#include <wx/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace file_gate {

namespace {

// An empty result means a regular file, and callers test for exactly that.
std::string kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "not a regular file";
}

wxString refusal_of_kind(const std::string& path, const std::string& kind)
{
    return wxString::Format("%s is %s, not a file that can be read.", wxString::FromUTF8(path),
                            wxString::FromUTF8(kind));
}

void tell(wxString* why, const wxString& text)
{
    if (why)
        *why = text;
}

} // namespace

std::string special_kind(const std::string& path)
{
    // lstat looks at the link itself, which lets a broken link be told from a missing name. A name
    // that cannot be looked up gives an empty kind, so the later open reports the system's own
    // error.
    struct stat link{};
    if (::lstat(path.c_str(), &link) != 0)
        return {};
    if (!S_ISLNK(link.st_mode))
        return kind_of_mode(link.st_mode);
    struct stat target{};
    // stat follows the whole chain, so a link to a folder is reported as "a folder".
    if (::stat(path.c_str(), &target) == 0)
        return kind_of_mode(target.st_mode);
    if (errno == ELOOP)
        return "a loop of symbolic links";
    // ENOTDIR arises when a part of the target's path is not a folder, so the target cannot exist
    // either.
    if (errno == ENOENT || errno == ENOTDIR)
        return "a dangling symbolic link";
    return {};
}

wxString refusal(const wxString& path)
{
    const std::string name = path.utf8_string();
    const std::string kind = special_kind(name);
    return kind.empty() ? wxString() : refusal_of_kind(name, kind);
}

bool refuse_logged(const wxString& path)
{
    const wxString message = refusal(path);
    if (message.empty())
        return false;
    wxLogError("%s", message);
    return true;
}

namespace {

// A descriptor of `path` open for blocking reads, or -1 with `why` told.
int open_descriptor(const std::string& path, wxString* why)
{
    // Told before the open: a FIFO opened for reading without O_NONBLOCK waits for a writer.
    if (const std::string kind = special_kind(path); !kind.empty()) {
        tell(why, refusal_of_kind(path, kind));
        return -1;
    }
    // With O_NONBLOCK a FIFO swapped in after the check above opens at once instead of waiting for
    // a writer. O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tell(why, wxString::Format("%s cannot be opened: %s.", wxString::FromUTF8(path),
                                   wxString::FromUTF8(std::strerror(errno))));
        return -1;
    }
    // The name may have been given another file since it was looked at.
    struct stat opened{};
    // When fstat itself fails, the mode is still zero and matches none of the named kinds, so the
    // message says "not a regular file".
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        tell(why, refusal_of_kind(path, kind_of_mode(opened.st_mode)));
        ::close(fd);
        return -1;
    }
    // The readers expect blocking reads, so O_NONBLOCK is taken off again and the other status
    // flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // The message is built before close(), which may overwrite errno.
        tell(why, wxString::Format("%s cannot be read: %s.", wxString::FromUTF8(path),
                                   wxString::FromUTF8(std::strerror(errno))));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool open_wx_file_logged(const wxString& path, wxFile& file)
{
    wxString why;
    const int fd = open_descriptor(path.utf8_string(), &why);
    if (fd < 0) {
        wxLogError("%s", why);
        return false;
    }
    // The wxFile owns the descriptor from here on and closes it.
    file.Attach(fd);
    return true;
}

file_ptr open_for_reading(const std::string& path, wxString* why)
{
    const int fd = open_descriptor(path, why);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both. On failure the descriptor
    // still belongs to this function, which must close it.
    file_ptr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        tell(why, wxString::Format("%s cannot be opened.", wxString::FromUTF8(path)));
    }
    return file;
}

namespace {

// Read in chunks: most headers are a few kilobytes. Stops early once `ended` says the bytes
// read so far hold the whole header. With `whole_bound` room for all that will be read is taken
// at once, so that a header as long as the bound is not copied as it grows.
template <typename Ended>
std::optional<std::string> read_head_while(const std::string& path, std::size_t limit, wxString* why, bool whole_bound,
                                           Ended ended)
{
    const file_ptr file = open_for_reading(path, why);
    if (!file)
        return std::nullopt;
    std::string bytes;
    struct stat opened {};
    // The size is only a hint for the reservation; the loop below decides how much is read. A file
    // that reports size zero simply grows the string as it goes.
    if (whole_bound && ::fstat(::fileno(file.get()), &opened) == 0 && opened.st_size > 0)
        bytes.reserve(std::min(limit, std::size_t(opened.st_size)));
    char chunk[1 << 14];
    while (bytes.size() < limit) {
        // The request shrinks near the end so the limit is never passed: with a limit of 20000 the
        // first read asks for 16384 bytes and the second for 3616.
        const std::size_t got = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes.size()), file.get());
        const std::size_t before = bytes.size();
        bytes.append(chunk, got);
        if (got == 0 || ended(bytes, before))
            break;
    }
    return bytes;
}

} // namespace

std::optional<std::string> read_head(const std::string& path, std::size_t limit, wxString* why)
{
    return read_head_while(path, limit, why, true, [](const std::string&, std::size_t) { return false; });
}

std::optional<std::string> read_whole(const std::string& path, wxString* why)
{
    const file_ptr file = open_for_reading(path, why);
    if (!file)
        return std::nullopt;
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
        bytes.append(chunk, got);
    // fread returns 0 both at the end and on an error, so ferror has to tell a complete file from
    // a broken read.
    if (std::ferror(file.get())) {
        tell(why, wxString::Format("%s could not be read.", wxString::FromUTF8(path)));
        return std::nullopt;
    }
    return bytes;
}

std::optional<wxString> read_text(const wxString& path, wxString* why)
{
    const std::optional<std::string> bytes = read_whole(path.utf8_string(), why);
    if (!bytes)
        return std::nullopt;
    // The length is passed because UTF-16 text contains zero bytes, which would otherwise end the
    // string early.
    return wxString(bytes->data(), wxConvAuto(), bytes->size());
}

std::optional<std::string> read_head_to_blank_line(const std::string& path, std::size_t limit, wxString* why)
{
    // Reading usually stops long before the limit, so no room is reserved for the whole bound.
    return read_head_while(path, limit, why, false, [](const std::string& bytes, std::size_t before) {
        // The blank line may straddle the chunks.
        const std::size_t from = before < 2 ? 0 : before - 2;
        // Going back two bytes is enough because the longest pattern has three. If the first 16384
        // bytes end in "\n\r" and the next chunk starts with "\n", the search starts at 16382 and
        // finds it.
        return bytes.find("\n\n", from) != std::string::npos || bytes.find("\n\r\n", from) != std::string::npos;
    });
}

} // namespace file_gate
