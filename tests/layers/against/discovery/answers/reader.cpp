#include "../../app/main_window.h"
#include "../device_record.h"
