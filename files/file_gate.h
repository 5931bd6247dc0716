#pragma once
// The one way every reader opens a file a user names. Only a regular file (or a symbolic link
// to one) is read: a FIFO would block the open for good, a device such as /dev/zero never ends,
// a socket cannot be opened, a link loop or a dangling link names nothing. The kind is told
// before the first open that could block, the open itself never waits, and the opened file is
// looked at again, since the name may have been given another file meanwhile. Headers are
// read bounded in bytes, so a file without line breaks costs no more than the bound.
#include <wx/file.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace file_gate {

// No header of a medical volume, data file or script comes near this; a file whose header does
// not end within it is no file of those kinds.
constexpr std::size_t header_bytes_limit = std::size_t(1) << 20;

// What `path` is when it is not a file that may be read: "a FIFO", "a character device", "a
// block device", "a socket", "a folder", "a dangling symbolic link", "a loop of symbolic
// links"; empty for a regular file (or a link to one) and for a name that does not exist,
// which each reader reports in its own words.
std::string special_kind(const std::string& path);

// "<path> is a FIFO, not a file that can be read." or empty, as above.
wxString refusal(const wxString& path);

// As refusal(), and the message logged as an error; true when the file was refused.
bool refuse_logged(const wxString& path);

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// `path` opened into `file` for reading, for readers that take the toolkit's streams: a look
// at the name followed by a plain open of the name would block on a FIFO put there between
// the two. False, with the reason logged as an error naming the file, when it does not exist,
// cannot be opened or is not a regular file.
bool open_wx_file_logged(const wxString& path, wxFile& file);

// `path` opened for binary reading, or null: when it does not exist, cannot be opened or is not
// a regular file, `why` (when given) then says which in words that name the file.
file_ptr open_for_reading(const std::string& path, wxString* why = nullptr);

// The first bytes of `path`, at most `limit` of them; empty when it cannot be read (`why` says
// why, as open_for_reading does).
std::optional<std::string> read_head(const std::string& path, std::size_t limit = header_bytes_limit,
                                     wxString* why = nullptr);

// The whole of `path`, for the small files the program keeps beside its data (settings,
// tables, scripts, surfaces): none when it does not exist, cannot be read or is not a regular
// file, `why` (when given) then saying which in words that name the file.
std::optional<std::string> read_whole(const std::string& path, wxString* why = nullptr);

// As read_whole, as text: UTF-8 or UTF-16 with a byte-order mark, else as the toolkit guesses.
std::optional<wxString> read_text(const wxString& path, wxString* why = nullptr);

// As read_head, but no further than the chunk that holds the first empty line (LF or CRLF
// ends): a header followed by its data is read, not the data.
std::optional<std::string> read_head_to_blank_line(const std::string& path, std::size_t limit = header_bytes_limit,
                                                   wxString* why = nullptr);

} // namespace file_gate
