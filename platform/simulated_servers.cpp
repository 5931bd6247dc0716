/*
 * Checks the two simulators independently, so one call may register both, either one or neither,
 * Telemed going first.
 */
#include "platform/simulated_servers.h"

#include "platform/simulation_request.h"
#include "platform/telemed_simulator.h"
#include "platform/terason_simulator.h"

void register_simulated_servers()
{
    if (simulation_requested("telemed"))
        telemed_simulator::instance().register_class();
    if (simulation_requested("terason"))
        terason_simulator::instance().register_classes();
}
