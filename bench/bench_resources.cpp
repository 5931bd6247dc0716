// Resource core aims: one write + commit of a long resource with one change procedure under
// 100 ns, and find_resource by name under 50 ns, on a current x86-64 core.
#include "resources/qv_resource.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

class counting_proc final : public base_functor {
public:
    void operator()() override { ++calls; }
    std::int64_t calls = 0;
};

// About as many resources as the program declares, so that chains are as long as in use.
constexpr int registry_size = 604;

std::vector<std::u16string> make_names()
{
    std::vector<std::u16string> names;
    names.reserve(registry_size);
    for (int i = 0; i < registry_size; ++i) {
        const std::string name = "RES_BENCH_RESOURCE_" + std::to_string(i);
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

void write_and_commit_long(benchmark::State& state)
{
    auto* r = new long_res_t(0, u"RES_BUF_CURRENT_FRAME", 0, 12);
    counting_proc proc;
    r->add_proc(&proc);
    std::int32_t value = 0;
    for (auto _ : state)
        r->write(++value);
    benchmark::DoNotOptimize(proc.calls);
    r->remove_proc(&proc);
    base_res_t::delete_all_resources();
}
BENCHMARK(write_and_commit_long);

void find_resource_by_name(benchmark::State& state)
{
    const std::vector<std::u16string> names = make_names();  // must outlive the resources
    for (const std::u16string& name : names)
        new long_res_t(0, name.c_str(), 0, 12);
    const wxString wanted("RES_BENCH_RESOURCE_302");
    for (auto _ : state)
        benchmark::DoNotOptimize(base_res_t::find_resource(wanted));
    base_res_t::delete_all_resources();
}
BENCHMARK(find_resource_by_name);

}  // namespace
