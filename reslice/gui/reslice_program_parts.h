#pragma once
// Puts the reslice engines into the running program: a moved plane refreshes its engine, the Pressure page's correction job is deleted as such,
// the recorder corrects positions with correction jobs, the Draw page divides space between
// the sweeps, and builds and corrections show their progress and questions in
// application-modal dialogs over the main window.
struct program_parts;

void install_reslice_program_parts(program_parts& parts);
