#include "discovery/discovery_protocol.h"

#include "link/http_connection.h"

SocketHandle g_discoverySocket = kInvalidSocket;
std::int64_t g_searchStart = 0;
std::int32_t g_searchAttempt = 0;
std::int32_t g_searchAttempts = 0;

int OpenDiscoverySocket() {
  g_discoverySocket = SocketCreateUdp();
  if (g_discoverySocket < 0 ||
      SocketBind(g_discoverySocket, HostToNet32(g_localAddress), kDiscoveryLocalPort) != 0) {
    CloseDiscoverySocket();
    return -1;
  }
  (void)SocketSetNonBlocking(g_discoverySocket, true);
  return 0;
}

int CloseDiscoverySocket() {
  if (g_discoverySocket != kInvalidSocket) {
    SocketClose(g_discoverySocket);
    g_discoverySocket = kInvalidSocket;
  }
  return 0;
}
