#pragma once
// Installs, in the program's hooks, the objects of the subsystems this build contains.
void install_built_program_parts();
