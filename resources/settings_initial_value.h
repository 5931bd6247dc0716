#pragma once
// Start value of a resource kept in the settings file: the stored value under the resource's
// name, or the default, written straight back so that every such resource has its key.
// Used only by the kind constructors.
#include "resources/base_res.h"
#include "resources/settings_store.h"

template <typename T>
T settings_initial_value(const base_res_t& resource, const T& fallback)
{
    if (!resource.in_settings_file())
        return fallback;
    return start_setting(resource.name_text(), fallback);
}
