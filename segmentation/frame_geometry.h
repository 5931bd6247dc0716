#pragma once
// Where a frame's image lies in the world: the probe calibration (RES_XTRANS .. RES_ROLL)
// followed by the frame's recorded pose. Read without registering a change procedure.
#include "resources/mtx.h"

#include <cstdint>
#include <optional>

mtx probe_calibration();
// Image centimetres (column times RES_XSCALE, row times RES_YSCALE) to world centimetres;
// none when the frame has no recorded pose.
std::optional<mtx> frame_image_to_world(std::int32_t frame);
