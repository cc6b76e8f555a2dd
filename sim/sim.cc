// Placeholder of the simulation core.
#include "sim/sim.h"
