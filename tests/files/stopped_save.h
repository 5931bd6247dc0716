#pragma once
// A save of the pair scan.qv / scan.qvi stopped inside its commit, as a hung network folder or
// a stopped process leaves it: a child process saves "VERSION data" and "VERSION frames" and
// stops itself (SIGSTOP) once its commit record is written, holding the folder. It goes on
// when resumed, and is resumed and reaped at the latest when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/files/save_cutting.h"

class stopped_save {
public:
    stopped_save(const wxString& folder, const std::string& version)
    {
        child_ = ::fork();
        if (child_ == 0) {
            safe_save::observe_commit_steps([](safe_save::commit_step step) {
                if (step == safe_save::commit_step::journal_written)
                    ::raise(SIGSTOP);
            });
            safe_save save;
            write_bytes(save.stage(folder + "/scan.qv"), version + " data");
            write_bytes(save.stage(folder + "/scan.qvi"), version + " frames");
            ::_exit(save.commit() ? 0 : 1);
        }
        int status = 0;
        stopped_ = child_ > 0 && ::waitpid(child_, &status, WUNTRACED) == child_ && WIFSTOPPED(status);
    }
    ~stopped_save() { finish(); }
    stopped_save(const stopped_save&) = delete;
    stopped_save& operator=(const stopped_save&) = delete;

    // Whether the child stopped inside its commit.
    bool stopped() const { return stopped_; }
    void resume() const
    {
        if (child_ > 0)
            ::kill(child_, SIGCONT);
    }
    // Resumes the child and waits for its end; true when its commit succeeded.
    bool finish()
    {
        if (child_ <= 0)
            return finished_well_;
        resume();
        int status = 0;
        finished_well_ = ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child_ = -1;
        return finished_well_;
    }

private:
    pid_t child_ = -1;
    bool stopped_ = false;
    bool finished_well_ = false;
};
