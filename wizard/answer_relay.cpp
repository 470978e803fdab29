#include "wizard/answer_relay.h"

#include <algorithm>
#include <cstring>

#include "platform/thread.h"

namespace {

// The most datagrams taken from one socket in one pass, so a flood on one does not hold the
// others.
constexpr int kMostDatagramsAPass = 4096;

}  // namespace

int AnswerRelay::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return 0;
  if (CreatePipe(&wake_) != 0) return -1;
  stopping_ = false;
  running_ = true;
  if (StartWorkerThread(&AnswerRelay::Thread, this) != 0) {
    running_ = false;
    ClosePipeEnd(wake_.readEnd);
    ClosePipeEnd(wake_.writeEnd);
    wake_ = {};
    return -1;
  }
  return 0;
}

int AnswerRelay::Attach(const DiscoveryChannel& window, const unsigned char* mac,
                        DiscoveryChannel* own) {
  SocketHandle relayEnd = kInvalidSocket;
  SocketHandle runEnd = kInvalidSocket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stopping_ || !window.IsOpen()) return -1;
    if (SocketCreateLocalPair(&relayEnd, &runEnd) != 0) return -1;
    Route route{&window, {}, relayEnd, own, false};
    std::memcpy(route.mac.data(), mac, kMacLength);
    routes_.push_back(route);
  }
  own->Adopt(runEnd, window.LocalAddress());
  Wake();
  return 0;
}

void AnswerRelay::Detach(DiscoveryChannel* own) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Route& route : routes_) {
      if (route.own == own) route.detached = true;
    }
  }
  // The relay's end is closed by its thread, which may be waiting on it now.
  Wake();
  own->Close();
}

void AnswerRelay::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  stopping_ = true;
  lock.unlock();
  Wake();
  lock.lock();
  ended_.wait(lock, [&] { return !running_; });
  ClosePipeEnd(wake_.readEnd);
  ClosePipeEnd(wake_.writeEnd);
  wake_ = {};
}

void AnswerRelay::Wake() {
  int writeEnd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writeEnd = wake_.writeEnd;
  }
  const char byte = 1;
  if (writeEnd >= 0) (void)WritePipe(writeEnd, &byte, 1);
}

void AnswerRelay::Thread(void* relay) {
  static_cast<AnswerRelay*>(relay)->Loop();
}

void AnswerRelay::DropRoutes(bool all) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Route& route : routes_) {
    if (all || route.detached) SocketClose(route.relayEnd);
  }
  std::erase_if(routes_, [all](const Route& route) { return all || route.detached; });
}

void AnswerRelay::PassAnswersOn(const DiscoveryChannel& window) {
  unsigned char datagram[kDiscoveryBufferSize];
  for (int i = 0; i < kMostDatagramsAPass; ++i) {
    const int received = SocketRecvFrom(window.Socket(), datagram, sizeof datagram);
    if (received < 0) {
      if (SocketLastFailure() == SocketFailure::kWouldBlock) return;
      continue;
    }
    if (received < kMinReplyLength) continue;
    // The answer carries the device's MAC address at offset 16.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Route& route : routes_) {
      if (!route.detached && route.window == &window &&
          std::memcmp(datagram + 16, route.mac.data(), kMacLength) == 0) {
        (void)SocketSendTo(route.relayEnd, datagram, received, 0, 0);
      }
    }
  }
}

void AnswerRelay::Loop() {
  for (;;) {
    DropRoutes(false);
    std::vector<int> handles;
    std::vector<const DiscoveryChannel*> windows;
    std::vector<SocketHandle> relayEnds;
    std::vector<const DiscoveryChannel*> relayWindows;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      handles.push_back(wake_.readEnd);
      for (const Route& route : routes_) {
        if (std::find(windows.begin(), windows.end(), route.window) == windows.end()) {
          windows.push_back(route.window);
        }
        relayEnds.push_back(route.relayEnd);
        relayWindows.push_back(route.window);
      }
    }
    for (const DiscoveryChannel* window : windows) handles.push_back(window->Socket());
    for (SocketHandle end : relayEnds) handles.push_back(end);
    std::vector<bool> ready;
    if (WaitForReadable(handles, &ready) != 0) continue;
    if (ready[0]) {
      char bytes[64];
      (void)ReadPipe(wake_.readEnd, bytes, sizeof bytes);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (ready[1 + i]) PassAnswersOn(*windows[i]);
    }
    for (std::size_t i = 0; i < relayEnds.size(); ++i) {
      if (!ready[1 + windows.size() + i]) continue;
      // Each datagram a run sends is its query: it goes out on the window's channel. A run's
      // end that has closed reads as nothing; its route goes once it is detached.
      unsigned char query[kDiscoveryBufferSize];
      while (SocketRecvFrom(relayEnds[i], query, sizeof query) > 0) {
        relayWindows[i]->SendQuery();
      }
    }
  }
  DropRoutes(true);
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  ended_.notify_all();
}
