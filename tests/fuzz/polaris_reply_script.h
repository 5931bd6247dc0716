// The replies a fuzz input gives a Polaris, one after another: the pieces of a text between
// CRs, each sent with its CRC as the unit sends it; a piece that starts with "!" goes
// as it stands (so the CRC check is tried too).
#pragma once

#include "positions/polaris_reply.h"

#include <cstddef>
#include <string>
#include <string_view>

// The line speeds a start-up input chooses from.
inline constexpr int polaris_line_speeds[8] = {9600, 14400, 19200, 38400, 57600, 115200, 921600, 1228739};

class polaris_reply_script {
public:
    explicit polaris_reply_script(std::string_view text) : rest_(text) {}

    // The next reply; empty when the input is used up (the unit is silent).
    std::string next()
    {
        if (rest_.empty())
            return {};
        const std::size_t end = rest_.find('\r');
        const std::string_view piece = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (piece.starts_with('!'))
            return std::string(piece.substr(1));
        return polaris_with_crc(piece);
    }
    bool used_up() const { return rest_.empty(); }

private:
    std::string_view rest_;
};
