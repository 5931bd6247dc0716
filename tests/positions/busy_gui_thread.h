// What the real-time tracking and recording kits share: a GUI thread kept as busy as painting
// the views keeps it, and the percentiles of their error figures.
#pragma once

#include <vector>

// Keeps the calling (GUI) thread busy for `ms`, as painting the views does.
void paint_for(double ms);

// The toolkit runs idle passes one after the other while nothing else is to be done: 2 ms of them.
void idle_between_paints();

// The value below which a fraction `p` of `values` lies (the largest for 1); 0 for none.
double percentile(std::vector<double> values, double p);
