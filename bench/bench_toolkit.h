#pragma once
// Benchmarks of windows start the toolkit once, on a display of tools/ctest-displays' pool in
// the test run, else on the display they are run under (Xvfb).

// Starts the toolkit for the benchmark `name`; ends the process with a message when there is
// no display.
void start_toolkit_for_benchmark(const char* name);
