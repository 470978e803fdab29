#include "link/firmware_images.h"
