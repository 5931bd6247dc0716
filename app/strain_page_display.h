#pragma once
// How the Strain page shows RF frames: in the strain display above their B-scan. Choosing the
// page, or opening a data set while it shows, puts the view there; the view is the page's choice,
// not a change of the data set, so it leaves nothing unsaved.
void show_rf_in_strain_display();
