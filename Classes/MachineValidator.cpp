#include "MachineValidator.h"
