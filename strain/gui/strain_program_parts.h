#pragma once
// Puts strain imaging into the running program: RF frames shown as strain, the freehand strain
// of the reslice builder with its question, the review view's signal-to-noise figure, and the
// release of the work arrays at exit.
struct program_parts;

void install_strain_program_parts(program_parts& parts);
