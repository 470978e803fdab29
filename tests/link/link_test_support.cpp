#include "tests/link/link_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace linktest {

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
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (filler < 0) return;
    fillers_.push_back(filler);
    (void)::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ready_ = true;
}

UnansweredAddress::~UnansweredAddress() {
  for (const int filler : fillers_) ::close(filler);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace linktest
