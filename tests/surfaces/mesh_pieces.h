/*
 * Unions the vertex indices of each triangle, then groups triangle indices by the root of their
 * first corner; vertices at the same place but with different indices do not join pieces.
 */
#pragma once
// The connected pieces of a mesh (triangles joined through shared vertices), for tests of
// splitting and detaching.
#include "surfaces/surface_mesh.h"

#include <map>
#include <numeric>
#include <vector>

inline std::vector<std::vector<std::size_t>> pieces(const surface_mesh& mesh)
{
    std::vector<std::size_t> parent(mesh.vertices.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&](std::size_t v) {
        // Points v at its grandparent on each step, which shortens the chain for later lookups.
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const surface_triangle& t : mesh.triangles) {
        parent[find(t.index1)] = find(t.index0);
        parent[find(t.index2)] = find(t.index0);
    }
    // Vertices that no triangle uses give no piece.
    std::map<std::size_t, std::vector<std::size_t>> by_root;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        by_root[find(mesh.triangles[t].index0)].push_back(t);
    std::vector<std::vector<std::size_t>> result;
    for (auto& [root, list] : by_root)
        result.push_back(list);
    return result;
}
