/*
 * Keeps the program's single loader pointer, null until one is installed, unsynchronised between
 * threads.
 */
#include "import/toolkit_image_loader.h"

namespace {
toolkit_image_loader* installed = nullptr;
}

void install_toolkit_image_loader(toolkit_image_loader* loader)
{
    installed = loader;
}

toolkit_image_loader* current_toolkit_image_loader()
{
    return installed;
}
