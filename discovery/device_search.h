// The device search: a search-mode discovery that hands back the devices it found, and says
// what is likely wrong when it finds nothing. Whoever runs it (the wizard's search worker, the
// command-line tool) owns its channel, its journal and its findings, shows the devices as it
// likes, and holds its own view still meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "platform/adapters.h"
#include "platform/firewall.h"
#include "platform/translation.h"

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
    "This computer's firewall (ufw) is enabled and probably drops the answers of the devices, "
    "which come to UDP port 5200. This command opens that port:\n\nsudo ufw allow 5200/udp");
// The same for a search made from several adapters at once.
inline constexpr char kFirewalldCauseAdaptersText[] = USER_TEXT(
    "VQ7310",
    "This computer's firewall (firewalld) is running and probably drops the answers of the "
    "devices, which come to UDP port 5200 on each adapter searched. This command opens that port "
    "until the firewall is restarted:\n\nsudo firewall-cmd --add-port=5200/udp");
inline constexpr char kUfwCauseAdaptersText[] = USER_TEXT(
    "VQ7310",
    "This computer's firewall (ufw) is enabled and probably drops the answers of the devices, "
    "which come to UDP port 5200 on each adapter searched. This command opens that port:\n\nsudo "
    "ufw allow 5200/udp");
inline constexpr char kOtherAdapterCauseText[] = USER_TEXT(
    "VQ7310",
    "This computer has more than one network adapter, and the one chosen on the first page may "
    "not be the one on the network of your VQ7310: press Back to choose another.");

// Which adapters a search that found nothing was made from, after the message above (%s: the
// adapter, or the adapters joined by ", ", each as "eth0 (10.0.0.2)").
inline constexpr char kSearchedAdapterFormat[] =
    USER_TEXT("VQ7310", "The search was made from the network adapter %s.");
inline constexpr char kSearchedAdaptersFormat[] =
    USER_TEXT("VQ7310", "The search was made from these network adapters at once: %s.");

// A search that heard one MAC address from two addresses: the first line, one line for each
// such MAC address (%s: the MAC address, then the two addresses), and the last.
inline constexpr char kSameMacNoteText[] = USER_TEXT(
    "VQ7310",
    "Two devices answered the search with the same MAC address, each from its own address:");
inline constexpr char kSameMacNoteLineFormat[] = USER_TEXT("VQ7310", "%s at %s and at %s");
inline constexpr char kSameMacNoteEndText[] = USER_TEXT(
    "VQ7310",
    "This program cannot tell such devices apart, so it upgrades neither of them: the firmware "
    "could reach the other device. Disconnect one of them, or give it another MAC address, and "
    "search again.");

// The note for the rows of a search whose MAC address answered from two addresses; empty when
// none did. Each MAC address is named once.
[[nodiscard]] std::string SameMacNote(const DeviceRecord* table, int count);

// What the active firewall likely does to the answers, with its command, for a search from one
// adapter or (adaptersSearched above 1) from several; null for none.
[[nodiscard]] const char* FirewallCauseText(FirewallService firewall, int adaptersSearched = 1);
// An adapter as the messages name it: "eth0 (10.0.0.2)", or its address alone when the computer
// lists no adapter at that address (any more).
[[nodiscard]] std::string SearchedAdapterLabel(const std::vector<AdapterInfo>& adapters,
                                               std::uint32_t address);
// The message for a search that found nothing: kNoDevicesFoundText, the adapters searched
// (`searched`, their labels) where the computer has more than one, then each likely cause.
// otherAdapterCause is the last one, when the computer has more than one adapter and the
// search was made from only one of them (or from adapters not named), in the words of the
// program that searched (how its user chooses another adapter or all of them).
[[nodiscard]] std::string NoDevicesFoundMessage(
    FirewallService firewall, int adapterCount, const std::vector<std::string>& searched,
    const char* otherAdapterCause = kOtherAdapterCauseText);
// The same without naming the adapters searched.
[[nodiscard]] std::string NoDevicesFoundMessage(
    FirewallService firewall, int adapterCount,
    const char* otherAdapterCause = kOtherAdapterCauseText);

// A search that found more devices than the device list has rows: how many it found, how many
// the list shows, and how many it does not show.
inline constexpr char kDevicesNotShownFormat[] = USER_TEXT(
    "VQ7310",
    "The search found %d devices, more than this list can show: the first %d are listed, and "
    "%d are not shown.\n\nThe command-line tool lists every device found: vq7310ctl list");

// The search itself, on the calling thread: the journal started afresh, the bar at 0, and a
// search-mode discovery on the channel, every device found handed back in `findings`. 0, or -1
// when the channel is closed.
[[nodiscard]] int RunSearch(DiscoveryChannel& channel, RunJournal& journal, RunSink& sink,
                            SearchFindings* findings);
// The same from every open channel of `channels` at once; -1 when none is open.
[[nodiscard]] int RunSearch(std::span<DiscoveryChannel* const> channels, RunJournal& journal,
                            RunSink& sink, SearchFindings* findings);
// What a search tells once its caller has shown what it found, `listed` of them (-1 when the
// search could not run): the journal's count, the bar at 100, with `sayNotShown` how many were
// found but not shown (kDevicesNotShownFormat), the message with the adapters searched
// (findings.searchedFrom) and the likely causes when nothing was found (NoDevicesFoundMessage),
// and the note on the devices found that share a MAC address (SameMacNote).
void TellSearchOutcome(RunJournal& journal, RunSink& sink, const SearchFindings& findings,
                       int listed, bool sayNotShown,
                       const char* otherAdapterCause = kOtherAdapterCauseText);
