#pragma once
// Brings the saves of one folder to a whole state before its files are read or replaced. Only
// a record that a save of its own files wrote counts: one that names anything else (another
// file, a folder, a name of another save) is ignored with a warning. A commit record whose
// saver is gone is settled: the save is kept when it had replaced every
// file, dropped when it had replaced none, and otherwise undone, every file going back to its
// old version. The leftovers of saves that are gone are removed, except those that a record
// still needs. Only files of the folder are ever touched, and nothing is written where the
// folder cannot be written (a read-only medium opens without a word when its files are whole).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/string.h>

#include "files/commit_record.h"

class folder_recovery {
public:
    // Looks at the folder's records; changes nothing yet.
    explicit folder_recovery(const wxString& folder);

    // The entry names of the readable records whose savers are gone.
    std::set<std::string> records_of_gone_saves() const;
    // Settles every record of a gone save (what it did is logged); the folder must be held
    // exclusively.
    void settle_records();
    // Warns of each record that is ignored or cannot be read, naming it.
    void report_ignored_records() const;
    // Removes the leftovers of gone saves that no remaining record needs.
    void remove_dead_leftovers() const;
    // Whether the file of this name cannot be read whole: a record naming it could not be
    // settled and its files are part old, part new. Logs why when it cannot; a record that
    // names other files only is not reported, so a broken save does not hold up the rest of
    // its folder.
    bool refuses(const wxString& final_name) const;

    // Puts back the old version of every file that the record's commit replaced (a file that
    // had none is removed) through a fresh link, so that every old-version link stays until the
    // record is gone, and repeating it after an interruption finishes it.
    static bool restore_old_versions(const wxString& folder, const commit_record& record);

private:
    // What a record's files are on disk; `ignored` when no save of its files wrote it.
    enum class state { settled, whole, mixed, ignored };

    struct found_record {
        std::string entry_name;
        wxString first_final_name;
        std::optional<commit_record> record;  // none when it cannot be read
        bool held_by_running_save;
        state files;
    };

    // A record that a reading or a save settles once its saver is gone.
    static bool unsettled(state files);
    bool trusted(const found_record& found) const;
    bool ignored_but_part_replaced(const found_record& found) const;
    state assess(const found_record& found) const;
    state settle(const found_record& found) const;
    // Why a record's files cannot be read whole, for the refusal.
    wxString trouble(const found_record& found) const;
    bool drop_record(const found_record& found) const;
    bool still_needed(const std::string& entry_name, const std::set<std::string>& tokens) const;
    wxString path(const wxString& name) const;

    wxString folder_;
    bool writable_;
    std::vector<found_record> records_;
};
