#include "platform/motive_api.h"

namespace {

motive_api* installed = nullptr;

}  // namespace

motive_api* installed_motive_api()
{
    return installed;
}

void install_motive_api(motive_api* api)
{
    installed = api;
}
