#include "link/device_requests.h"
