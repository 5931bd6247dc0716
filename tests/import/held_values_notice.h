#pragma once
// The notice a read gives of values its 16-bit samples do not hold as the file gives them: the
// warning naming the file, read back into the step it names and the values it counts as not
// numbers.
#include "tests/support/captured_log.h"

#include <cctype>
#include <cstdlib>
#include <string>

struct held_values_notice {
    std::string text;         // the warning, empty when none was given
    double step = 0;          // the step the values are held to; 0 when none is named
    long not_numbers = 0;     // values counted as NaN or infinite
};

// The first warning since record `mark` that names `file` and speaks of steps or of values that
// are not numbers.
inline held_values_notice held_values_notice_of(const captured_log& log, std::size_t mark, const std::string& file)
{
    static const std::string steps = "values held to steps of ";
    static const std::string counted[] = {" value that is not a number", " values that are not numbers"};
    held_values_notice notice;
    const std::vector<captured_log::record> said = log.records();
    for (std::size_t r = mark; r < said.size() && notice.text.empty(); ++r) {
        const std::string& text = said[r].text;
        if (said[r].level != wxLOG_Warning || text.rfind(file + ": ", 0) != 0)
            continue;
        if (const auto at = text.find(steps); at != std::string::npos) {
            notice.text = text;
            notice.step = std::strtod(text.c_str() + at + steps.size(), nullptr);
        }
        for (const std::string& words : counted)
            if (auto at = text.find(words); at != std::string::npos) {
                notice.text = text;
                while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1])))
                    --at;
                notice.not_numbers = std::strtol(text.c_str() + at, nullptr, 10);
            }
    }
    return notice;
}
