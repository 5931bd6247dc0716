#pragma once
// Bounded reads from one file: every read and seek is checked against the bytes left, so a
// damaged length never moves past the end or asks for more memory than the file holds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class dicom_file_source {
public:
    explicit dicom_file_source(const std::string& path);
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t left() const { return size_ - position_; }
    // False (position unchanged) when fewer than `count` bytes are left or the read fails.
    bool read(void* into, std::uint64_t count);
    bool skip(std::uint64_t count);
    bool seek(std::uint64_t offset);
    // From here on reads see the bytes from `offset` on inflated (a deflated data set: raw
    // deflate after the file meta group); false when they are not a deflate stream.
    bool inflate_from(std::uint64_t offset);

private:
    struct closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, closer> owner_;
    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> inflated_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};
