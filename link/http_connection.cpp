#include "link/http_connection.h"
