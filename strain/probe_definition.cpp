#include "strain/probe_definition.h"

probe_definition rf_probe;

namespace {

std::function<void()>& installed_reader()
{
    static std::function<void()> reader;
    return reader;
}

}  // namespace

const probe_rate_block* probe_definition::rate_block(int index) const
{
    if (index < 0 || index >= static_cast<int>(rate_blocks.size()))
        return nullptr;
    return &rate_blocks[static_cast<std::size_t>(index)];
}

void read_probe_data()
{
    if (installed_reader())
        installed_reader()();
}

void install_probe_reader(std::function<void()> reader)
{
    installed_reader() = std::move(reader);
}
