#pragma once
// Saves a set of files (a data file and its image file) so that the files on disk are
// either all the new ones or all the old ones. Each file is first written in full to a
// temporary file in its own folder; commit() then moves the old files aside, renames the
// new ones into place and drops the old ones, rolling back when any rename fails. A save
// that fails or is interrupted before commit() leaves the previous files untouched.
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
    // Makes the temporary file durable (flushed to disk) before commit.
    static bool sync_file(const wxString& path);
    // Replaces every staged final file by its temporary file, all or none.
    bool commit();
    // Drops every temporary file; the final files stay as they were.
    void abandon();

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
        wxString backup_path;  // where the old final file waits during commit; empty when none
        bool moved_in = false; // the temporary file has been renamed to the final path
    };
    bool move_old_files_aside();
    bool move_new_files_in();
    void roll_back();

    std::vector<staged_file> files_;
    static inline safe_save* active_ = nullptr;
};
