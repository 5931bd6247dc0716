#pragma once
// Installs what lower libraries reach of the shape model: the refit after the review view
// edits target points, and the 3-D view's model moves.
void install_shape_model_services();
