/*
 * Formats a share as a percentage with one decimal.
 */
#include "strain/share_text.h"

wxString share_text(std::int64_t part, std::int64_t whole)
{
    const double percent = whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
    // 1 of 3000 is 0.033 %, which would print as 0.0 %.
    if (part > 0 && percent < 0.05)
        return "less than 0.1 %";
    return wxString::Format("%.1f %%", percent);
}
