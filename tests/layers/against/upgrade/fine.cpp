#include "link/run_journal.h"
#include <string>
