#pragma once
// Registers the simulated device servers that QUORVANE_SIMULATE names; nothing otherwise.
void register_simulated_servers();
