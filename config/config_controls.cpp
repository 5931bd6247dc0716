/*
 * Keeps one pointer to the current controls record, which the record's own destructor clears only
 * while it still points there.
 */
#include "config/config_controls.h"

namespace {

config_controls* current = nullptr;

} // namespace

config_controls::~config_controls()
{
    if (current == this)
        current = nullptr;
}

config_controls* current_config_controls() { return current; }

void set_current_config_controls(config_controls* controls) { current = controls; }

config_hooks& installed_config_hooks()
{
    static config_hooks hooks;
    return hooks;
}
