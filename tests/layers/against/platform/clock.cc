#include <qglobal.h>
#include <quadmath.h>
