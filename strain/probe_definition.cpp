/*
 * Holds the current probe's definition and the list of probes found, and forwards reload requests
 * to whichever functions were installed. Until one is installed, a reload request does nothing.
 */
#include "strain/probe_definition.h"

probe_definition rf_probe;
std::vector<probe_list_entry> rf_probe_list;

namespace {

// A function-local static is built on first use, so installing works even during another file's
// static initialisation.
std::function<void()>& installed_reader()
{
    static std::function<void()> reader;
    return reader;
}

std::function<void()>& installed_lister()
{
    static std::function<void()> lister;
    return lister;
}

}  // namespace

probe_definition cleared_probe_definition()
{
    probe_definition p;
    // The struct's own default is 0 vectors.
    p.vectors = 1;
    return p;
}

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

void list_probe_files()
{
    if (installed_lister())
        installed_lister()();
}

void install_probe_lister(std::function<void()> lister)
{
    installed_lister() = std::move(lister);
}

// The whole list is searched by name before any code is compared, so a later name match beats an
// earlier code match.
int find_probe(const std::vector<probe_list_entry>& list, const wxString& name, long code)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code)
            return static_cast<int>(i);
    return -1;
}
