#pragma once
// The panorama exists while the Panorama view page (4) or the Pressure view page (5) is
// shown, published in RES_PANORAMA; the Pressure page's never shrinks between rebuilds.
void keep_panorama_of_view_page(int page);
