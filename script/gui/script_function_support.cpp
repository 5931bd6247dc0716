/*
 * Gives the script functions their common outcome reports, precondition tests and file checks. The
 * outcomes share one resource, where each replaces the one before. A require function reports the
 * reason for a refusal itself, so its caller only has to stop when it returns false.
 */
#include "script/gui/script_function_support.h"

#include "reslice/reslice_info.h"
#include "resources/resource_record.h"

#include <wx/choice.h>
#include <wx/log.h>

#include <sys/stat.h>

void report_script_outcome(const wxString& message)
{
    res->script_write_message->write(message);
}

void report_script_done(const wxString& label)
{
    report_script_outcome("MESSAGE run " + label);
}

void report_script_failure(const wxString& text)
{
    wxLogDebug("Script function failed:%s", text);
    report_script_outcome("ERROR" + text);
}

bool reslice_entry_active(int entry)
{
    const reslice_info* entries = res->reslice->current_value();
    // The null and range tests must come first, as they guard the read of entries[entry].
    return entries != nullptr && entry >= 0 && entry < reslice_view_count && entries[entry].owner != nullptr;
}

namespace {

// How a script gets the reslice entry an engine: the view page that makes it.
wxString showing_page_of_entry(int entry)
{
    // Indexed by reslice entry, so the order matters: entries 1 and 2 both belong to the Ortho
    // page. The caller must pass an entry within the table.
    const char* const pages[reslice_view_count] = {
        "the Reslice view page (param CURRENT_VISUAL_PAGE 2)", "the Ortho view page (param CURRENT_VISUAL_PAGE 1)",
        "the Ortho view page (param CURRENT_VISUAL_PAGE 1)", "the Isocentre view page (param CURRENT_VISUAL_PAGE 3)",
        "the Pressure or Spine view page (param CURRENT_VISUAL_PAGE 5 or 8)"};
    return wxString("MESSAGE ") + "This view works only while " + pages[entry] + " is shown.";
}

}  // namespace

bool require_reslice_entry(int entry, const wxString& label)
{
    if (reslice_entry_active(entry))
        return true;
    report_script_failure(" Window not currently active for " + label);
    // A second outcome after the ERROR: it tells the script's user which page to show, and is the
    // one the resource holds afterwards.
    report_script_outcome(showing_page_of_entry(entry));
    return false;
}

int find_choice_item(const wxChoice* choice, const wxString& text)
{
    if (choice == nullptr)
        return -1;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        if (choice->GetString(i).IsSameAs(text, false))
            return static_cast<int>(i);
    return -1;
}

bool require_enabled(const wxWindow* control, const wxString& label)
{
    // IsThisEnabled looks at the control's own state, so one that is grey only because its parent
    // is disabled still passes.
    if (control != nullptr && control->IsThisEnabled())
        return true;
    report_script_failure(" " + label + " is currently disabled.");
    return false;
}

// state() reads path, so path must stay declared ahead of before in the class: members are
// initialised in that order.
written_file_check::written_file_check(const wxString& path) : path(path.utf8_string()), before(state()) {}

std::optional<written_file_check::file_state> written_file_check::state() const
{
    struct stat info {};
    // A directory or other special file counts as no file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return file_state{static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool written_file_check::written() const
{
    const std::optional<file_state> now = state();
    // A file that was absent before differs from any state, so a new one counts as written; one
    // that has vanished does not.
    return now && now != before;
}
