// Large work arrays of strain imaging: one that cannot be had ends the program, as the other
// work arrays of the program do, after an error naming the function and the array.
#pragma once

#include <wx/log.h>

#include <cstdlib>
#include <new>
#include <vector>

template <typename T>
void allocate_work_array(std::vector<T>& array, std::size_t count, const char* function, const char* message)
{
    try {
        array.assign(count, T{});
    } catch (const std::bad_alloc&) {
        wxLogError("elastography::%s: %s", function, message);
        std::exit(1);
    }
}
