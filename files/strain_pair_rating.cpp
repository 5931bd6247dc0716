/*
 * Keeps one process-wide pointer to the rating, which must outlive its installation.
 */
#include "files/strain_pair_rating.h"

namespace {
strain_pair_rating* installed_rating = nullptr;
}

void install_strain_pair_rating(strain_pair_rating* rating)
{
    installed_rating = rating;
}

strain_pair_rating* installed_strain_pair_rating()
{
    return installed_rating;
}
