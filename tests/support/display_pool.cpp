/*
 * Walks display.0, display.1 and so on until one cannot be read, trying a non-blocking lock on
 * each, and starts over after 50 ms while all are held. The first lock gained decides DISPLAY.
 */
#include "display_pool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

bool take_a_display_from_the_pool()
{
    const char* pool = std::getenv("QV_DISPLAY_POOL");
    if (!pool)
        return false;
    for (;;) {
        int displays = 0;
        for (;; ++displays) {
            const std::string base = std::string(pool) + "/display." + std::to_string(displays);
            std::string number;
            if (!(std::ifstream(base) >> number))
                break;
            // Closed on exec, so a started program cannot keep the display locked. After a
            // successful lock the descriptor stays open, since closing it would give the display
            // up.
            const int lock = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
                setenv("DISPLAY", (":" + number).c_str(), 1);
                return true;  // the lock is released when the process ends
            }
            if (lock >= 0)
                ::close(lock);
        }
        if (displays == 0) {
            std::fprintf(stderr, "the display pool %s holds no display\n", pool);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
