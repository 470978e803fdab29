#include "link/firmware_upload.h"
