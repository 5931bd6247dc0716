#pragma once
// Gives the centre and corner views the reslice engines' images, frame lines, point conversions,
// frame snapping and plane moves, and the panorama's image, size and frame corners.
void install_reslice_view_hooks();
