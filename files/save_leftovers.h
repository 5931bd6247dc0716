#pragma once
// The files a save keeps beside the files it replaces while it runs, and how they are told
// apart afterwards. Each staged file NAME is written to the temporary ".NAME.saving-TOKEN";
// its old version keeps the link ".NAME.saving-TOKEN.old"; the commit record is written as
// ".NAME.saving-TOKEN.journal" (after the save's first file) before it takes its own name; a
// recovery puts an old version back through ".NAME.saving-TOKEN.restore". TOKEN, six random
// characters, is shared by every file of one save, so its leftovers are found from any of them.
// A running save holds its temporaries and its record locked (an advisory lock, which the
// system drops when the saver dies), so that nothing it still needs counts as a leftover.
#include <optional>
#include <string>

#include <wx/string.h>

namespace save_leftovers {

constexpr std::size_t token_length = 6;

enum class kind { temporary, old_version, unfinished_record, restore_link };

struct leftover {
    kind what;
    std::string token;
};

// ".NAME.saving-TOKEN"
wxString temporary_name(const wxString& final_name, const std::string& token);
wxString old_version_name(const wxString& temporary_name);
wxString unfinished_record_name(const wxString& temporary_name);
wxString restore_link_name(const wxString& temporary_name);

// What a folder entry is, when it is one of these files; entries of other names (and names
// whose random part is not six letters or digits) are none of a save's.
std::optional<leftover> parse(const std::string& entry_name);

// Creates the file at `path`, which must not exist yet, and holds it locked for the running
// save: the open file, or -1 after an error (errno tells). A file that a recovery took for a
// dead save's and removed meanwhile is made anew.
int create_held(const wxString& path);
// The same for the first temporary of a save of `final_path`: its token is chosen here.
int create_first_temporary(const wxString& final_path, std::string& token, wxString& temporary_path);
// Lets go of a file held by create_held (and sets `fd` to -1).
void release_held(int& fd);

// A probe of whether a running save holds a file: while a probe that found the file free
// exists, no save can take it, so what the probe decided stays true until it ends.
class probe {
public:
    explicit probe(const wxString& path);
    ~probe();
    probe(const probe&) = delete;
    probe& operator=(const probe&) = delete;

    // True when a running save holds the file. A file that cannot be probed (a file system
    // without locks) counts as held by no save, as every file did before saves held locks.
    bool held_by_running_save() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace save_leftovers
