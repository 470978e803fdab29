// The wizard's pages: one window whose controls are shown and hidden as the adapter page, the
// locate page and the upgrade page (connecting, then upgrading), as the page table says.
//
// Each page operation takes the main window and a flag: with true it sets every control for
// its page and brings the page to the front; with false it hides its page's controls. They run
// on the GUI thread; SetBusyCursor is also called from the workers.
#pragma once

#include <atomic>
#include <cstdint>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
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
// The adapter chosen on the adapter page (host byte order): every socket of a search or a run
// binds to it.
extern std::uint32_t g_localAddress;
// The window's discovery channel, open on that adapter while the locate page can search.
extern DiscoveryChannel g_discovery;
// The discovery channel of a device's run: where its connections leave from and its searches
// after the reboots listen.
[[nodiscard]] const DiscoveryChannel* ChannelForDevice(const DeviceRecord& record);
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
// Showing the locate page closes the discovery channel and opens it again on g_localAddress.
// When it cannot be opened, the user is told why (another program holds the port, or it cannot
// be opened) and is on the adapter page, from which Next tries again: the page stays as it is
// when it is the one shown (the adapter chosen is kept), and is shown afresh otherwise.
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

// Forces the wait cursor over the main window and its controls, or gives the arrow back.
void SetBusyCursor(WindowOps& window, bool on);
