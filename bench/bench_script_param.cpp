// A script's param lines on the real main frame with its pages and dialogs: each line sets a
// resource, commits it and lets the toolkit run with user input held back. Aim: a few
// milliseconds per line. Needs a display (run under Xvfb).
#include "bench_main_frame.h"

#include "app/main_frame.h"
#include "script/gui/main_frame_script_functions.h"
#include "script/script.h"

#include <benchmark/benchmark.h>

namespace {

class quiet_page final : public script_output, public script_choice_names, public script_progress {
public:
    void append(const wxString&) override {}
    std::vector<wxString> object_names() override { return {}; }
    std::vector<wxString> surface_names() override { return {}; }
    wxString selected_surface() override { return {}; }
    void open() override {}
    bool update(int) override { return true; }
    void close() override {}
};

void param_lines_on_the_main_frame(benchmark::State& state)
{
    MainFrame* frame = main_frame_for_benchmark("bench_script_param");
    frame->Show();  // a shown window tree, as in a run from the Scripts page
    quiet_page page;
    main_frame_script_functions functions(frame, {[](const wxString&) { return 0; }, [] {}});
    Script script(script_services{page, functions, page, page});
    constexpr int lines = 100;
    wxString text;
    for (int i = 0; i < lines; ++i)
        text += wxString::Format("param CURSOR_ROTATION %d\n", 1 + i % 9);
    for (auto _ : state)
        if (!script.run(text))
            state.SkipWithError("the script failed");
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(param_lines_on_the_main_frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
