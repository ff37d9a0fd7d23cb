#include "hostbridge.h"
