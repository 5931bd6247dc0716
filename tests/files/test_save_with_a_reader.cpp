// A save while other processes open the same pair, one at every step of it: a reader takes
// nothing of the running save for a leftover and never sees the pair half replaced, and the
// save succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/file_ui.h"
#include "files/safe_save.h"
#include "tests/files/save_cutting.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"

namespace {

using step = safe_save::commit_step;

// A process that opens the pair as the program does and tells what it read.
struct reader {
    const char* when;
    pid_t pid;
    int result_pipe;
    bool waited_for_the_save = false;  // it was still waiting on a lock when the save went on
};

// A reader whose user waits on when the box says another program is saving, as long as the save
// takes: the save goes on step by step, a reader started at each, and on a loaded machine it
// took longer than the second a windowless reader waits before it gives up.
class waiting_file_ui final : public file_ui {
public:
    std::unique_ptr<file_progress> open_progress(const progress_request&) override { return nullptr; }
    void show_warning_notice(const wxString&) override {}
    void segmentation_lists_changed() override {}
    void show_frame_count(long) override {}
    bool wait_for_busy_folder(const wxString&, const std::function<bool()>&) override { return true; }
};

// What a reader tells: "old" or "new" (or the mismatch), and each refusal or error it logged.
std::string read_pair(const wxString& folder)
{
    waiting_file_ui waiting;
    install_file_ui(&waiting);
    captured_log log;
    std::string text;
    {
        const safe_save::reading data(folder + "/scan.qv");
        const safe_save::reading frames(folder + "/scan.qvi");
        text = pair_version(folder);
        if (!data.readable() || !frames.readable())
            text += " refused";
    }
    for (const captured_log::record& record : log.records())
        if (record.level <= wxLOG_Warning)
            text += "; " + record.text;
    install_file_ui(nullptr);
    return text;
}

reader start_reader(const wxString& folder, const char* when)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {when, -1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A process of its own: nothing of the saver's open files.
        ::close_range(3, ends[1] - 1, 0);
        ::close_range(ends[1] + 1, ~0U, 0);
        const std::string text = read_pair(folder);
        const bool told = ::write(ends[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(ends[1]);
    return {when, pid, ends[0]};
}

// Whether the process waits for a lock, as the system's lock table shows.
bool waits_on_a_lock(pid_t pid)
{
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, access, holder;
        fields >> number >> arrow >> kind >> advisory >> access >> holder;
        if (arrow == "->" && holder == std::to_string(pid))
            return true;
    }
    return false;
}

// Lets the reader run until it has finished or waits for the save; the save goes on then.
void let_run(reader& r)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        int status = 0;
        if (::waitpid(r.pid, &status, WNOHANG) == r.pid) {
            r.pid = 0;
            return;
        }
        if (waits_on_a_lock(r.pid)) {
            r.waited_for_the_save = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the reader started " << r.when << " neither finished nor waited for a lock";
}

std::string result_of(reader& r)
{
    if (r.pid > 0)
        ::waitpid(r.pid, nullptr, 0);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(r.result_pipe, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(r.result_pipe);
    return text;
}

const char* const step_names[] = {"after the files were synced", "after an old version was kept",
                                  "after the record was written", "after a file was replaced",
                                  "after the record was removed", "after an old version was dropped"};

wxString folder_of_the_save;
std::vector<reader> readers;

void start_a_reader_at(step s)
{
    readers.push_back(start_reader(folder_of_the_save, step_names[int(s)]));
    let_run(readers.back());
}

TEST(save_with_a_reader, succeeds_while_another_process_opens_the_pair_at_every_step)
{
    temp_folder folder;
    write_bytes(folder.file("scan.qv"), "old data");
    write_bytes(folder.file("scan.qvi"), "old frames");
    folder_of_the_save = folder.path();
    readers.clear();
    captured_log log;
    bool saved = false;
    {
        safe_save save;
        write_bytes(save.stage(folder.file("scan.qv")), "new data");
        const wxString frames = save.stage(folder.file("scan.qvi"));
        write_bytes(frames, "new fr");
        readers.push_back(start_reader(folder.path(), "while the image file was written"));
        let_run(readers.back());
        write_bytes(frames, "new frames");
        safe_save::observe_commit_steps(start_a_reader_at);
        saved = save.commit();
        safe_save::observe_commit_steps(nullptr);
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(log.count(wxLOG_Error), 0u);
    EXPECT_EQ(pair_version(folder.path()), "new");
    EXPECT_EQ(folder.entry_count(), 2u) << folder.listing();

    // A reader that finished while the save ran read the old pair; one that had to wait for the
    // save read the new pair once the save was done. Only before the commit takes the folder
    // may a reader finish.
    ASSERT_EQ(readers.size(), 10u);
    for (std::size_t k = 0; k < readers.size(); ++k) {
        reader& r = readers[k];
        const bool waited = r.waited_for_the_save;
        const std::string read = result_of(r);
        EXPECT_EQ(read, waited ? "new" : "old") << "the reader started " << r.when;
        EXPECT_EQ(waited, k >= 2) << "the reader started " << r.when;
    }
}

} // namespace
