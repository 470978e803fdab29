#include "wizard/navigation.h"
#include <QtCore/QObject>
