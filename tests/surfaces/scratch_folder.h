/*
 * Creates a uniquely named folder on construction and deletes it on destruction, so paths from
 * file() and write() are good only while the object lives.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class scratch_folder {
public:
    scratch_folder()
    {
        // mkdtemp overwrites the six X's in place, so it needs a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_surfaces_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~scratch_folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
