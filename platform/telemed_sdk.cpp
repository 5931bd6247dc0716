/*
 * Empties a media type, resetting the format fields so that no stale pointer remains.
 */
#include "platform/telemed_sdk.h"

namespace usgfw {

void free_media_type(media_type& mt)
{
    delete[] mt.format;
    mt.format = nullptr;
    mt.format_size = 0;
    com::release_and_clear(mt.unk);
}

} // namespace usgfw
