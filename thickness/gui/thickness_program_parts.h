#pragma once
// What the running program gives the thickness subsystem: progress dialogs for the long surface
// operations and the overwrite question of the per-vertex files.
void install_thickness_program_parts();
