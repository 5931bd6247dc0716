#pragma once
// Saves of a pair scan.qv / scan.qvi cut short the way a crash or a power loss cuts them: the
// saving process is killed right after a chosen step of its commit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "files/safe_save.h"
#include "tests/files/temp_folder.h"

// What the killed save had done.
struct cut_save {
    std::vector<safe_save::commit_step> steps;  // the steps it took before it died
    bool killed = false;

    // A save that replaced both files of the pair had made the new pair whole on disk.
    bool replaced_the_pair() const
    {
        return std::count(steps.begin(), steps.end(), safe_save::commit_step::file_replaced) == 2;
    }
};

namespace save_cutting {

// The child tells its steps through this pipe, and is killed when none is left.
inline int steps_pipe = -1;
inline int steps_left = 0;

inline void report_and_stop(safe_save::commit_step step)
{
    const char code = static_cast<char>(step);
    if (::write(steps_pipe, &code, 1) != 1)
        ::_exit(90);
    if (--steps_left == 0)
        ::kill(::getpid(), SIGKILL);
}

} // namespace save_cutting

// Runs `save` in a child process killed right after commit step `cut` of the saves it makes,
// counted from 1; a cut beyond the last step lets the save finish.
inline cut_save run_killed_after(int cut, const std::function<void()>& save)
{
    cut_save result;
    int ends[2];
    if (::pipe(ends) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        save_cutting::steps_pipe = ends[1];
        save_cutting::steps_left = cut;
        safe_save::observe_commit_steps(save_cutting::report_and_stop);
        save();
        ::_exit(0);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    char code = 0;
    while (::read(ends[0], &code, 1) == 1)
        result.steps.push_back(static_cast<safe_save::commit_step>(code));
    ::close(ends[0]);
    return result;
}

// Saves "VERSION data" and "VERSION frames" as scan.qv and scan.qvi in `folder`, in a child
// process killed right after commit step `cut`; 0 kills it once both temporaries are
// written, before the commit starts.
inline cut_save save_killed_after(const wxString& folder, int cut, const std::string& version)
{
    return run_killed_after(cut, [&] {
        safe_save save;
        write_bytes(save.stage(folder + "/scan.qv"), version + " data");
        write_bytes(save.stage(folder + "/scan.qvi"), version + " frames");
        if (cut == 0)
            ::kill(::getpid(), SIGKILL);
        save.commit();
    });
}

// The version of the pair scan.qv / scan.qvi in `folder`: "none" when neither file exists, the
// version both were saved by, or a description of the mismatch.
inline std::string pair_version(const wxString& folder)
{
    const wxString data = folder + "/scan.qv";
    const wxString frames = folder + "/scan.qvi";
    const bool has_data = wxFileName::FileExists(data);
    const bool has_frames = wxFileName::FileExists(frames);
    if (!has_data && !has_frames)
        return "none";
    const std::string text = has_data ? file_bytes(data) : "(no data file)";
    const std::string images = has_frames ? file_bytes(frames) : "(no image file)";
    const std::size_t end = text.rfind(" data");
    if (end != std::string::npos && end + 5 == text.size() && images == text.substr(0, end) + " frames")
        return text.substr(0, end);
    return text + " with " + images;
}
