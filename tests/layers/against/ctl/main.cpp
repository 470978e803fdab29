#include <QtCore/QObject>
#include "wizard/navigation.h"
