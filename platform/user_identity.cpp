/*
 * Reads the real user id, which a set-user-id program file leaves unchanged; getuid cannot fail.
 */
#include "platform/user_identity.h"

#include <unistd.h>

unsigned long UserId() {
  return static_cast<unsigned long>(getuid());
}
