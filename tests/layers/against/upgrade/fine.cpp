#include <string>
#include "../link/run_journal.h"
#include "link/run_journal.h"
