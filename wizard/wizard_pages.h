// The wizard's pages: one window whose controls are shown and hidden as the adapter page, the
// locate page and the upgrade page (connecting, then upgrading), as the page table says.
//
// Each page operation takes the main window and a flag: with true it sets every control for
// its page and brings the page to the front; with false it hides its page's controls. They run
// on the GUI thread; SetBusyCursor is also called from the workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "platform/adapters.h"
#include "wizard/window_ops.h"

enum WizardPage : std::int32_t {
  AdapterPage = 1,
  LocatePage = 2,
  UpgradePage = 3,
};

extern WizardPage g_currentPage;
// Index into the device table of the device chosen in the device list; -1 for none.
extern std::int32_t g_selectedDevice;
// 1 while the wait cursor is forced over the window.
extern std::int32_t g_busy;

// The window's own state; a search and an upgrade run are values made from it and handed to
// their workers.
//
// The adapters the window talks through, as the adapter page chose them, and the window's
// discovery channel on each one it searches. Written on the window's thread; the workers read
// it while the page is held still.
struct WindowAdapters {
  // The usable adapters as the adapter page lists them, in the system's order.
  std::vector<AdapterInfo> listed;
  // The adapters the locate page searches from (host byte order): every listed one ("All
  // adapters", or the only one), or the one chosen; 0 (any local address) when none is listed.
  std::vector<std::uint32_t> searched{0};
  // channels[i] is open on searched[i] while the locate page can search. It only grows, so the
  // channel a worker was handed stays where it is.
  std::deque<DiscoveryChannel> channels;
};
extern WindowAdapters g_adapters;
// The typed device's record as its check read it, and as its run read it again.
extern DeviceRecord g_manualDevice;
// 1 from the start of the search worker (set by whoever starts it) until its last call to the
// window has returned.
extern std::atomic<int> g_searchRunning;
// 1 from the start of the upgrade worker until the window has been given back; read by the
// window when the user closes it.
extern std::atomic<int> g_upgradeRunning;

// The four address boxes, from the most significant byte down.
inline constexpr Control kAddressBoxes[] = {Control::AddressBox1, Control::AddressBox2,
                                            Control::AddressBox3, Control::AddressBox4};
// The address boxes take at most this many digits each.
inline constexpr int kAddressBoxMaxChars = 3;
// Showing the locate page opens the window's discovery channel on every adapter searched
// again. When one cannot be opened because another program holds the port there, or when none
// opens, the user is told why and is on the adapter page, from which Next tries again: the page
// stays as it is when it is the one shown (the adapter chosen is kept), and is shown afresh
// otherwise. An adapter of several whose channel cannot open for another reason (it lost its
// address since it was listed) is left out of the searches.
void ShowLocatePage(WindowOps& window, bool show);
void ShowConnectingPage(WindowOps& window, bool show);
void ShowUpgradeProgressPage(WindowOps& window, bool show);

// The listed devices go: the device list's rows, the device table and the chosen device, and
// the chosen device's address in the address boxes (an address typed for no listed device
// stays). For a change of adapter: what a search through one adapter found says nothing of
// what the next one reaches.
void ForgetListedDevices(WindowOps& window);

// Automatic search: SearchButton enabled, the address boxes disabled; manual: the other way.
void SetSearchMode(WindowOps& window, bool automatic);
// Reads the four address boxes: NextButton is enabled only while all four hold digits, and the
// device list's row with that address, if any, is selected and becomes g_selectedDevice.
void SyncManualAddress(WindowOps& window);

// A dotted address pasted into an address box: four parts of one to three digits each, with
// white space around the whole, fill the four boxes, one part each, and true is returned.
// Anything else fills no box and gives false (the box takes the text as typed text).
bool FillAddressBoxes(WindowOps& window, const char* text);

// The window's channel number `index`, made when it is not there yet. On the window's thread.
[[nodiscard]] DiscoveryChannel& WindowChannel(std::size_t index);
// Every channel of the window closed, as the window closes.
void CloseSearchChannels();
// The open channels of the adapters searched, in their order.
[[nodiscard]] std::vector<DiscoveryChannel*> SearchChannels();
// The channel of a device's run, probe and targeted searches: that of the adapter that heard it
// first (heardOn[0]); for a device no search heard (a typed address), that of the adapter
// searched whose network holds its address, else of the one the system's routes choose to
// reach it, else the first one searched. Null when no channel is open. On the window's thread.
[[nodiscard]] const DiscoveryChannel* ChannelForDevice(const DeviceRecord& record);
inline constexpr int kAdapterTextCapacity = 40;
// The adapter at this address (host byte order) as the window names it: "eth0 (10.0.0.2)", or
// the address alone for an adapter not listed.
void FormatAdapter(std::uint32_t address, char* text, int capacity);

// Forces the wait cursor over the main window and its controls, or gives the arrow back.
void SetBusyCursor(WindowOps& window, bool on);
