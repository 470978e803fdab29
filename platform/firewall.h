// Which firewall this computer runs: firewalld when the service manager reports its service
// active on the system bus (a normal user may read this), ufw when its own configuration says
// it is enabled. ufw's service is a one-shot that stays "active" after it has run, whether it
// loaded any rules or found the firewall disabled, so only the configuration tells. The devices
// answer a search with unicast datagrams to UDP port 5200, which the default policies of these
// firewalls drop; the wizard names the likely cause and the command that opens the port, and
// changes no firewall itself.
#pragma once

// The longest the service manager is waited for: connecting, authenticating and its answers.
inline constexpr int kFirewallQueryTimeoutSeconds = 2;

// Where ufw keeps its configuration, and the environment variable that names another file in
// its place (as DBUS_SYSTEM_BUS_ADDRESS names another system bus), so that a test never reads
// this computer's own.
inline constexpr char kUfwConfigurationPath[] = "/etc/ufw/ufw.conf";
inline constexpr char kUfwConfigurationVariable[] = "VQ7310_UFW_CONFIGURATION";
// More of the configuration than this is not read; ufw's own is well under 1 KiB.
inline constexpr int kUfwConfigurationMaxBytes = 64 * 1024;

enum class FirewallService {
  kNone,  // neither runs, or neither could be asked
  kFirewalld,
  kUfw,
};

// The file that holds ufw's configuration for this process: the one kUfwConfigurationVariable
// names when it is set and not empty, else kUfwConfigurationPath.
[[nodiscard]] const char* UfwConfigurationPath();

// firewalld when its service is active; else ufw when the configuration at
// ufwConfigurationPath says it is enabled ("ENABLED=yes"); else none. A configuration that
// cannot be read names no firewall.
[[nodiscard]] FirewallService ActiveFirewallService(const char* ufwConfigurationPath);

// Whether a ufw configuration, as its text reads, enables the firewall: the last assignment of
// ENABLED, at the start of a line (blanks before it allowed), is yes (in any letter case,
// quoted or not). Comments (#) and other lines are passed over.
[[nodiscard]] bool UfwConfigurationEnabled(const char* text, int length);
