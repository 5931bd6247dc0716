/*
 * Replaces a set of files in one folder as a unit. stage() creates a locked temporary file for
 * each final path, the caller fills it, and commit() syncs the temporaries, locks the folder,
 * links the old versions, writes the record, renames and cleans up. The list of staged files
 * drives all these steps, and its first entry also gives the names of the record. Before the
 * record exists a failure goes to abandon(); after that it goes to roll_back(). Both end in
 * release(), which empties the list.
 */
#include "files/safe_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/filename.h>
#include <wx/log.h>

#include "files/commit_record.h"
#include "files/durable_files.h"
#include "files/folder_lock.h"
#include "files/folder_recovery.h"
#include "files/save_leftovers.h"

using namespace durable_files;

namespace {

// The new file takes the old one's permissions, or the usual ones of a new file; a temporary
// file is created private to the user.
void give_final_permissions(const wxString& temporary_path, const wxString& final_path)
{
    struct stat old_file {};
    mode_t mode = 0;
    if (::stat(final_path.fn_str(), &old_file) == 0) {
        // Keeps the permission bits with set-user-id, set-group-id and sticky, and drops the file
        // type bits that st_mode also carries.
        mode = old_file.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, and it belongs to the whole process, so the
        // second call puts it back at once. A mask of 022 turns 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporary_path.fn_str(), mode);
}

wxString name_of(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

// Returns true only once the bytes are written and synced to disk, which write_record relies on
// before it renames the record into place.
bool write_all(int fd, const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    const char* data = bytes.data();
    std::size_t left = bytes.length();
    while (left > 0) {
        // A write may take only part of the bytes, so the loop moves on by what was written. An
        // interrupted call is repeated; a result of zero counts as failure, as the loop could
        // otherwise run forever.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return ::fsync(fd) == 0;
}

} // namespace

safe_save::~safe_save()
{
    // Does nothing after a commit or a roll-back, since both have emptied the list by then.
    abandon();
}

wxString safe_save::stage(const wxString& final_path)
{
    wxFileName final_name(final_path);
    final_name.MakeAbsolute();
    // A second temporary for the same path would put two renames onto one file at commit, so the
    // first one is handed out again. Paths are compared in absolute form.
    for (const staged_file& file : files_)
        if (file.final_path == final_name.GetFullPath())
            return file.temporary_path;
    if (!wxFileName::DirExists(final_name.GetPath()) || final_name.GetFullName().empty()) {
        wxLogError("Cannot write %s: its folder does not exist.", final_path);
        return wxString();
    }
    if (final_name.GetFullPath().Contains("\n")) {
        wxLogError("Cannot write %s: its name holds a line break.", final_path);
        return wxString();
    }
    // The system would cut the name at that character and write over the file it then names.
    if (final_path.find(wxUniChar(0)) != wxString::npos) {
        wxLogError("Cannot write %s: its name holds a null character.", final_path.BeforeFirst(wxUniChar(0)));
        return wxString();
    }
    // The commit record names the files of its own folder only.
    if (!files_.empty() && final_name.GetPath() != folder_) {
        wxLogError("Cannot write %s together with %s: they are in different folders.", final_path,
                   files_.front().final_path);
        return wxString();
    }
    wxString temporary_path;
    int fd = -1;
    // The first file fixes the folder and the token; later files reuse both. If creating it fails,
    // the list stays empty and the next call starts afresh.
    if (files_.empty()) {
        fd = save_leftovers::create_first_temporary(final_name.GetFullPath(), token_, temporary_path);
        folder_ = final_name.GetPath();
    } else {
        temporary_path = in_folder(folder_, save_leftovers::temporary_name(final_name.GetFullName(), token_));
        fd = save_leftovers::create_held(temporary_path);
    }
    if (fd < 0) {
        wxLogError("Cannot create a temporary file beside %s.", final_path);
        return wxString();
    }
    // Set on the temporary already, because the rename carries the permissions along to the final
    // name.
    give_final_permissions(temporary_path, final_path);
    files_.push_back({final_name.GetFullPath(), temporary_path, wxString(), fd});
    return temporary_path;
}

bool safe_save::commit()
{
    if (files_.empty())
        return true;
    // The contents must be on disk before any rename: otherwise a crash could leave a final name
    // pointing at data that was never written.
    for (const staged_file& file : files_)
        if (!sync_file(file.temporary_path)) {
            abandon();
            return false;
        }
    step_done(commit_step::files_synced);
    // A lock of this process's own reading would never give way to the commit's.
    if (reading::held_here(folder_)) {
        wxLogError("Cannot save %s while it is being read.", files_.front().final_path);
        abandon();
        return false;
    }
    // Held until commit() returns, so it also covers abandon() and roll_back() on the failure
    // paths below.
    const folder_lock held(folder_, folder_lock::mode::exclusive);
    if (!held.held()) {
        wxLogError("Cannot save %s: another program is saving in its folder.", files_.front().final_path);
        abandon();
        return false;
    }
    // The order matters: earlier saves are settled before the current files are linked as old
    // versions, and the links exist before the record names them. No final file of this save has
    // been replaced yet, so abandon() is enough on failure.
    if (!settle_earlier_saves() || !keep_old_versions() || !write_record()) {
        abandon();
        return false;
    }
    // Some final files may already be new when this fails, so the old set has to be brought back
    // before the temporary files and links are dropped.
    if (!replace_final_files()) {
        roll_back();
        return false;
    }
    drop_record_and_old_versions();
    release();
    return true;
}

void safe_save::abandon()
{
    for (const staged_file& file : files_) {
        remove_file(file.temporary_path);
        // This is only a second link to the old file, so removing it leaves the file under its
        // final name alone.
        if (!file.backup_path.empty())
            remove_file(file.backup_path);
    }
    if (!files_.empty())
        remove_file(save_leftovers::unfinished_record_name(files_.front().temporary_path));
    release();
}

bool safe_save::write_file(const wxString& final_path, const std::function<bool(const wxString&)>& write,
                           const char* stage_failure)
{
    safe_save save;
    const wxString temporary = save.stage(final_path);
    if (temporary.empty()) {
        if (stage_failure)
            wxLogError("%s", stage_failure);
        return false;
    }
    // When the callback fails, commit() is not reached and the destructor of the local save
    // removes the temporary file.
    return write(temporary) && save.commit();
}

bool safe_save::recover(const wxString& final_path)
{
    // The reading is a temporary object: it settles the folder, answers, and lets go of the folder
    // at the end of this statement.
    return reading(final_path).readable();
}

// A save first settles an earlier save of its files cut short, as a read does: otherwise its
// old versions would be the earlier save's half-replaced set.
bool safe_save::settle_earlier_saves() const
{
    folder_recovery recovery(folder_);
    recovery.report_ignored_records();
    recovery.settle_records();
    recovery.remove_dead_leftovers();
    // Other files in the folder may remain unsettled; only a refusal that concerns a file of this
    // save stops the commit.
    for (const staged_file& file : files_)
        if (recovery.refuses(name_of(file.final_path))) {
            wxLogError("Cannot save %s: an earlier save of it was cut short and could not be undone; save it under "
                       "another name.", file.final_path);
            return false;
        }
    return true;
}

bool safe_save::keep_old_versions()
{
    for (staged_file& file : files_) {
        // A file saved for the first time has no old version. Its backup path stays empty, which
        // the record passes on as an empty third name.
        if (!exists(file.final_path))
            continue;
        const wxString backup = save_leftovers::old_version_name(file.temporary_path);
        if (!keep_second_name(file.final_path, backup))
            return false;
        // Set only after the link was made, so abandon() tries to remove only links that this save
        // created.
        file.backup_path = backup;
        step_done(commit_step::old_version_kept);
    }
    return true;
}

commit_record safe_save::record() const
{
    commit_record record;
    for (const staged_file& file : files_)
        record.files.push_back({name_of(file.final_path), name_of(file.temporary_path),
                                file.backup_path.empty() ? wxString() : name_of(file.backup_path)});
    return record;
}

wxString safe_save::record_path() const
{
    // Named after the first staged file, so the files must keep their order between writing the
    // record and removing it.
    return in_folder(folder_, commit_record::name_for(name_of(files_.front().final_path)));
}

// The record is durable, with every old-version link it names, before any final file changes.
bool safe_save::write_record()
{
    // The text is written and synced under another name first, so the record's real name never
    // shows a partly written record.
    const wxString unfinished = save_leftovers::unfinished_record_name(files_.front().temporary_path);
    record_fd_ = save_leftovers::create_held(unfinished);
    const bool written = record_fd_ >= 0 && write_all(record_fd_, record().text());
    const bool renamed = written && rename_file(unfinished, record_path());
    if (!renamed || !sync_folder(folder_)) {
        wxLogError("Cannot write the commit record %s.", record_path());
        // The record has to go under whichever name it has reached, or a later recovery would act
        // on a commit that was given up.
        remove_file(renamed ? record_path() : unfinished);
        save_leftovers::release_held(record_fd_);
        return false;
    }
    step_done(commit_step::journal_written);
    return true;
}

bool safe_save::replace_final_files()
{
    for (const staged_file& file : files_) {
        // Stops at the first failure, with the files before it already replaced. With two files
        // and a failure on the second, the first is new and the second old, a mix that roll_back()
        // resolves through the record.
        if (!rename_file(file.temporary_path, file.final_path))
            return false;
        step_done(commit_step::file_replaced);
    }
    return sync_folder(folder_);
}

void safe_save::drop_record_and_old_versions()
{
    // The record goes first, and its removal is synced, before any old version is dropped. In the
    // other order a crash could leave a record naming old versions that no longer exist.
    remove_file(record_path());
    sync_folder(folder_);
    step_done(commit_step::journal_removed);
    for (const staged_file& file : files_) {
        if (file.backup_path.empty())
            continue;
        remove_file(file.backup_path);
        step_done(commit_step::old_version_dropped);
    }
}

void safe_save::roll_back()
{
    // The temporary files and links may be dropped only when the old set is back and the record is
    // gone.
    if (folder_recovery::restore_old_versions(folder_, record()) && remove_file(record_path())) {
        sync_folder(folder_);
        abandon();
        return;
    }
    wxLogError("The previous version of %s could not be restored now; it will be when the file is next opened.",
               files_.front().final_path);
    // Only the locks and the list are given up here. The record and the links stay on disk,
    // because a later recovery needs them to restore the old set.
    release();
}

void safe_save::release()
{
    for (staged_file& file : files_)
        save_leftovers::release_held(file.held_fd);
    save_leftovers::release_held(record_fd_);
    // With the list empty the object can stage a new set, and a later abandon() has nothing to
    // delete.
    files_.clear();
}

void safe_save::step_done(commit_step step) const
{
    if (observer_)
        observer_(step);
}

// The earlier active save is remembered before it is replaced, so scopes can nest: with B inside
// A, ending B makes A active again. They must end in reverse order of their start.
safe_save::activation::activation(safe_save& save) : previous_(active_)
{
    active_ = &save;
}

safe_save::activation::~activation()
{
    active_ = previous_;
}
