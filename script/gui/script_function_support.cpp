#include "script/gui/script_function_support.h"

#include "app/unbuilt_handlers.h"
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
    return entries != nullptr && entry >= 0 && entry < reslice_view_count && entries[entry].owner != nullptr;
}

bool require_reslice_entry(int entry, const wxString& label)
{
    if (reslice_entry_active(entry))
        return true;
    report_script_failure(" Window not currently active for " + label);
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
    if (control != nullptr && control->IsThisEnabled())
        return true;
    report_script_failure(" " + label + " is currently disabled.");
    return false;
}

bool call_built_handler(const wxString& label, const char* handler_name, const std::function<void()>& call)
{
    forget_unbuilt_handler();
    call();
    if (last_unbuilt_handler().empty())
        return true;
    forget_unbuilt_handler();
    report_script_failure(" " + label + " cannot run: MainFrame::" + handler_name + " is not built yet.");
    return false;
}

written_file_check::written_file_check(const wxString& path) : path(path.utf8_string()), before(state()) {}

std::optional<written_file_check::file_state> written_file_check::state() const
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return file_state{static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool written_file_check::written() const
{
    const std::optional<file_state> now = state();
    return now && now != before;
}
