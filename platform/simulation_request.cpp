/*
 * Looks for a device name in a comma-separated environment variable, read anew on each call; an
 * item must match whole and in the same letter case.
 */
#include "platform/simulation_request.h"

#include <cstdlib>
#include <string>

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool simulation_requested(std::string_view device)
{
    const char* value = std::getenv("QUORVANE_SIMULATE");
    if (value == nullptr)
        return false;
    std::string_view list(value);
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a comma, `npos` makes this the whole remaining text, so the last item counts
        // too.
        if (trimmed(list.substr(0, comma)) == device)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}
