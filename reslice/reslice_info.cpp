/*
 * Destroys the engine still attached when its description goes away.
 */
#include "reslice/reslice_info.h"

#include "resources/late_bound_delete.h"

reslice_info::~reslice_info()
{
    late_bound_delete<reslice_internals>::destroy(owner);
}
