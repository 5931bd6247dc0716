#pragma once
// The stages of interpolating a surface from contour planes over a lattice, called by the
// build in plane order. Tests may put a double in their place.
#include <memory>

class surface_interp;

class surface_lattice_stages {
public:
    virtual ~surface_lattice_stages() = default;
    virtual void initialise_interp_sequence(surface_interp& surface, int sweep) = 0;
    // The plane's distance field from its grid.
    virtual void chamfer_code(surface_interp& surface, int plane) = 0;
    virtual void extract_peaks(surface_interp& surface, int plane) = 0;
    virtual void peak_overlap(surface_interp& surface, int previous_plane, int plane) = 0;
    virtual void generate_layers(surface_interp& surface, int plane) = 0;
    // Closes the current sweep's mesh.
    virtual void process_last_plane(surface_interp& surface) = 0;
};

// The stages in use; never null.
surface_lattice_stages& installed_lattice_stages();
// Replaces them (tests); null puts the lattice interpolation back.
void install_lattice_stages(std::unique_ptr<surface_lattice_stages> stages);
