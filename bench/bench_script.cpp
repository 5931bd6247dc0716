// Batch scripts: parsing (aim: 10,000 lines in 20 ms), the runner's own cost per command
// (aim: 10 us) and the walk of an open line (aim: 20,000 files in 2,000 folders in 200 ms).
#include "resources/resource_record.h"
#include "script/script.h"
#include "script/script_file_walk.h"

#include <benchmark/benchmark.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <cstdlib>
#include <filesystem>

namespace {

class quiet_program final : public script_output,
                            public script_executor,
                            public script_choice_names,
                            public script_progress {
public:
    void append(const wxString&) override {}
    void call_function(const wxString&, const std::vector<wxString>&) override {}
    void yield(bool) override {}
    wxString show_view_page(long) override { return {}; }
    std::vector<wxString> object_names() override { return {}; }
    std::vector<wxString> surface_names() override { return {}; }
    wxString selected_surface() override { return {}; }
    void open() override {}
    bool update(int) override { return true; }
    void close() override {}
};

// Both script benchmarks share this one Script, built on first use and never deleted. The resource
// record is put in place before the Script is constructed, and the static program outlives every
// use of the services that refer to it.
Script& script_for_benchmarks()
{
    static quiet_program program;
    static Script* script = [] {
        res = new resource_record;
        return new Script(script_services{program, program, program, program});
    }();
    return *script;
}

// The four kinds take turns by line number, so 10,000 lines hold 2,500 of each, a quarter of them
// blank.
wxString script_of(int lines)
{
    const char* kinds[] = {"func ZOOM_3D 1.5   # zoom\n", "func OBJECT_OPACITY \"Left femur\" 0.5\n",
                           "param BUF_CURRENT_FRAME 3\n", "\n"};
    wxString text;
    for (int i = 0; i < lines; ++i)
        text += kinds[i % 4];
    return text;
}

void parse_ten_thousand_lines(benchmark::State& state)
{
    Script& script = script_for_benchmarks();
    const wxString text = script_of(10'000);
    for (auto _ : state) {
        // The Script is kept from one iteration to the next, so each pass resets it before parsing
        // the same text again.
        script.reset(true);
        script.parse(text);
        benchmark::DoNotOptimize(script.body().size());
    }
}
BENCHMARK(parse_ten_thousand_lines)->Unit(benchmark::kMillisecond);

// Functions that do nothing: what is left is the runner's own work per command.
void runner_overhead_per_command(benchmark::State& state)
{
    Script& script = script_for_benchmarks();
    wxString text;
    for (int i = 0; i < 1000; ++i)
        text += "func ZOOM_3D 1.5\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(script.run(text));
    // The factor must equal the number of lines put in the text above, or the reported rate is no
    // longer commands per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(runner_overhead_per_command)->Unit(benchmark::kMillisecond);

void walk_twenty_thousand_files(benchmark::State& state)
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable; afterwards
    // it holds the real folder name, which the filling, the search and the removal all use.
    std::string pattern = (wxFileName::GetTempDir() + "/qv_walk_XXXXXX").ToStdString();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (int folder = 0; folder < 2000; ++folder) {
        // Fifty folders share a parent, which gives 40 parents: folder 123 becomes g2/f123.
        const std::filesystem::path path =
            std::filesystem::path(pattern) / ("g" + std::to_string(folder / 50)) / ("f" + std::to_string(folder));
        std::filesystem::create_directories(path);
        // Each temporary wxFFile creates an empty file and closes it at once. Odd numbers get .qv
        // and even ones .qvi, so half of the 20,000 names differ from the wanted extension by only
        // one letter.
        for (int file = 0; file < 10; ++file)
            wxFFile((path / ("scan_" + std::to_string(file) + (file % 2 ? ".qv" : ".qvi"))).string(), "wb");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find_script_files(pattern, "scan_*.qv").size());
    std::filesystem::remove_all(pattern);
}
BENCHMARK(walk_twenty_thousand_files)->Unit(benchmark::kMillisecond);

}  // namespace
