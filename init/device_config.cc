// Placeholder: device configuration.
#include "init/device_config.h"
