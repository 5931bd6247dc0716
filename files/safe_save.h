#pragma once
// Saves a set of files (a data file and its image file) so that the files on disk are
// either all the new ones or all the old ones. Each file is first written in full to a
// temporary file in its own folder. commit() then keeps a second link to every old file,
// writes a journal naming them, renames each new file straight over its old one, removes the
// journal (from then on the new set is the saved one) and drops the old links. A save cut
// short at any instant leaves either the old set in place or a journal; recover(), run before
// any file of the set is read, uses the journal to put the whole old set back and removes what
// the save left of every file of the set.
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

class safe_save {
public:
    safe_save() = default;
    safe_save(const safe_save&) = delete;
    safe_save& operator=(const safe_save&) = delete;
    // Removes the temporary files of a save that was not committed.
    ~safe_save();

    // Creates the temporary file that will replace `final_path`; returns its path, or an empty
    // text after an error. Staging the same final path again returns the same temporary file.
    wxString stage(const wxString& final_path);
    // Makes the file durable (flushed to disk).
    static bool sync_file(const wxString& path);
    // Replaces every staged final file by its temporary file, all or none.
    bool commit();
    // Drops every temporary file; the final files stay as they were.
    void abandon();

    // Saves one file: `write` fills a temporary file beside `final_path`, which then replaces
    // it. False when staging (after logging `stage_failure`, when given), writing or the commit
    // failed; the earlier file is then as it was.
    static bool write_file(const wxString& final_path, const std::function<bool(const wxString& temporary)>& write,
                           const char* stage_failure = nullptr);

    // Puts the files last saved together with `final_path` back in a consistent state before
    // it is read: a commit of it that was cut short is undone for all of its files, and the
    // leftovers of saves of it that never finished are removed, the other files' included.
    // Nothing is written where nothing is left (a read-only medium opens silently). False
    // when a cut-short commit could not be undone (logged).
    static bool recover(const wxString& final_path);

    // The durable steps of a commit, in order; the per-file ones come once for each file.
    enum class commit_step { files_synced, old_version_kept, journal_written, file_replaced, journal_removed,
                             old_version_dropped };
    // Called after each step of every commit; lets tests stop a commit at any step.
    using step_observer = void (*)(commit_step);
    static void observe_commit_steps(step_observer observer) { observer_ = observer; }

    // The save in progress, which line writers that write files of their own join; none
    // outside a save.
    static safe_save* active() { return active_; }

    // Makes `save` the active save for the lifetime of the scope.
    class activation {
    public:
        explicit activation(safe_save& save);
        ~activation();
        activation(const activation&) = delete;
        activation& operator=(const activation&) = delete;

    private:
        safe_save* previous_;
    };

    struct staged_file {
        wxString final_path;
        wxString temporary_path;
        wxString backup_path;  // a second link to the old final file; empty when there was none
    };

private:
    bool keep_old_versions();
    bool write_journal() const;
    bool replace_final_files();
    void drop_journal_and_old_versions();
    void roll_back();
    void step_done(commit_step step) const;

    std::vector<staged_file> files_;
    // The random part of every temporary file's name of this save.
    std::string token_;
    static inline safe_save* active_ = nullptr;
    static inline step_observer observer_ = nullptr;
};
