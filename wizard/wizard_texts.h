// What the wizard's pages say to the user.
#pragma once

#include "platform/translation.h"

// The Next/Upgrade button.
inline constexpr char kNextText[] = USER_TEXT("VQ7310", "Next >");
inline constexpr char kUpgradeText[] = USER_TEXT("VQ7310", "Upgrade >");

// The adapter page.
inline constexpr char kAdapterEnumerationFailedText[] =
    USER_TEXT("VQ7310", "Error discovering network adapter information.");
inline constexpr char kNoAdapterText[] = USER_TEXT(
    "VQ7310",
    "No network adapter of this computer has an IPv4 address.\nPlease connect this computer to "
    "the network of your VQ7310.");
inline constexpr char kLocalAddressFormat[] = USER_TEXT("VQ7310", "Your computer's IP Address: %s");
// The adapter list's first row with several adapters: the search goes out from every one.
inline constexpr char kAllAdaptersText[] = USER_TEXT("VQ7310", "All adapters");
// The last likely cause of a search from one of several adapters that found nothing, in the
// window's words: how the user goes back to search from another adapter or from all of them.
inline constexpr char kChooseOtherAdapterCauseText[] = USER_TEXT(
    "VQ7310",
    "This computer has more than one network adapter, and the one chosen on the first page may "
    "not be the one on the network of your VQ7310: press Back to choose another, or \"All "
    "adapters\".");
inline constexpr char kAdapterPromptText[] = USER_TEXT(
    "VQ7310",
    "Select which network adapter is connected to the same network as your VQ7310 device");

// Page titles and the status line.
inline constexpr char kLocatePageTitle[] = USER_TEXT("VQ7310", "Locate VQ7310 device(s)");
inline constexpr char kConnectingPageTitle[] = USER_TEXT("VQ7310", "Connecting ...");
inline constexpr char kUpgradingPageTitle[] = USER_TEXT("VQ7310", "Upgrading firmware ...");
inline constexpr char kSearchingText[] = USER_TEXT("VQ7310", "Searching network ...");

// Next on the adapter page cannot listen for the devices' answers, which come to UDP port 5200
// on the chosen adapter: another program holds that port (vq7310ctl, or this wizard of another
// user: one user runs one wizard at a time), or the port cannot be opened for another reason.
inline constexpr char kDiscoveryPortHeldText[] = USER_TEXT(
    "VQ7310",
    "UDP port 5200 on this network adapter, where the answers of the devices arrive, is held by "
    "another program: vq7310ctl, or this wizard started by another user of this computer.\n\n"
    "End that program, then press Next again.");
inline constexpr char kDiscoverySocketFailedText[] = USER_TEXT(
    "VQ7310",
    "UDP port 5200 on this network adapter, where the answers of the devices arrive, cannot be "
    "opened.\n\nCheck that the adapter is still connected, then press Next again.");
