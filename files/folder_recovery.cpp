/*
 * Finds the commit records in a folder, judges from the files on disk how far each commit got, and
 * finishes it, undoes it or leaves it alone. The constructor takes the picture once: it reads each
 * record, asks whether its saver still runs and stores a state that the later calls go by.
 * settle_records changes both files and stored states, so it belongs before refuses and
 * remove_dead_leftovers. A record is dropped as the last step of settling, so an interrupted run
 * finds it again and can repeat the work.
 */
#include "files/folder_recovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include <wx/log.h>

#include "files/durable_files.h"
#include "files/save_leftovers.h"

using namespace durable_files;

namespace {

bool is_folder(const wxString& path)
{
    struct stat info {};
    return ::lstat(path.fn_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where the replacement of a record's files had got to.
enum class progress { none_replaced, all_replaced, part_replaced };

// A temporary is made by the save itself: absent, or a plain file.
bool absent_or_plain_file(const wxString& path)
{
    struct stat info {};
    return ::lstat(path.fn_str(), &info) != 0 || S_ISREG(info.st_mode);
}

} // namespace

folder_recovery::folder_recovery(const wxString& folder) : folder_(folder), writable_(folder_writable(folder))
{
    for (const std::string& entry : folder_entries(folder)) {
        const wxString first = commit_record::first_final_name_of(entry);
        if (first.empty())
            continue;
        const wxString record_path = in_folder(folder_, entry);
        // assess reads the other fields, so `whole` only holds the place until the next statement.
        // The probe ends with this statement; its answer is what stays.
        found_record found{entry, first, commit_record::read(record_path),
                           save_leftovers::probe(record_path).held_by_running_save(), state::whole};
        found.files = assess(found);
        records_.push_back(std::move(found));
    }
}

std::set<std::string> folder_recovery::records_of_gone_saves() const
{
    std::set<std::string> gone;
    for (const found_record& found : records_)
        if (found.record && !found.held_by_running_save && unsettled(found.files))
            gone.insert(found.entry_name);
    return gone;
}

void folder_recovery::settle_records()
{
    for (found_record& found : records_)
        if (!found.held_by_running_save && unsettled(found.files))
            found.files = settle(found);
}

void folder_recovery::report_ignored_records() const
{
    for (const found_record& found : records_) {
        const wxString record = path(wxString(found.entry_name.c_str(), *wxConvFileName));
        if (!found.record)
            wxLogWarning("The commit record %s cannot be read and was ignored; no file was changed for it.", record);
        else if (found.files == state::ignored)
            wxLogWarning("The commit record %s was ignored: it names files that no save of %s writes, and none of "
                         "them was touched.", record, path(found.first_final_name));
    }
}

bool folder_recovery::refuses(const wxString& final_name) const
{
    for (const found_record& found : records_) {
        // An unreadable record speaks only for the file in its own name; which others it covered
        // cannot be known, so they are not refused because of it.
        const bool names = found.record ? found.record->names(final_name) : found.first_final_name == final_name;
        if (names && (found.files == state::mixed || ignored_but_part_replaced(found))) {
            wxLogError("%s", trouble(found));
            return true;
        }
    }
    return false;
}

wxString folder_recovery::path(const wxString& name) const
{
    return in_folder(folder_, name);
}

namespace {

// A file was replaced once its temporary is gone. An earlier version's recovery put an old
// version back through the temporary's name, which then is the old version's second name.
bool replaced(const commit_record::file& file, const wxString& folder)
{
    const wxString temporary = in_folder(folder, file.temporary_name);
    return !exists(temporary)
           || (!file.old_version_name.empty() && same_file(temporary, in_folder(folder, file.old_version_name)));
}

// Every file replaced by its new version, none of them put back since.
bool commit_complete(const commit_record& record, const wxString& folder)
{
    // A missing final file also fails the test: undoing a file that had no old version removes it,
    // and a set half undone in that way must not count as complete.
    return std::all_of(record.files.begin(), record.files.end(), [&](const commit_record::file& file) {
        const wxString final_path = in_folder(folder, file.final_name);
        return replaced(file, folder) && exists(final_path)
               && (file.old_version_name.empty() || !same_file(final_path, in_folder(folder, file.old_version_name)));
    });
}

progress progress_of(const commit_record& record, const wxString& folder)
{
    const auto count = std::count_if(record.files.begin(), record.files.end(),
                                     [&](const commit_record::file& file) { return replaced(file, folder); });
    if (count == 0)
        return progress::none_replaced;
    // Of two files with one temporary gone, the count is 1 and the result part_replaced. With both
    // gone but one final name again its old version, the count is 2 and the result is still
    // part_replaced, so an interrupted undo is taken up again and not mistaken for a finished
    // save.
    return commit_complete(record, folder) ? progress::all_replaced : progress::part_replaced;
}

// Both files of a set go back, or neither: a record whose old-version link is gone cannot
// put its set back.
bool old_versions_present(const commit_record& record, const wxString& folder)
{
    return std::all_of(record.files.begin(), record.files.end(), [&](const commit_record::file& file) {
        return file.old_version_name.empty() || exists(in_folder(folder, file.old_version_name));
    });
}

} // namespace

bool folder_recovery::unsettled(state files)
{
    return files == state::whole || files == state::mixed;
}

bool folder_recovery::trusted(const found_record& found) const
{
    if (!found.record->written_by_save_of(found.first_final_name))
        return false;
    return std::all_of(found.record->files.begin(), found.record->files.end(), [&](const commit_record::file& file) {
        // The old version of a link is that link: links pass, folders never.
        return !is_folder(path(file.final_name)) && absent_or_plain_file(path(file.temporary_name))
               && (file.old_version_name.empty() || !is_folder(path(file.old_version_name)));
    });
}

// An ignored record is never acted on, but the files it names that are part replaced are not
// read as one set either (a save whose image file has a name of its own leaves such a record).
bool folder_recovery::ignored_but_part_replaced(const found_record& found) const
{
    // assess gives `ignored` only to records that could be read, and settle never returns it, so
    // the record is present whenever progress_of is reached here.
    return found.files == state::ignored && progress_of(*found.record, folder_) == progress::part_replaced;
}

folder_recovery::state folder_recovery::assess(const found_record& found) const
{
    // The order matters: a running save may be anywhere in its commit, so its files are not
    // judged; after that the record has to be known present, because trusted and progress_of use
    // it without a check.
    if (found.held_by_running_save)
        return state::whole;
    if (!found.record)
        return state::mixed;
    if (!trusted(found))
        return state::ignored;
    return progress_of(*found.record, folder_) == progress::part_replaced ? state::mixed : state::whole;
}

folder_recovery::state folder_recovery::settle(const found_record& found) const
{
    if (!found.record)
        return state::mixed;
    const commit_record& record = *found.record;
    const wxString files = record.final_paths(folder_);
    switch (progress_of(record, folder_)) {
    case progress::none_replaced:
        // On failure the files are still one set, so the state stays `whole`: they can be read,
        // while remove_dead_leftovers goes on keeping what the record names.
        if (!writable_ || !drop_record(found))
            return state::whole;
        wxLogWarning("The save of %s was cut short before it replaced any file; the files are as they were.", files);
        return state::settled;
    case progress::all_replaced:
        // The folder is synced before the record goes, so that the new names are on disk first;
        // the other way round, a power cut could leave some files replaced and no record to tell
        // of it.
        if (!writable_ || !sync_folder(folder_) || !drop_record(found))
            return state::whole;
        wxLogInfo("The save of %s had replaced every file when it was cut short; it is kept.", files);
        return state::settled;
    case progress::part_replaced:
        break;
    }
    // The tests run left to right and stop at the first failure: nothing is touched unless all old
    // versions are there, and the record is dropped only after the restore and its sync succeeded.
    // Any failure leaves the state mixed, so refuses turns the files away.
    if (!writable_ || !old_versions_present(record, folder_) || !restore_old_versions(folder_, record)
        || !drop_record(found))
        return state::mixed;
    wxLogWarning("The save of %s was cut short; its previous version was restored.", files);
    return state::settled;
}

// Follows the order in which settle can fail and looks at the folder again for the reason, as
// settle stores none. The last message covers what remains: a step of the restore or the removal
// of the record failed.
wxString folder_recovery::trouble(const found_record& found) const
{
    if (!found.record)
        return wxString::Format("The save of %s was cut short and its record %s cannot be read; nothing was restored.",
                                path(found.first_final_name), in_folder(folder_, found.entry_name));
    const wxString files = found.record->final_paths(folder_);
    if (found.files == state::ignored)
        return wxString::Format("The save of %s was cut short and its record %s names files that no save of %s "
                                "writes; nothing was restored.", files, in_folder(folder_, found.entry_name),
                                path(found.first_final_name));
    if (!writable_)
        return wxString::Format("The save of %s was cut short and its previous version cannot be restored in a "
                                "folder that cannot be written; nothing was restored.", files);
    if (!old_versions_present(*found.record, folder_))
        return wxString::Format("The save of %s was cut short and the previous version of one of its files is gone; "
                                "nothing was restored.", files);
    return wxString::Format("The save of %s was cut short and its previous version could not be restored.", files);
}

bool folder_recovery::restore_old_versions(const wxString& folder, const commit_record& record)
{
    bool restored = true;
    for (const commit_record::file& file : record.files) {
        if (!replaced(file, folder))
            continue;
        const wxString final_path = in_folder(folder, file.final_name);
        if (file.old_version_name.empty()) {
            // remove_file stands on the left so that it runs even after an earlier file failed;
            // that failure is still carried to the result.
            restored = remove_file(final_path) && restored;
            continue;
        }
        const wxString old_version = in_folder(folder, file.old_version_name);
        // Already put back by an earlier run that was interrupted, so a repeat goes straight on to
        // the files still to be done.
        if (same_file(old_version, final_path))
            continue;
        const wxString link = in_folder(folder, save_leftovers::restore_link_name(file.temporary_name));
        // The link is made under a spare name and renamed over the final one, so the final name
        // goes from new to old in one step and is never missing. What an interrupted run left
        // under the spare name is cleared first.
        restored = remove_file(link) && keep_second_name(old_version, link) && rename_file(link, final_path)
                   && restored;
    }
    return sync_folder(folder) && restored;
}

bool folder_recovery::drop_record(const found_record& found) const
{
    return remove_file(in_folder(folder_, found.entry_name)) && sync_folder(folder_);
}

bool folder_recovery::still_needed(const std::string& entry_name, const std::set<std::string>& tokens) const
{
    // The entry has to be one that parse accepts, as the result is used without a check;
    // remove_dead_leftovers tests that before it calls.
    const std::optional<save_leftovers::leftover> leftover = save_leftovers::parse(entry_name);
    if (tokens.count(leftover->token) != 0)
        return true;
    // An unreadable record's leftovers are known only by its first file's name.
    return std::any_of(records_.begin(), records_.end(), [&](const found_record& found) {
        // For a first file `a.qv` the prefix is `.a.qv.saving-`; its ending keeps the leftovers of
        // `a.qvi` from matching.
        const std::string prefix(("." + found.first_final_name + ".saving-").fn_str());
        return !found.record && found.files != state::settled && entry_name.compare(0, prefix.size(), prefix) == 0;
    });
}

void folder_recovery::remove_dead_leftovers() const
{
    if (!writable_)
        return;
    // Records not settled may still need their temporaries and old versions, so the tokens of
    // their files are kept back, those of ignored records and running saves included.
    std::set<std::string> needed_tokens;
    for (const found_record& found : records_)
        if (found.record && found.files != state::settled)
            for (const commit_record::file& file : found.record->files)
                if (const auto temporary = save_leftovers::parse(std::string(file.temporary_name.fn_str())))
                    needed_tokens.insert(temporary->token);

    // Leftovers are gathered by token, because those of one save stay or go together: a single
    // held file keeps them all.
    std::map<std::string, std::vector<std::string>> saves;
    for (const std::string& entry : folder_entries(folder_))
        if (const auto leftover = save_leftovers::parse(entry); leftover && !still_needed(entry, needed_tokens))
            saves[leftover->token].push_back(entry);

    for (const auto& [token, entries] : saves) {
        // Probed files stay free of any save until they are removed.
        std::vector<std::unique_ptr<save_leftovers::probe>> probes;
        bool running = false;
        for (const std::string& entry : entries) {
            const auto what = save_leftovers::parse(entry)->what;
            if (what != save_leftovers::kind::temporary && what != save_leftovers::kind::unfinished_record)
                continue;
            probes.push_back(std::make_unique<save_leftovers::probe>(in_folder(folder_, entry)));
            running = running || probes.back()->held_by_running_save();
        }
        if (running)
            continue;
        for (const std::string& entry : entries)
            if (const wxString leftover = in_folder(folder_, entry); !is_folder(leftover))
                remove_file(leftover);
    }
}
