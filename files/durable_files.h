#pragma once
// The file-system steps of saves and their recovery. Each step that fails logs an error
// naming its file; a rename or removal is durable only once its folder is flushed.
#include <string>
#include <vector>

#include <wx/string.h>

namespace durable_files {

// Whether anything (a dangling link included) has that name.
bool exists(const wxString& path);
// Whether both names lead to one file.
bool same_file(const wxString& a, const wxString& b);
bool rename_file(const wxString& from, const wxString& to);
// Looks before it removes: on a read-only medium removing a file that is not there fails too.
bool remove_file(const wxString& path);
bool sync_file(const wxString& path);
bool sync_folder(const wxString& folder);
// A second name for a file, so that renaming another file over the first name loses nothing;
// a flushed copy where the file system has no hard links.
bool keep_second_name(const wxString& path, const wxString& second);
// Whether files can be created and removed in the folder (not on a read-only medium).
bool folder_writable(const wxString& folder);
// The folder's entry names as the system gives them: the toolkit's folder walk converted and
// pattern-matched each one, and a name holding a pattern character matched more than itself.
std::vector<std::string> folder_entries(const wxString& folder);
// `folder`/`name`
wxString in_folder(const wxString& folder, const wxString& name);
wxString in_folder(const wxString& folder, const std::string& entry_name);

} // namespace durable_files
