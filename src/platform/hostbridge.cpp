#include "platform/hostbridge.h"
