// Reads the fields of a fuzz target's input from its first bytes: each read takes what is
// left and gives 0 once the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte()
    {
        return at_ < size_ ? data_[at_++] : 0;
    }
    // A value in [0, count), count > 0.
    int below(int count) { return byte() % count; }
    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return static_cast<std::int32_t>(v);
    }
    double real()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The bytes not read yet.
    const std::uint8_t* rest() const { return data_ + at_; }
    std::size_t rest_size() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Inputs that stand for several files hold them one after another, each ended by this line.
inline constexpr std::string_view fuzz_file_separator = "\n==next file==\n";

// The files of such an input: at most `most` pieces, the last one taking whatever is left.
inline std::vector<std::string_view> fuzz_files(const std::uint8_t* data, std::size_t size, std::size_t most)
{
    std::vector<std::string_view> files;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (files.size() + 1 < most) {
        const std::size_t end = rest.find(fuzz_file_separator);
        if (end == std::string_view::npos)
            break;
        files.push_back(rest.substr(0, end));
        rest.remove_prefix(end + fuzz_file_separator.size());
    }
    files.push_back(rest);
    files.resize(most);
    return files;
}
