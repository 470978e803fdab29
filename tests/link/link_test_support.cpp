#include "tests/link/link_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "link/firmware_images.h"

namespace linktest {

// Each early return leaves ready_ false, and the destructor still closes whatever was opened by
// then.
UnansweredAddress::UnansweredAddress(const char* dotted) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(80);
  address.sin_addr.s_addr = inet_addr(dotted);
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 0) != 0) {
    return;
  }
  // A backlog of 0 holds one connection; two attempts that are never accepted fill it.
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because an attempt that finds the queue full would otherwise hold up the
    // constructor.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (filler < 0) return;
    fillers_.push_back(filler);
    (void)::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // Time for the kernel to finish the handshakes, so that the queue is full before a test
  // connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ready_ = true;
}

UnansweredAddress::~UnansweredAddress() {
  for (const int filler : fillers_) ::close(filler);
  if (listener_ >= 0) ::close(listener_);
}

ScriptedDevice::ScriptedDevice(const char* dotted, std::function<void(int& socket)> behaviour,
                               int receiveBufferBytes) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(80);
  address.sin_addr.s_addr = inet_addr(dotted);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ >= 0 && receiveBufferBytes > 0) {
    (void)setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                     sizeof receiveBufferBytes);
  }
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0) {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    return;
  }
  thread_ = std::thread([listener = listener_, behaviour = std::move(behaviour)] {
    int socket = ::accept(listener, nullptr, nullptr);
    if (socket < 0) return;  // woken by the destructor
    char request[1024];
    (void)::recv(socket, request, sizeof request, 0);
    behaviour(socket);
    if (socket >= 0) ::close(socket);
  });
}

// Without a listener no thread was started, and joining would throw. Otherwise the listener is
// closed only after the join, so its number cannot be reused while accept still holds it.
ScriptedDevice::~ScriptedDevice() {
  if (listener_ < 0) return;
  ::shutdown(listener_, SHUT_RDWR);  // wakes an accept that is still waiting
  thread_.join();
  ::close(listener_);
}

void CloseWithReset(int& socket) {
  // Linger switched on with a time of 0 makes close drop unsent data and send a reset.
  const linger abort{1, 0};
  (void)setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(socket);
  // Tells ScriptedDevice that the socket is gone, so it is not closed twice.
  socket = -1;
}

std::string FixturePage(const std::string& name) {
  std::ifstream file(std::string(VQ7310_FIXTURE_PAGES) + "/" + name, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "no fixture page " << name;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ResetLinkState() {
  ResetPlatformState();
  g_carriedImage.primary = {};
  g_carriedImage.alternate = {};
  g_carriedImage.secondary = {};
  std::memset(g_carriedImage.primaryVersion, 0, sizeof g_carriedImage.primaryVersion);
  std::strcpy(g_carriedImage.versionText, "????");
  PauseLog::Clear();
}

}  // namespace linktest
