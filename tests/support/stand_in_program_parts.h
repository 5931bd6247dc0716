#pragma once
// The program's parts as on a machine without the subsystems above the shell: no image source,
// no tracker, no motor, views that only clear to the background colour, data files, templates
// and scripts that cannot be read or run. The shell's own tests and benchmarks build the main
// window on these.

// Installs the stand-ins in place of whatever parts are installed.
void install_stand_in_program_parts();
