#pragma once
// The record a commit keeps in the folder of the files it replaces, from before the first
// file is replaced until the last one is: for each file, its name, the name of the temporary
// that replaces it and the name of the link that keeps its old version (empty when it had
// none). Every name is a file name within the record's own folder, so a folder that is moved,
// copied or reached by another path still pairs its own files, and nothing acting on the
// record reaches outside that folder.
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

struct commit_record {
    struct file {
        wxString final_name;
        wxString temporary_name;
        wxString old_version_name;  // empty when the file had no old version
    };
    std::vector<file> files;

    // ".NAME.commit", after the record's first file.
    static wxString name_for(const wxString& first_final_name);
    // The first file's name of a record's entry name; empty when the entry is no record.
    static wxString first_final_name_of(const std::string& entry_name);

    wxString text() const;
    // The record in the file at `path`; none when it cannot be read or is no record. Records
    // of earlier versions named absolute paths: each counts by its file name, within the
    // folder where the record lies.
    static std::optional<commit_record> read(const wxString& path);

    // Whether a save of the file `first_final_name` wrote this record: that file comes first,
    // the only other file is its image file (the name with "i" appended), and every
    // temporary and old-version name is in the save's own form with one token for all. A
    // record copied from elsewhere, forged or damaged on disk fails, and is never acted upon.
    bool written_by_save_of(const wxString& first_final_name) const;

    bool names(const wxString& final_name) const;
    // Its files' paths in `folder`, for a message: "folder/a and folder/b".
    wxString final_paths(const wxString& folder) const;
};
