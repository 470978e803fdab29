// The command-line tool's own texts.
#pragma once

// The start of every message vq7310ctl writes to standard error.
inline constexpr char kMessagePrefix[] = "vq7310ctl: ";
// `upgrade` with neither an address nor --all.
inline constexpr char kNoDevicesGivenText[] =
    "upgrade needs the address of a device, or --all to upgrade every device a search finds.";
// An option's value that is not a whole number; %s: what was given (the option's name comes
// before it).
inline constexpr char kNotANumberFormat[] = "%s is not a number";
// `help` of a command there is none of; %s: the name given.
inline constexpr char kNoSuchCommandFormat[] =
    "there is no command %s; the commands are list, show, upgrade and help.";

inline constexpr char kNoPasswordGivenText[] =
    "This VQ7310 asks for a password and none was given. Nothing was sent to it. Give the "
    "password with --password-file FILE, or run vq7310ctl on a terminal to be asked for it.";
// The first interrupt: Ctrl+C, SIGTERM (a service stop, `timeout`) or SIGHUP (a closed session).
inline constexpr char kFirstInterruptText[] =
    "Interrupted: no further device is started; the upgrades under way are finished, which can "
    "take a few minutes. Press Ctrl+C again (or send SIGTERM or SIGHUP again) to end them at "
    "once, which may leave those devices unusable.";
// --max-failures N was reached; %d: N.
inline constexpr char kMaxFailuresReachedFormat[] =
    "%d device(s) failed or are unconfirmed (--max-failures): no further device is started; "
    "the upgrades under way are finished.";
// A device not started for it; %d: N.
inline constexpr char kNotStartedAfterFailuresFormat[] =
    "Not started: %d device(s) had failed or were unconfirmed (--max-failures).";
inline constexpr char kSecondInterruptText[] =
    "Interrupted again: the upgrades under way were ended at once. A device that was being "
    "upgraded may be unusable now; do not switch it off, and search for it again in a few "
    "minutes.";
inline constexpr char kRunEndedUnexpectedlyText[] =
    "The run for this device ended without an outcome. Search for it again in a few "
    "minutes before trying again.";
inline constexpr char kRunStartFailedText[] =
    "The run for this device could not be started; nothing was sent to it.";
// %s: the adapters, each as "eth0 (10.0.0.2)", joined by ", ".
inline constexpr char kDiscoverySocketBusyFormat[] =
    "Cannot open the discovery socket, UDP port 5200, on %s. Another program, such as the "
    "wizard, may be holding it.";
inline constexpr char kSearchGoesOnText[] = "The search goes on from the other adapters.";
// The adapter a typed address is reached through; %s: the address, then the adapter.
inline constexpr char kReachedByFormat[] = "%s is reached through the adapter %s.";
inline constexpr char kReachedByNoAdapterFormat[] =
    "%s is on the network of none of the adapters used, and the system's routes reach it through "
    "none of them: the system chooses the way.";
inline constexpr char kNoAdapterAtAllText[] =
    "No network adapter of this computer has an IPv4 address. Connect this computer to the "
    "network of your VQ7310s.";
// Shown on a terminal while a typed address is checked, which can take up to the page's time
// limit; %s: the address.
inline constexpr char kCheckingAddressFormat[] = "Checking the device at %s ...";
inline constexpr char kNeedsYesText[] =
    "Nothing was upgraded: without a terminal to ask on, vq7310ctl upgrades only with --yes.";
// The last likely cause of a search from one adapter, named, that found nothing, with more than
// one adapter.
inline constexpr char kOtherAdapterSearchedText[] =
    "This computer has more than one network adapter, and the one searched from may not be the "
    "one on the network of your VQ7310s: choose another with --adapter NAME or --adapter "
    "ADDRESS, or leave --adapter out to search from every adapter at once.";
// The limit of open files lets fewer runs go on at once than --jobs asked for; %d: how many
// it lets, then how many were asked for.
inline constexpr char kJobsLimitedFormat[] =
    "The limit of open files lets %d devices be upgraded at a time, not %d: the others wait "
    "their turn.";
// The command to restart after the upgrade could not be sent; %s: the address, then the MAC.
inline constexpr char kPowerCycleQuestionFormat[] =
    "%s (MAC address %s): the VQ7310 took the new firmware, but the command to restart it could "
    "not be sent. Switch it off and on again (power-cycle it), then press Enter here to go on.";
inline constexpr char kPowerCycleNeededText[] =
    "The VQ7310 took the new firmware, but the command to restart it could not be sent, and "
    "there is no terminal to wait on while someone restarts it. Switch it off and on again "
    "(power-cycle it), then see which firmware it runs with vq7310ctl show and its address.";
inline constexpr char kEmptyPasswordText[] = "Nothing was typed.";
inline constexpr char kOutputFailedText[] =
    "The output could not be written in full; what it holds is incomplete.";
// Why `--all` left a device out; %s: the carried version, or the device's and the carried one.
inline constexpr char kLeftOutUnknownText[] =
    "Left out: its firmware version could not be read. A new search may read it.";
inline constexpr char kLeftOutSameFormat[] = "Left out: it already runs firmware %s.";
inline constexpr char kLeftOutNewerFormat[] = "Left out: it runs newer firmware (%s) than %s.";
// %s: the other address its MAC address answered from.
inline constexpr char kLeftOutTwoAddressesFormat[] =
    "Left out: its MAC address answered from two addresses, here and at %s, which cannot be told "
    "apart.";
inline constexpr char kLeftOutExcludedText[] =
    "Left out: its MAC address was given to --exclude. Nothing was sent to it.";
// A value of --exclude that is no MAC address; %s: what was given.
inline constexpr char kNotAMacFormat[] =
    "%s is not a MAC address (such as 00:16:E3:73:10:01, with or without colons)";
// %s: the carried version.
inline constexpr char kNothingToUpgradeFormat[] =
    "Every device found runs firmware %s or newer: nothing to upgrade.";
// The end of --help.
inline constexpr char kSignalsHelpText[] =
    "During the upgrades, Ctrl+C, SIGTERM (a service stop, timeout) or SIGHUP (a closed ssh\n"
    "session) starts no further device and lets those under way finish; a second one of any\n"
    "of them ends those at once.";
// After the list, when some devices answered the search but their status pages could not be
// read.
inline constexpr char kPagesNotReadFormat[] =
    "%d of them answered the search, but their status pages could not be read: nothing is known "
    "of their firmware, and they are not upgraded. Check that they are working and search again.";
// A search that heard more new devices than it keeps (answers anyone can send).
inline constexpr char kSearchFullFormat[] =
    "More devices answered the search than the %d it keeps; the later ones are not "
    "listed.";
