#pragma once
// Saves a set of files (a data file and its image file, in one folder) so that the files on
// disk are either all the new ones or all the old ones. Each file is first written in full to
// a temporary file beside it. commit() then keeps a second link to every old file, writes a
// commit record naming them, renames each new file straight over its old one, removes the
// record (from then on the new set is the saved one) and drops the old links. A save cut short
// at any instant leaves either the old set in place or a record; the next read or save in the
// folder settles it (folder_recovery): the whole old set comes back, or the new set is kept
// when every file of it was in place. A running save holds its files locked, so that a read
// by another process meanwhile takes nothing of it for a leftover, and it holds the folder
// while it replaces files, so that no read sees a set half replaced.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

struct commit_record;
class folder_lock;
class folder_recovery;

class safe_save {
public:
    safe_save() = default;
    safe_save(const safe_save&) = delete;
    safe_save& operator=(const safe_save&) = delete;
    // Removes the temporary files of a save that was not committed.
    ~safe_save();

    // Creates the temporary file that will replace `final_path`; returns its path, or an empty
    // text after an error. Staging the same final path again returns the same temporary file.
    // Every file of one save lies in the folder of its first.
    wxString stage(const wxString& final_path);
    // Replaces every staged final file by its temporary file, all or none. A cut-short commit
    // of any of these files is settled first; one that cannot be settled refuses the commit, as
    // does giving up the wait for another program that holds the folder.
    bool commit();
    // Drops every temporary file; the final files stay as they were.
    void abandon();

    // Saves one file: `write` fills a temporary file beside `final_path`, which then replaces
    // it. False when staging (after logging `stage_failure`, when given), writing or the commit
    // failed; the earlier file is then as it was.
    static bool write_file(const wxString& final_path, const std::function<bool(const wxString& temporary)>& write,
                           const char* stage_failure = nullptr);

    // Holds the folder of a file still while the file is read. First every save of the folder
    // that was cut short is settled and the leftovers of saves that are gone are removed
    // (nothing is written where nothing is left, so a read-only medium opens silently); then no
    // commit starts in the folder until the reading ends. Readings of one folder in one process
    // nest: the inner one only asks what the outer one found.
    class reading {
    public:
        explicit reading(const wxString& path);
        ~reading();
        reading(const reading&) = delete;
        reading& operator=(const reading&) = delete;

        // False when a cut-short save of the file could not be settled (logged): its set is part
        // old, part new, and is not to be read as one.
        bool readable() const { return readable_; }
        // True when another program held the folder and the wait for it was given up (said
        // by the file UI); the file is not readable then.
        bool folder_busy() const { return folder_busy_; }
        // Whether this process reads from the folder now.
        static bool held_here(const wxString& folder);

    private:
        std::unique_ptr<folder_lock> lock_;
        std::unique_ptr<folder_recovery> recovery_;
        std::string folder_key_;
        bool readable_ = true;
        bool folder_busy_ = false;
    };

    // Settles the folder of `final_path` as a reading does, without holding it afterwards.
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

private:
    struct staged_file {
        wxString final_path;
        wxString temporary_path;
        wxString backup_path;  // a second link to the old final file; empty when there was none
        int held_fd;           // keeps the temporary locked while the save runs
    };

    bool settle_earlier_saves() const;
    bool keep_old_versions();
    bool write_record();
    bool replace_final_files();
    void drop_record_and_old_versions();
    void roll_back();
    void release();
    commit_record record() const;
    wxString record_path() const;
    void step_done(commit_step step) const;

    std::vector<staged_file> files_;
    wxString folder_;
    // The random part of every temporary file's name of this save.
    std::string token_;
    // Keeps the record locked from its writing to its removal.
    int record_fd_ = -1;
    static inline safe_save* active_ = nullptr;
    static inline step_observer observer_ = nullptr;
};
