/*
 * Picks the driver from the simulation request; callers must handle the null returned otherwise.
 */
#include "platform/rf_digitiser_driver.h"

#include "platform/simulated_rf_digitiser.h"
#include "platform/simulation_request.h"

std::unique_ptr<rf_digitiser_driver> load_rf_digitiser_driver()
{
    if (simulation_requested("digitiser"))
        return std::make_unique<simulated_rf_digitiser>();
    return nullptr;
}
