// Placeholder: serial number and IC number reads.
#include "plugin/cardlink_SDT.h"
