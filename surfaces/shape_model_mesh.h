#pragma once
// The fitted shape model as a surface mesh: the model's current vertices and normals placed
// by its registration, from millimetres to world centimetres.
#include "surfaces/surface_mesh.h"

struct fit_model;

// A mirroring registration reverses the triangles, so that they still face outwards.
surface_mesh shape_model_mesh(const fit_model& model);
