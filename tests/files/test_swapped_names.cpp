// A name given a FIFO while a data set is read: between the reader's look at the name and its
// open, another program may put a FIFO where the data file or its image file was. The reader
// must refuse it by name and never read from it: a plain open would block for good without a
// writer, or take whatever a writer sends as the data set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "files/data_set_io.h"
#include "tests/files/data_set_fixture.h"
#include "tools/synthetic_recording.h"

namespace {

// Puts a regular file and a FIFO under `name` in turn, each by an atomic rename of a hard link,
// until destroyed. The FIFO always holds one byte from a writer of its own, so a reader that
// opens it never waits; a byte found gone was read by someone, and the writer is closed then
// so that the reader meets the end of the FIFO instead of waiting on it.
class name_swapper {
public:
    name_swapper(const std::string& name, const std::string& regular, const std::string& fifo)
        : name_(name), regular_(regular), fifo_(fifo), spare_(fifo + ".next")
    {
        writer_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
        offer_byte();
        thread_ = std::thread([this] { swap_until_stopped(); });
    }
    ~name_swapper()
    {
        stop_ = true;
        thread_.join();
        put(regular_);
        ::close(writer_);
    }
    name_swapper(const name_swapper&) = delete;
    name_swapper& operator=(const name_swapper&) = delete;

    bool fifo_was_read() const { return read_; }
    bool writer_opened() const { return writer_ >= 0; }

private:
    void put(const std::string& source) const
    {
        ::unlink(spare_.c_str());
        if (::link(source.c_str(), spare_.c_str()) == 0)
            ::rename(spare_.c_str(), name_.c_str());
    }

    void offer_byte() const { (void)!::write(writer_, "x", 1); }

    void swap_until_stopped()
    {
        while (!stop_) {
            put(regular_);
            put(fifo_);
            int waiting = 0;
            if (::ioctl(writer_, FIONREAD, &waiting) == 0 && waiting == 0) {
                read_ = true;
                ::close(writer_);
                writer_ = ::open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
                offer_byte();
            }
        }
    }

    std::string name_, regular_, fifo_, spare_;
    int writer_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> read_{false};
    std::thread thread_;
};

class swapped_names : public data_set_test, public testing::WithParamInterface<const char*> {};

TEST_P(swapped_names, a_fifo_put_in_place_of_a_data_set_file_is_refused_and_never_read)
{
    synthetic_recording_options o;
    o.frames = 3;
    o.width = 32;
    o.height = 24;
    ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), o));
    ASSERT_TRUE(wxMkdir(path("spare")));
    const std::string name = path(GetParam()).utf8_string();
    const std::string regular = path("spare/regular").utf8_string();
    const std::string fifo = path("spare/fifo").utf8_string();
    ASSERT_EQ(::link(name.c_str(), regular.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string refusal = name + " is a FIFO, not a file that can be read.";
    int refusals = 0;
    int reads = 0;
    {
        name_swapper swapper(name, regular, fifo);
        ASSERT_TRUE(swapper.writer_opened());
        // Until the reader has met the FIFO often enough to have met it at every step of a read.
        for (; refusals < 50 && reads < 20000 && !swapper.fifo_was_read(); ++reads) {
            captured_log log;
            clear_data();
            try_read_quorvane_file(path("scan.qv"));
            refusals += log.contains(wxLOG_Error, refusal) ? 1 : 0;
        }
        EXPECT_FALSE(swapper.fifo_was_read()) << "after " << reads << " reads, " << refusals << " refusals";
    }
    EXPECT_GT(refusals, 0) << "the FIFO was never met in " << reads << " reads";
    clear_data();
    EXPECT_TRUE(try_read_quorvane_file(path("scan.qv")));
}

INSTANTIATE_TEST_SUITE_P(files, swapped_names, testing::Values("scan.qv", "scan.qvi"));

} // namespace
