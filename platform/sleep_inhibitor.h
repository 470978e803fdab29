// Keeps the computer awake while an upgrade runs. A computer that suspends during the upload
// or the reboot waits leaves the device half-written, so the upgrade holds a sleep inhibitor
// lock from the login manager for its whole run. The login manager hands the lock out as a
// file descriptor; the lock holds while that descriptor is open.
//
// The login manager is asked on the system bus: the one DBUS_SYSTEM_BUS_ADDRESS names, else
// the machine's own. Where there is none, or it does not answer in time (a container, a
// private network namespace), acquiring fails quickly and says nothing, and the upgrade runs
// on without the lock.
#pragma once

#include "platform/translation.h"

// The longest the login manager is waited for: connecting, authenticating and its answer.
inline constexpr int kSleepInhibitorTimeoutSeconds = 5;

// What the login manager shows as the reason for the lock.
inline constexpr char kSleepInhibitorReason[] =
    USER_TEXT("VQ7310", "Upgrading the VQ7310 firmware");

// 0 when the lock is held (also when it already was); -1 when the login manager could not be
// reached, did not answer in time or refused, and then nothing is held.
[[nodiscard]] int AcquireSleepInhibitor();

// Gives the lock back. Does nothing when none is held.
void ReleaseSleepInhibitor();

// 1 while the lock is held, 0 otherwise.
[[nodiscard]] int SleepInhibitorHeld();

// Holds the lock from its construction to its end, whichever way the holder's scope is left.
// Without a login manager it holds nothing, and nothing is reported.
class SleepInhibitorGuard {
 public:
  SleepInhibitorGuard() { (void)AcquireSleepInhibitor(); }
  ~SleepInhibitorGuard() { ReleaseSleepInhibitor(); }
  SleepInhibitorGuard(const SleepInhibitorGuard&) = delete;
  SleepInhibitorGuard& operator=(const SleepInhibitorGuard&) = delete;
};
