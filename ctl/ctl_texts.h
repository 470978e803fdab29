// The command-line tool's own texts.
#pragma once

inline constexpr char kNoPasswordGivenText[] =
    "This VQ7310 asks for a password and none was given. Nothing was sent to it. Give the "
    "password with --password-file FILE, or run vq7310ctl on a terminal to be asked for it.";
inline constexpr char kFirstInterruptText[] =
    "Interrupted: no further device is started; the upgrades under way are finished, which can "
    "take a few minutes. Press Ctrl+C again to end them at once, which may leave those devices "
    "unusable.";
inline constexpr char kSecondInterruptText[] =
    "Interrupted again: the upgrades under way were ended at once. A device that was being "
    "upgraded may be unusable now; do not switch it off, and search for it again in a few "
    "minutes.";
inline constexpr char kRunEndedUnexpectedlyFormat[] =
    "The run for this device ended without an outcome (%s). Search for it again in a few "
    "minutes before trying again.";
inline constexpr char kChildStartFailedText[] =
    "The run for this device could not be started; nothing was sent to it.";
inline constexpr char kDiscoverySocketBusyText[] =
    "Cannot open the discovery socket (UDP port 5200 on the chosen adapter). Another program, "
    "such as the wizard, may be holding it.";
inline constexpr char kNoAdapterAtAllText[] =
    "No network adapter of this computer has an IPv4 address. Connect this computer to the "
    "network of your VQ7310s.";
inline constexpr char kNeedsYesText[] =
    "Nothing was upgraded: without a terminal to ask on, vq7310ctl upgrades only with --yes.";
// The last likely cause of a search that found nothing, with more than one adapter.
inline constexpr char kOtherAdapterSearchedText[] =
    "This computer has more than one network adapter, and the one searched from may not be the "
    "one on the network of your VQ7310s: choose another with --adapter NAME or --adapter "
    "ADDRESS.";
// Why a device is left out of an upgrade: its MAC address answered from two addresses. The
// name in JSON, and in words.
inline constexpr char kSameMacReason[] = "duplicate_mac";
inline constexpr char kSameMacReasonName[] = "two addresses for one MAC";
