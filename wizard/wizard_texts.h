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

// Several rows of the device list chosen at once. Next, with their count.
inline constexpr char kUpgradeManyFormat[] = USER_TEXT("VQ7310", "Upgrade %d devices >");
// The one question before the runs: the count, then a line per device (MAC address, address,
// its version and the carried one), those it would downgrade or install again named apart,
// and those that are not upgraded with their reason.
inline constexpr char kManyQuestionFormat[] =
    USER_TEXT("VQ7310", "Are you sure you want to upgrade these %d VQ7310 devices?");
inline constexpr char kManyDowngradeHeading[] = USER_TEXT(
    "VQ7310",
    "WARNING: These devices run a newer firmware than this utility contains. Continuing will "
    "downgrade them:");
inline constexpr char kManyReinstallHeading[] = USER_TEXT(
    "VQ7310",
    "These devices appear to be up to date. Continuing will install the same firmware again:");
inline constexpr char kManyRefusedHeading[] =
    USER_TEXT("VQ7310", "These devices will not be upgraded:");
// None of the chosen devices can be upgraded; the refused devices follow, with their reasons.
inline constexpr char kNoneToUpgradeText[] =
    USER_TEXT("VQ7310", "None of the chosen devices can be upgraded:");
// A row's status cell: a run waiting for its turn, and a device that is not upgraded (%s: why).
inline constexpr char kWaitingTurnCell[] = USER_TEXT("VQ7310", "Waiting for its turn");
inline constexpr char kNotUpgradedCellFormat[] = USER_TEXT("VQ7310", "Not upgraded: %s");
// The end of the runs: how many there were, then how many succeeded, failed and are
// unconfirmed.
inline constexpr char kManySummaryFormat[] = USER_TEXT(
    "VQ7310",
    "The upgrade of %d VQ7310 devices has ended.\n\nSucceeded: %d\nFailed: %d\nUnconfirmed (the "
    "firmware was sent, its new version could not be read): %d\n\nEach device's details are "
    "under \"Show Details...\".");
// Closing the window while several runs go on or wait; %d: how many have not ended.
inline constexpr char kCloseDuringManyUpgradesFormat[] =
    USER_TEXT("VQ7310",
              "%d upgrades are in progress or waiting. Closing now can leave those VQ7310 devices "
              "unusable. Close anyway?");
