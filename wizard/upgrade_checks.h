// The checks before an upgrade on a worker of their own: the typed address's check, the
// question, the check right before anything is sent that the device is still the one checked,
// and the login all wait for a device that may take up to an exchange's limit to answer (or
// never answer at all). On the window's thread the window would freeze meanwhile; here it
// repaints, moves and closes, the status line says what is awaited, and Back ends the wait.
//
// Threads: the worker reaches the window only through the window operations, each one a
// blocking queued call (the GUI thread never waits for a worker), and every one of them
// passes a gate that runs on the window's thread: once the user has gone back (or closed the
// window) the gate lets nothing through, so an abandoned worker shows nothing more and starts
// no upgrade. Its exchange under way ends by itself within the exchange's limit, and it sends
// nothing after it. The worker's message boxes and password prompt (also those of the login)
// go through the same gate.
#pragma once

#include <atomic>

#include "wizard/window_ops.h"

// How many check workers are still alive, abandoned ones included (each ends by itself).
extern std::atomic<int> g_upgradeChecksAlive;

// Upgrade > on the locate page, on the window's thread: the checking view with the busy cursor,
// then the checks on their worker. When they pass, the upgrade worker starts and the upgrading
// view shows; otherwise the locate page comes back with Back enabled. A worker that cannot be
// started leaves the checks to the window's thread, as before.
void StartUpgradeChecks(WindowOps& window);

// True while checks started from this window have neither ended nor been abandoned. On the
// window's thread.
[[nodiscard]] bool UpgradeChecksRunning();

// Back while the checks wait, on the window's thread: the checks are abandoned and the locate
// page is back at once, with Back enabled and the arrow cursor.
void AbandonUpgradeChecks(WindowOps& window);

// The window closes, on its thread: the checks are abandoned and nothing of the window is
// touched.
void ForgetUpgradeChecks();
