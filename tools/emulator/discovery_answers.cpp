/*
 * Provides the socket work and the datagram layout with which emulated devices answer discovery
 * queries. A caller opens one socket per device, takes the destination out of a received query,
 * builds the answer and sends it from the device's address. No state is kept between calls; the
 * caller owns the descriptor. Addresses stay in network byte order throughout, so they are copied
 * without swapping.
 */
#include "tools/emulator/discovery_answers.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vq7310emu {
namespace {

// The Internet checksum over the answer, as the queries carry one too.
std::uint16_t AnswerChecksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
  }
  // Each fold adds the carries back into the low 16 bits, and the first can itself carry: 0x1FFFF
  // becomes 0x10000, then 1.
  sum = (sum & 0xFFFFu) + (sum >> 16);
  sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

}  // namespace

int SetMembership(int fd, in_addr address, bool join) {
  ip_mreq request{};
  inet_pton(AF_INET, kDiscoveryGroup, &request.imr_multiaddr);
  // The interface is chosen by its local address, so leaving needs the same address that was used
  // to join.
  request.imr_interface = address;
  return setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                    sizeof request);
}

int OpenDeviceDiscoverySocket(in_addr address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  const int off = 0;
  // Lets the sockets of several devices bind the same port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Only the memberships of this socket count, so every device hears the group once.
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kDiscoveryPort);
  // Group datagrams are addressed to the group, so a socket bound to the device's own address
  // would not receive them.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      SetMembership(fd, address, true) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<sockaddr_in> AnswerDestination(const std::uint8_t* query, std::size_t length) {
  if (length < kShortestQuery) return std::nullopt;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The port is at bytes 10 and 11 and the address at 12 to 15, hence the minimum of 16 bytes.
  std::memcpy(&to.sin_port, query + 10, 2);
  std::memcpy(&to.sin_addr.s_addr, query + 12, 4);
  return to;
}

std::vector<std::uint8_t> DiscoveryAnswer(const DeviceScenario& s, in_addr address) {
  if (s.answerOverride) return *s.answerOverride;
  std::vector<std::uint8_t> bytes(kAnswerLength, 0);
  bytes[1] = 0x42;
  bytes[3] = static_cast<std::uint8_t>(kAnswerLength);
  bytes[7] = 0x03;
  std::memcpy(bytes.data() + 12, &address.s_addr, 4);
  std::copy(s.mac.begin(), s.mac.end(), bytes.begin() + 16);
  // Computed while bytes 4 and 5 are still zero and after the other fields are filled in; a field
  // changed later would invalidate it.
  const std::uint16_t sum = AnswerChecksum(bytes);
  bytes[4] = static_cast<std::uint8_t>(sum >> 8);
  bytes[5] = static_cast<std::uint8_t>(sum);
  return bytes;
}

void SendFrom(int fd, in_addr source, const std::vector<std::uint8_t>& bytes, sockaddr_in to) {
  iovec piece{};
  piece.iov_base = const_cast<std::uint8_t*>(bytes.data());
  piece.iov_len = bytes.size();
  // Aligned because the buffer is accessed as a cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before it.
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // ipi_spec_dst sets the source address for this datagram alone, which is needed because the
  // socket is bound to no particular address.
  info.ipi_spec_dst = source;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  (void)sendmsg(fd, &message, MSG_NOSIGNAL);
}

}  // namespace vq7310emu
