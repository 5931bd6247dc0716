/*
 * Keeps the one shared factory, which yields null until another is installed.
 */
#include "reslice/recording_correction.h"

recording_correction_factory& installed_recording_correction_factory()
{
    static recording_correction_factory factory = [] { return std::unique_ptr<recording_correction>(); };
    return factory;
}
