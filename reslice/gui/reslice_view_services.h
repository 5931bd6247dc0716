#pragma once
// Gives the centre and corner views the reslice engines' images, frame lines and plane moves.
void install_reslice_view_hooks();
