#include "upgrade/upgrade_sequence.h"
