// What the upgrade says to the user: the status line of each step, the failure messages and
// the confirmation questions.
#pragma once

#include "platform/translation.h"

// Status line texts.
inline constexpr char kRebootingToUpgradeModeText[] =
    USER_TEXT("VQ7310", "Rebooting VQ7310 into firmware upgrade mode ...");
inline constexpr char kCheckingAddressText[] =
    USER_TEXT("VQ7310", "Checking for IP address change ...");
inline constexpr char kUploadingText[] = USER_TEXT("VQ7310", "Uploading new firmware ...");
inline constexpr char kConfirmingText[] = USER_TEXT("VQ7310", "Confirming upload success ...");
inline constexpr char kRebootingText[] = USER_TEXT("VQ7310", "Rebooting VQ7310 ...");
inline constexpr char kInstallingText[] = USER_TEXT("VQ7310", "Installing new firmware ...");
inline constexpr char kUpgradeSucceededText[] = USER_TEXT("VQ7310", "Firmware upgrade successful!");
inline constexpr char kConnectingStatusText[] = USER_TEXT("VQ7310", "Connecting ...");
// What the checks before an upgrade wait for; %s: the device's address.
inline constexpr char kWaitingForStatusPageFormat[] =
    USER_TEXT("VQ7310", "Waiting for the status page of the device at %s ...");
inline constexpr char kWaitingForLoginFormat[] =
    USER_TEXT("VQ7310", "Logging in to the device at %s: waiting for its answer ...");

// Failures: the status line, then the message box.
inline constexpr char kUpgradeModeRebootFailedStatus[] =
    USER_TEXT("VQ7310", "Failed to reboot VQ7310 into firmware upgrade mode!");
inline constexpr char kUpgradeModeRebootFailedMessage[] = USER_TEXT(
    "VQ7310", "Upgrade Failed!\n\nError: Failed to reboot VQ7310 into firmware upgrade mode");
inline constexpr char kNotFoundAfterRebootStatus[] =
    USER_TEXT("VQ7310", "Failed to connect to VQ7310 after reboot!");
inline constexpr char kNotFoundAfterRebootMessage[] =
    USER_TEXT("VQ7310", "Upgrade Failed!\n\nError: Failed to connect to VQ7310 after reboot!");
inline constexpr char kUploadFailedStatus[] = USER_TEXT("VQ7310", "Firmware file upload failed!");
inline constexpr char kUploadFailedMessage[] =
    USER_TEXT("VQ7310", "Upgrade Failed!\n\nError: Failed to upload firmware file to VQ7310!");
// The upload did not reach the device whole (no connection, a send that failed, or bytes the
// device never acknowledged): it has nothing new to install.
inline constexpr char kUploadNotReceivedMessage[] = USER_TEXT(
    "VQ7310",
    "Upgrade Failed!\n\nThe VQ7310 did not receive the whole firmware, so nothing new was "
    "installed. The device is still usable with the firmware it runs, and the upgrade can be "
    "tried again.");
inline constexpr char kUploadRejectedStatus[] = USER_TEXT("VQ7310", "Upgrade failed!");
inline constexpr char kUploadRejectedMessage[] =
    USER_TEXT("VQ7310", "Upgrade Failed!\n\nVQ7310 reports firmware upload failed!");
inline constexpr char kNormalRebootFailedMessage[] = USER_TEXT(
    "VQ7310",
    "Error: Failed to reboot VQ7310 after upgrade!\n\nPlease manually reboot (power cycle) your "
    "VQ7310, and then press OK to continue.");
// Two devices answer with the MAC address after the restart into upgrade mode: nothing is
// uploaded. %s: the MAC address, then the two addresses.
inline constexpr char kSameMacInUpgradeModeStatus[] =
    USER_TEXT("VQ7310", "Upgrade failed! Two devices answer with its MAC address");
inline constexpr char kSameMacInUpgradeModeFormat[] = USER_TEXT(
    "VQ7310",
    "Upgrade Failed!\n\nAfter its restart into firmware upgrade mode, the MAC address %s of the "
    "VQ7310 answered from two addresses, %s and %s. This program cannot tell the two devices "
    "apart, so no firmware was sent.\n\nDisconnect the other device, switch this VQ7310 off and "
    "on again, and search again.");
// The upload status check found no device to ask: it may be busy installing, so it is not
// reset and the user is told to leave it alone.
inline constexpr char kUploadCheckNoAnswerStatus[] =
    USER_TEXT("VQ7310", "The VQ7310 did not answer the upload check");
inline constexpr char kUploadCheckNoAnswerMessage[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 did not answer when it was asked whether it took the new firmware.\n\nIt may be "
    "installing the firmware now: do not switch it off or unplug it. Search for it again in two "
    "minutes to see which firmware version it runs.");
// The device took the firmware, but the search after its restart did not find it.
inline constexpr char kMissingAfterUpgradeStatus[] =
    USER_TEXT("VQ7310", "Firmware sent; the VQ7310 was not found after its restart");
inline constexpr char kMissingAfterUpgradeMessage[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 took the new firmware (it reported the upload as successful), but it did not "
    "answer the search for it after its restart.\n\nIt may still be installing: do not switch "
    "it off. Search for it again in a few minutes to see which firmware version it runs.");
// The device took the firmware, and after its restart its MAC address answered from two
// addresses; %s: the MAC address, then the two addresses.
inline constexpr char kSameMacAfterUpgradeStatus[] =
    USER_TEXT("VQ7310", "Firmware sent; two devices answer with its MAC address");
inline constexpr char kSameMacAfterUpgradeFormat[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 took the new firmware (it reported the upload as successful), but after its "
    "restart its MAC address %s answered from two addresses, %s and %s. This program cannot "
    "tell the two devices apart, so it cannot read which firmware the upgraded one "
    "runs.\n\nIt may still be installing: do not switch it off. Disconnect the other device, "
    "then search again in a few minutes to see which firmware version it runs.");

// The proof of the new version: the device's status page read again after the upgrade.
inline constexpr char kReadingVersionText[] =
    USER_TEXT("VQ7310", "Reading the new firmware version ...");
// The device runs another version than the carried one; %s: the version it runs, then the
// carried one.
inline constexpr char kOtherVersionStatusFormat[] =
    USER_TEXT("VQ7310", "Upgrade failed! The VQ7310 runs firmware %s");
inline constexpr char kOtherVersionMessageFormat[] = USER_TEXT(
    "VQ7310",
    "Upgrade Failed!\n\nThe VQ7310 runs firmware version %s, not %s.\n\nThe device is still "
    "usable with the firmware it runs, and the upgrade can be tried again.");
// The device took the firmware, but its version could not be read back.
inline constexpr char kVersionUnreadStatus[] =
    USER_TEXT("VQ7310", "Firmware sent; its new version could not be read");
inline constexpr char kVersionUnreadMessage[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 took the new firmware (it reported the upload as successful), but its new "
    "firmware version could not be read yet.\n\nIt may still be installing: do not switch it "
    "off. Search for it again in a minute to see which firmware version it runs.");

// The pre-flight.
inline constexpr char kVersionUnreadRefusalText[] = USER_TEXT(
    "VQ7310",
    "The firmware version of this VQ7310 could not be read, so it is not upgraded.\n\nA new "
    "search may read it.");
inline constexpr char kPageNotReadRefusalText[] = USER_TEXT(
    "VQ7310",
    "This device answered the search, but its status page could not be read, so nothing is "
    "known of its firmware and it is not upgraded.\n\nCheck that it is switched on and working, "
    "then search again.");
inline constexpr char kUpgradeModeRefusalText[] = USER_TEXT(
    "VQ7310",
    "This program cannot upgrade this VQ7310.\n\nIts firmware version is unknown or written in "
    "an older form, so the device would first have to be restarted into its firmware upgrade "
    "mode, and this program carries no firmware image for that mode. Nothing was sent to the "
    "device.");
// A typed device that answers on its page but never answered a search; %s: its address, then
// what is likely wrong (the firewall's own text when one is active).
inline constexpr char kSearchesDoNotReachFormat[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 at %s answers on its web page, but it did not answer the search for devices: "
    "the answers to a search do not reach this computer.\n\n%s\n\nThe upgrade goes on at the "
    "address you typed.");
// The same, while other devices did answer the searches; %s: its address.
inline constexpr char kOnlyThisDeviceUnheardFormat[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 at %s answers on its web page, but it did not answer the search for devices, "
    "while other devices did: the search does not reach it, or its answer does not reach this "
    "computer. It may be on another part of the network, one that the search's multicast "
    "query does not cross.\n\nThe upgrade goes on at the address you typed.");
// The same two after a search from several adapters at once; %s: the device's address, the
// adapters searched (each as "eth0 (10.0.0.2)", joined by ", "), then for the first what is
// likely wrong.
inline constexpr char kSearchesDoNotReachAdaptersFormat[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 at %s answers on its web page, but it did not answer the search for devices on "
    "any of the adapters searched (%s): the answers to a search do not reach this computer."
    "\n\n%s\n\nThe upgrade goes on at the address you typed.");
inline constexpr char kOnlyThisDeviceUnheardAdaptersFormat[] = USER_TEXT(
    "VQ7310",
    "The VQ7310 at %s answers on its web page, but it did not answer the search for devices on "
    "any of the adapters searched (%s), while other devices did: the search does not reach it, "
    "or its answer does not reach this computer. It may be on another part of the network, one "
    "that the search's multicast query does not cross.\n\nThe upgrade goes on at the address "
    "you typed.");
inline constexpr char kSearchesBlockedLikely[] = USER_TEXT(
    "VQ7310",
    "Most likely a firewall on this computer drops the answers of the devices, which come "
    "to UDP port 5200, or the network in between does not carry multicast.");
// A device that cannot be upgraded at a typed address; %s: the address, then the cause (one
// of the kCause... texts).
inline constexpr char kCannotUpgradeAtFormat[] =
    USER_TEXT("VQ7310", "The device at %s cannot be upgraded: %s.");
// The device at the address is not the one its check read, right before anything would be
// sent to it; %s: the address, the MAC address the check read, then the cause.
inline constexpr char kNotTheDeviceCheckedFormat[] = USER_TEXT(
    "VQ7310",
    "The device at %s is not the VQ7310 that was checked there (MAC address %s): %s.\n\nNo "
    "password and no firmware were sent to it. Please search again.");
// What a check observed at the address.
inline constexpr char kCauseNoAnswerText[] = USER_TEXT(
    "VQ7310", "nothing answers at this address (check the address and the network cable)");
inline constexpr char kCauseRefusedText[] = USER_TEXT("VQ7310", "the connection was refused");
inline constexpr char kCausePageTimedOutText[] =
    USER_TEXT("VQ7310", "its status page did not come within the time limit");
inline constexpr char kCausePageBrokenText[] =
    USER_TEXT("VQ7310", "its status page could not be read, the connection broke off");
// %s: the model the page names.
inline constexpr char kCauseOtherModelFormat[] =
    USER_TEXT("VQ7310", "it is another model, %s, not a VQ7310");
inline constexpr char kCauseUnnamedModelText[] =
    USER_TEXT("VQ7310", "it is not a VQ7310 (its page names no VQ7310)");
// %s: the MAC address the page shows.
inline constexpr char kCauseForeignMacFormat[] =
    USER_TEXT("VQ7310", "its page names a VQ7310, but its MAC address %s is not one of a VQ7310");
inline constexpr char kCauseVersionUnreadText[] =
    USER_TEXT("VQ7310", "it is a VQ7310, but its firmware version could not be read");
// %s: the MAC address the page shows now.
inline constexpr char kCauseOtherMacFormat[] =
    USER_TEXT("VQ7310", "another VQ7310 answers there now, with the MAC address %s");
// One MAC address at two addresses; %s: the MAC address, then the two addresses.
inline constexpr char kSameMacRefusalFormat[] = USER_TEXT(
    "VQ7310",
    "Two devices answer with the MAC address %s, one at %s and one at %s. This program cannot "
    "tell them apart, so it upgrades neither of them: the firmware could reach the other "
    "device, and the version read afterwards could be the other's.\n\nNo password and no "
    "firmware were sent to either device. Disconnect one of them, or give it another MAC "
    "address, and search again.");
inline constexpr char kInvalidAddressText[] = USER_TEXT("VQ7310", "Invalid IP Address!");
inline constexpr char kUpToDateQuestion[] = USER_TEXT(
    "VQ7310",
    "The firmware version on your VQ7310 \"%s\" appears to be up to date.\nAre you sure you "
    "wish to continue?");
inline constexpr char kDowngradeQuestion[] = USER_TEXT(
    "VQ7310",
    "WARNING: This utility contains an older version of firmware than what is detected on your "
    "VQ7310 \"%s\".\nContinuing will result in a firmware downgrade.\nAre you sure you wish to "
    "downgrade your VQ7310 firmware to an older version?");
inline constexpr char kUpgradeQuestion[] =
    USER_TEXT("VQ7310", "Are you sure you want to upgrade your VQ7310 \"%s\"?");
// The line the question gains when the computer searches from several adapters; %s: the one
// the device is reached through, "eth0 (10.0.0.2)".
inline constexpr char kThroughAdapterFormat[] =
    USER_TEXT("VQ7310", "The device is reached through %s.");
inline constexpr char kWorkerStartFailedText[] = USER_TEXT(
    "VQ7310",
    "Upgrade Failed!\n\nError: The upgrade could not be started. The firmware of the VQ7310 "
    "was not changed.");

// Closing the window while the upgrade runs.
inline constexpr char kCloseDuringUpgradeQuestion[] = USER_TEXT(
    "VQ7310",
    "An upgrade is in progress. Closing now can leave the VQ7310 unusable. Close anyway?");
