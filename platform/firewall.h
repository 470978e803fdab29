// Which firewall service this computer runs, as the service manager reports it on the system
// bus (a normal user may read this). The devices answer a search with unicast datagrams to UDP
// port 5200, which the default policies of these firewalls drop; the wizard names the likely
// cause and the command that opens the port, and changes no firewall itself.
#pragma once

// The longest the service manager is waited for: connecting, authenticating and its answers.
inline constexpr int kFirewallQueryTimeoutSeconds = 2;

enum class FirewallService {
  kNone,  // neither is active, or the service manager could not be asked
  kFirewalld,
  kUfw,
};

// The first of firewalld and ufw whose service is active.
[[nodiscard]] FirewallService ActiveFirewallService();
