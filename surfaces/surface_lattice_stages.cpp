#include "surfaces/surface_lattice_stages.h"

#include <wx/log.h>

namespace {

// Until the lattice algorithms arrive: one message per program run, no mesh.
class missing_lattice_stages final : public surface_lattice_stages {
public:
    void initialise_interp_sequence(surface_interp&, int) override { say_once(); }
    void chamfer_code(surface_interp&, int) override {}
    void extract_peaks(surface_interp&, int) override {}
    void peak_overlap(surface_interp&, int, int) override {}
    void generate_layers(surface_interp&, int) override {}
    void process_last_plane(surface_interp&) override {}

private:
    void say_once()
    {
        if (said)
            return;
        said = true;
        wxLogWarning("Surfaces cannot be interpolated from contours yet: the lattice interpolation is not built.");
    }
    bool said = false;
};

std::unique_ptr<surface_lattice_stages>& stages()
{
    static std::unique_ptr<surface_lattice_stages> installed = std::make_unique<missing_lattice_stages>();
    return installed;
}

} // namespace

surface_lattice_stages& installed_lattice_stages()
{
    return *stages();
}

void install_lattice_stages(std::unique_ptr<surface_lattice_stages> replacement)
{
    stages() = replacement ? std::move(replacement) : std::make_unique<missing_lattice_stages>();
}
