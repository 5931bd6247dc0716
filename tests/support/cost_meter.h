#pragma once
// What a span of work cost: the processor time of the calling thread (which a machine busy
// with other work does not stretch, unlike the wall clock) and how far the peak resident
// memory of the process rose above its resident memory at the start.
#include <time.h>

#include <fstream>
#include <string>

namespace qv_test {

class cost_meter {
public:
    cost_meter()
    {
        // "5" sets the peak back to the present resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        peak_was_reset_ = kilobytes("VmHWM:") <= kilobytes("VmRSS:") + 1024;
        resident_at_start_ = kilobytes("VmRSS:");
        cpu_at_start_ = thread_cpu_seconds();
    }

    // False where the system would not set the peak back: the peak then says nothing.
    bool peak_was_reset() const { return peak_was_reset_; }
    double cpu_seconds() const { return thread_cpu_seconds() - cpu_at_start_; }
    double peak_growth_megabytes() const { return double(kilobytes("VmHWM:") - resident_at_start_) / 1024; }

private:
    static double thread_cpu_seconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    static long long kilobytes(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return std::stoll(line.substr(field.size()));
        return 0;
    }

    bool peak_was_reset_ = false;
    long long resident_at_start_ = 0;
    double cpu_at_start_ = 0;
};

} // namespace qv_test
