#pragma once

// The network layer's failure type, used throughout the cloud code.
#include "platform/network/URLLoadingError.h"
