/*
 * Reads a file through a stdio stream and keeps position_ equal to the stream's own offset, so
 * that the checks against size_ hold. A file that cannot be opened or measured leaves file_ null,
 * and reads and seeks then fail. inflate_from swaps the stream for one over memory, after which
 * the same calls work on inflated bytes.
 */
#include "import/dicom_file_source.h"

#include "files/file_gate.h"

#include <zlib.h>

#include <sys/stat.h>

namespace {

// Larger data sets than this are not inflated: no pixel data of one series need more.
constexpr std::size_t max_inflated_bytes = std::size_t(1) << 31;

}

dicom_file_source::dicom_file_source(const std::string& path) : path_(path)
{
    file_gate::file_ptr opened = file_gate::open_for_reading(path);
    struct stat info {};
    if (!opened || ::fstat(::fileno(opened.get()), &info) != 0)
        return;
    owner_.reset(opened.release());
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
        // A short read has already moved the stream; seeking back brings it level with position_,
        // which was not advanced.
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

bool dicom_file_source::inflate_from(std::uint64_t offset)
{
    if (!seek(offset))
        return false;
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(left()));
    // The bytes before the offset are kept as they are, so positions noted earlier in that part
    // stay valid in the inflated stream.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(offset));
    if (!seek(0) || !read(whole.data(), offset) || !read(compressed.data(), compressed.size()))
        return false;
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate, with no header or checksum.
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = compressed.data();
    stream.avail_in = unsigned(compressed.size());
    int result = Z_OK;
    // Grown as the data come: memory follows what the stream truly holds.
    while (result == Z_OK && whole.size() < max_inflated_bytes) {
        const std::size_t at = whole.size();
        whole.resize(at + (std::size_t(1) << 20));
        stream.next_out = whole.data() + at;
        stream.avail_out = unsigned(whole.size() - at);
        result = inflate(&stream, Z_NO_FLUSH);
        whole.resize(whole.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    // The new stream reads straight from inflated_, so the vector must hold its final buffer
    // before fmemopen.
    inflated_ = std::move(whole);
    owner_.reset(fmemopen(inflated_.data(), inflated_.size(), "rb"));
    file_ = owner_.get();
    size_ = inflated_.size();
    return file_ && seek(offset);
}
