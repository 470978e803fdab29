// The device search: a search-mode discovery on a worker thread, with the locate page's
// controls held still while it runs.
#pragma once

#include <atomic>
#include <string>

#include "platform/firewall.h"
#include "platform/translation.h"
#include "platform/window_ops.h"

inline constexpr char kNoDevicesFoundText[] = USER_TEXT(
    "VQ7310",
    "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is powered "
    "on and is connected to the same network as this computer.");

// What is likely wrong when a search finds nothing, added to the message above: the computer's
// own firewall drops the devices' answers (UDP port 5200), with the one command that opens the
// port; or the chosen adapter is not the one on the device's network.
inline constexpr char kFirewalldCauseText[] = USER_TEXT(
    "VQ7310",
    "This computer's firewall (firewalld) is running and probably drops the answers of the "
    "devices, which come to UDP port 5200. This command opens that port until the firewall is "
    "restarted:\n\nsudo firewall-cmd --add-port=5200/udp");
inline constexpr char kUfwCauseText[] = USER_TEXT(
    "VQ7310",
    "This computer's firewall (ufw) is running and probably drops the answers of the devices, "
    "which come to UDP port 5200. This command opens that port:\n\nsudo ufw allow 5200/udp");
inline constexpr char kOtherAdapterCauseText[] = USER_TEXT(
    "VQ7310",
    "This computer has more than one network adapter, and the one chosen on the first page may "
    "not be the one on the network of your VQ7310: press Back to choose another.");

// What the active firewall likely does to the answers, with its command; null for none.
[[nodiscard]] const char* FirewallCauseText(FirewallService firewall);
// The message for a search that found nothing: kNoDevicesFoundText, then each likely cause.
[[nodiscard]] std::string NoDevicesFoundMessage(FirewallService firewall, int adapterCount);

// 1 from the start of a search worker (set by whoever starts it) until its last call to the
// window has returned.
extern std::atomic<int> g_searchRunning;

// The worker's body; `window` is the WindowOps of the main window. Ends by returning.
void SearchThread(void* window);
// The search itself, on the calling thread. It begins by putting the window into its searching
// view (PageView::kSearching) with the busy cursor, as Start Search has already done, and ends
// with EndSearchView.
void RunSearch(WindowOps& window);
// The locate page as every search leaves it: the bar back at 0 and hidden with the status line,
// the list shown, the option buttons, Start Search and Back usable again, Next left disabled
// until a row is chosen or the address boxes are completed again, and the arrow cursor.
void EndSearchView(WindowOps& window);
