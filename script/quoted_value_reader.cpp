/*
 * Joins the words of a quoted value until one ends in a quote, moving the caller's position past
 * each word used. A misplaced or missing quote is recorded in the value's state and not reported
 * here.
 */
#include "script/quoted_value_reader.h"

namespace {

bool ends_value(const wxString& word, quoted_value& value)
{
    const int quote = word.Find('"');
    if (quote == wxNOT_FOUND) {
        value.text += word;
        return false;
    }
    // A quote as the last character closes the value and is dropped; one further in ends the
    // reading as an inner quote, with the word kept whole.
    if (static_cast<std::size_t>(quote) == word.length() - 1) {
        value.text += word.Left(quote);
        return true;
    }
    value.text += word;
    value.state = quoted_value_state::internal_quote;
    return true;
}

}  // namespace

quoted_value read_quoted_value(const std::vector<wxString>& words, std::size_t& next)
{
    quoted_value value;
    if (next >= words.size())
        return value;
    const wxString& first = words[next++];
    const int quote = first.Find('"');
    if (quote == wxNOT_FOUND) {
        value.text = first;
        return value;
    }
    if (quote != 0) {
        value.text = first;
        value.state = quoted_value_state::internal_quote;
        return value;
    }
    const wxString rest = first.Mid(1);
    const int closing = rest.Find('"');
    if (closing != wxNOT_FOUND) {
        // From "abc" the rest is abc" with the quote at 3, its last place, giving abc. The pair ""
        // gives an empty well-formed value.
        if (static_cast<std::size_t>(closing) == rest.length() - 1) {
            value.text = rest.Left(closing);
        } else {
            value.text = "\"" + rest;
            value.state = quoted_value_state::internal_quote;
        }
        return value;
    }
    value.text = rest;
    while (next < words.size()) {
        value.text += ' ';
        if (ends_value(words[next++], value))
            return value;
    }
    value.state = quoted_value_state::unclosed;
    return value;
}
