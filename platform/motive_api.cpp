/*
 * Keeps one process-wide library pointer, null until an install, replaceable by null.
 */
#include "platform/motive_api.h"

namespace {

motive_library* installed = nullptr;

}  // namespace

motive_library* installed_motive_library()
{
    return installed;
}

void install_motive_library(motive_library* library)
{
    installed = library;
}
