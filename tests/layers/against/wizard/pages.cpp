#include <QString>
#include "upgrade/preflight.h"
