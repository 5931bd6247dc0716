// The simulated scanners join the class registry only when QUORVANE_SIMULATE names them.
#include "platform/com_registry.h"
#include "platform/telemed_sdk.h"
#include "platform/terason_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool creatable(const com::guid& clsid)
{
    com::unknown* object = nullptr;
    const com::hresult hr = com::co_create_instance(clsid, nullptr, com::clsctx_inproc_server, com::iid_unknown,
                                                    reinterpret_cast<void**>(&object));
    if (object)
        object->release();
    return hr == com::s_ok;
}

TEST(simulated_scanners, only_the_named_simulators_are_registered)
{
    // Before the registry's first use, which is when the simulators join.
    setenv("QUORVANE_SIMULATE", "capture, telemed", 1);
    EXPECT_TRUE(creatable(usgfw::clsid_sdk));
    EXPECT_FALSE(creatable(terason::clsid_automate));
}

} // namespace
