#include "../device_record.h"
#include "../../app/main_window.h"
