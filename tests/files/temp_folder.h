#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

class temp_folder {
public:
    // In the system's folder for temporary files, or in memory where the system has a memory
    // file system (for tests that save often: they flush every file).
    enum class place { temporary_files, memory };

    explicit temp_folder(place where = place::temporary_files)
    {
        if (where == place::memory && wxDirExists("/dev/shm")) {
            std::string pattern = "/dev/shm/qv-files-test-XXXXXX";
            if (::mkdtemp(pattern.data()))
                path_ = wxString::FromUTF8(pattern);
        }
        if (path_.empty()) {
            const wxString base = wxFileName::CreateTempFileName("qv-files-test-");
            wxRemoveFile(base);
            wxMkdir(base);
            path_ = base;
        }
    }
    // Links in the folder are removed, never followed.
    ~temp_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_.utf8_string(), ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    wxString path() const { return path_; }
    wxString file(const wxString& name) const { return path_ + wxFileName::GetPathSeparator() + name; }

    // Names of every entry of the folder, hidden ones included.
    std::size_t entry_count() const
    {
        wxDir dir(path_);
        std::size_t count = 0;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            ++count;
        return count;
    }

    // Every entry's name, hidden ones included, for a failure to show what the folder holds.
    std::string listing() const
    {
        wxDir dir(path_);
        std::string names;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            names += (names.empty() ? "" : ", ") + name.utf8_string();
        return names.empty() ? "(empty)" : names;
    }

private:
    wxString path_;
};

inline std::string file_bytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str(), std::ios::binary);
    out << bytes;
}
