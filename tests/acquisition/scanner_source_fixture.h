#pragma once
// Shared by the scanner-source tests: one back end behind the image-source front, and a
// consumer of the video-capture event whose first joining starts the source.
#include "acquisition/qv_video_capture.h"
#include "acquisition_test_support.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

template <class Backend>
class scanner_source_test : public acquisition_test {
protected:
    // Leaves and destroys the front; a fixture calls it before it takes its simulated scanner down.
    void close_front()
    {
        if (joined)
            leave();
        front.reset();
    }

    void build()
    {
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<Backend>());
        source = static_cast<Backend*>(backends.back().get());
        front = std::make_unique<qv_video_capture>(std::move(backends));
    }

    // The first consumer of the video-capture event starts the source.
    void join()
    {
        res->video_capture_event->add_proc(&consumer);
        joined = true;
    }
    void leave()
    {
        res->video_capture_event->remove_proc(&consumer);
        joined = false;
    }

    const vid_stat_t* delivered() const { return res->video_capture_event->read(); }

    std::unique_ptr<qv_video_capture> front;
    Backend* source = nullptr;
    counting_proc consumer;
    bool joined = false;
};

// The calls from the first `first` on, or none when `first` was not called.
inline std::vector<std::string> calls_starting_at(const std::vector<std::string>& all, const std::string& first)
{
    return std::vector<std::string>(std::find(all.begin(), all.end(), first), all.end());
}
