#include "discovery/device_record.h"
#include "wizard/wizard_pages.h"
