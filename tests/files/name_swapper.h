#pragma once
// A name that is given a FIFO and a regular file in turn, as another program might while a
// reader looks at the name and opens it, and a watch on whether anyone read from the FIFO.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace qv_test {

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

} // namespace qv_test
