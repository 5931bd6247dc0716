#pragma once
// The plot component: a window of layers (data series, functions, axes, text, info boxes,
// shapes and pictures) with zoom, pan and picture saving. Drawing goes through the toolkit's
// device contexts; the view arithmetic is in plot_view.h.
#include "thickness/mathplot_axes.h"
#include "thickness/mathplot_layers.h"
#include "thickness/mathplot_shapes.h"
#include "thickness/mathplot_window.h"
