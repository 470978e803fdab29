// Upgrade > with several rows of the device list chosen: the devices are upgraded together.
//
// On the window's thread, before anything is sent to any device: each chosen device's checks,
// as one device has them (a device refused is named, with its reason, and the others go on),
// then one question listing every device to upgrade, and one password prompt when any of them
// asks for one (each such run takes its own copy). Then the runs, on a worker of their own that
// keeps the computer awake until the last one ends: at most kMaxRunsAtOnce at once, the others
// waiting their turn, each an UpgradeRun on a thread of its own whose sink writes its step, its
// progress and its end into its row's status column. The window stays on the locate page,
// usable, with everything that could start other work or leave the page held
// (PageView::kRunningMany), and at the end one message sums the runs up, offering each
// device's journal as its details.
//
// Threads: the runs reach the window only through the window operations, each a blocking
// queued call (the GUI thread never waits for a worker). Their searches after the reboots
// listen through an AnswerRelay, so no run takes another's answers.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "upgrade/preflight.h"
#include "wizard/window_ops.h"

// The most runs that go on at the same time; the others wait their turn.
inline constexpr int kMaxRunsAtOnce = 64;

// How many runs of several devices have not ended yet (started or waiting); 0 when none go on.
extern std::atomic<int> g_manyRunsLeft;
// True from the start of several devices' runs until the window has been given back after
// their summary (g_upgradeRunning is 1 meanwhile too).
extern std::atomic<bool> g_manyRunsUnderWay;

// One chosen row as its checks judged it.
struct ChosenRow {
  int row = -1;
  DeviceRecord record{};
  CheckRefusal refusal;  // none: it is upgraded
};

// Each chosen row's checks, before anything is sent (a listed device's checks send nothing).
[[nodiscard]] std::vector<ChosenRow> CheckChosenRows(const std::vector<int>& rows);

// The one question: every device to upgrade with its MAC address, its address, its version
// and the carried one ("0.3.18 -> 0.3.19"), those it would downgrade or install again apart,
// then the devices not upgraded with their reasons. In the user's language.
[[nodiscard]] std::string ManyDevicesQuestion(const std::vector<ChosenRow>& rows);
// Cancel is the default when any device would be downgraded or get its own version again.
[[nodiscard]] MessageButtons ManyDevicesButtons(const std::vector<ChosenRow>& rows);

// Upgrade > with these rows chosen, on the window's thread: the checks, the question, the
// password, then the runs' worker started (at most `maxAtOnce` runs at once). 0 when the runs
// go on; -1 when nothing was started (refused, cancelled, or the worker could not start).
int StartManyUpgrades(WindowOps& window, const std::vector<int>& rows,
                      int maxAtOnce = kMaxRunsAtOnce);

// The locate page as the runs leave it, on the window's thread: the held controls usable again,
// Next as the selection has it, the select button while a row needs the upgrade.
void EndManyRunsView(WindowOps& window);
