#pragma once
// A sphere model for known-truth tests: an icosahedron subdivided `subdivisions` times
// (20 x 4^n triangles) with its vertices on the sphere, written as a binary PLY in millimetres
// with outward unit normals.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The phantom's sphere model: radius 20 mm about (0, 24, 35) mm, inside the synthetic
// recording's imaged volume; 5 subdivisions give 20,480 triangles.
inline constexpr double phantom_icosphere_centre_mm[3] = {0, 24, 35};
inline constexpr double phantom_icosphere_radius_mm = 20;
inline constexpr int phantom_icosphere_subdivisions = 5;

bool write_icosphere_ply(const std::string& path, const double centre_mm[3], double radius_mm, int subdivisions);

// A triangle mesh as a binary PLY: per vertex x, y, z, nx, ny, nz (millimetres, unit normals),
// faces anticlockwise from outside.
bool write_mesh_ply(const std::string& path, const std::string& comment, const std::vector<std::array<double, 6>>& vertices,
                    const std::vector<std::array<std::uint32_t, 3>>& faces);

// The unit sphere's points and faces (anticlockwise from outside) after `subdivisions`
// subdivisions: 10 x 4^n + 2 points.
void unit_icosphere(int subdivisions, std::vector<std::array<double, 3>>& points,
                    std::vector<std::array<std::uint32_t, 3>>& faces);
