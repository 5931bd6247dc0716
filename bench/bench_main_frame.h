#pragma once
// The real main frame for benchmarks of its pages and dialogs, with the stand-in program parts,
// made once per process on the display the benchmark runs under.
class MainFrame;

MainFrame* main_frame_for_benchmark(const char* benchmark_name);
