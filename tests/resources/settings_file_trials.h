#pragma once
// Settings files drawn at random, and a recorder of the toolkit's assertions, for the tests
// that open what a user may have made of "quorvane.ini".
#include <wx/debug.h>
#include <wx/string.h>

#include <random>
#include <string>
#include <vector>

// The bytes of a settings file drawn at random: bytes of every value, or lines of group
// headers, keys and garbage made of the characters the toolkit's configuration treats apart,
// with any line end.
inline std::string random_settings_bytes(std::mt19937& random)
{
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::string bytes;
    if (pick(5) == 0) {
        bytes.resize(static_cast<std::size_t>(pick(300)));
        for (char& byte : bytes)
            byte = static_cast<char>(pick(256));
        return bytes;
    }
    const char* const names[] = {"RES_THICKNESS_LINE", "res_thickness_line", "RES_SEE_MARK", "K", "k", "a b",
                                 "x\\=y", "\\", "", "\\!K", "K\\", "RES_SEE_MARK "};
    const char name_letters[] = {'.', '/', 'a', 'B', '\\', ']', ' ', '!', '#', '['};
    const char* const after_header[] = {"", "", " ;c", "\t#c", " x", "\tv", "]"};
    const char* const ends[] = {"\n", "\r\n", "\r"};
    for (int line = pick(12); line > 0; --line) {
        bytes += std::string(static_cast<std::size_t>(pick(3) == 0 ? pick(3) : 0), ' ');
        switch (pick(6)) {
        case 0:
        case 1:
            bytes += "[";
            for (int n = pick(7); n > 0; --n)
                bytes += name_letters[pick(10)];
            if (pick(4) != 0)
                bytes += "]";
            bytes += after_header[pick(7)];
            break;
        case 2:
        case 3:
            bytes += pick(5) == 0 ? "!" : "";
            bytes += names[pick(12)];
            if (pick(6) != 0)
                bytes += std::string(pick(2) ? " " : "") + "=" + std::to_string(pick(9));
            break;
        case 4:
            bytes += pick(2) ? ";=comment" : "#[x]";
            break;
        default:
            for (int n = pick(10); n > 0; --n)
                bytes += static_cast<char>(1 + pick(126));
        }
        bytes += ends[pick(3)];
    }
    return bytes;
}

// Records the toolkit's assertions while it exists, instead of their default handling.
class toolkit_assert_recorder {
public:
    toolkit_assert_recorder() : previous_(wxSetAssertHandler(record)) { seen_.clear(); }
    ~toolkit_assert_recorder() { wxSetAssertHandler(previous_); }
    toolkit_assert_recorder(const toolkit_assert_recorder&) = delete;
    toolkit_assert_recorder& operator=(const toolkit_assert_recorder&) = delete;

    const std::vector<std::string>& seen() const { return seen_; }

private:
    static void record(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& message)
    {
        seen_.push_back(file.utf8_string() + ":" + std::to_string(line) + " " + cond.utf8_string() + " " +
                        message.utf8_string());
    }

    static inline std::vector<std::string> seen_;
    wxAssertHandler_t previous_;
};
