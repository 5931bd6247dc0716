/*
 * Looks up object names for progress titles and turns program clock readings into elapsed seconds.
 */
#include "surfaces/surface_operation_progress.h"

#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "segmentation/contour_object.h"

wxString progress_object_name(int object)
{
    const contour_object* objects = res->object->read();
    return objects && object >= 0 && object < object_record_count ? objects[object].name : wxString();
}

std::uint64_t progress_clock_now()
{
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    return now;
}

// The subtraction is unsigned, so a start later than the present reading would come out as a huge
// interval.
double progress_seconds_since(std::uint64_t start)
{
    // Single precision, as the progress rules count their intervals.
    return double(float(double(progress_clock_now() - start) / double(timestamp::ticks_per_second)));
}
