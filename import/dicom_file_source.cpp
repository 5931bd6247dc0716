#include "import/dicom_file_source.h"

#include <sys/stat.h>

dicom_file_source::dicom_file_source(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    owner_.reset(std::fopen(path.c_str(), "rb"));
    file_ = owner_.get();
    size_ = static_cast<std::uint64_t>(info.st_size);
}

bool dicom_file_source::read(void* into, std::uint64_t count)
{
    if (!file_ || count > left())
        return false;
    if (count == 0)
        return true;
    if (std::fread(into, 1, count, file_) != count) {
        seek(position_);
        return false;
    }
    position_ += count;
    return true;
}

bool dicom_file_source::skip(std::uint64_t count)
{
    return count <= left() && seek(position_ + count);
}

bool dicom_file_source::seek(std::uint64_t offset)
{
    if (!file_ || offset > size_ || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    position_ = offset;
    return true;
}
