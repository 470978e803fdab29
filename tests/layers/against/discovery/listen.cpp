#include "./listen.h"
#include "../wizard/wizard_pages.h"
