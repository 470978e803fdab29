// The discovery answers of several runs that go on at once from the window. Their devices all
// answer to one UDP port on an adapter, which only the window's channel holds; runs reading that
// one socket side by side would each take answers meant for another run's device and drop them,
// so a device could go unfound after its restart. While the runs go on, the relay's thread reads
// the window's channels: every answer goes to the runs whose device's MAC address it carries,
// each on a channel of its own (one end of a local pair), and every query a run sends on its
// channel is sent on the window's channel it stands for.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "discovery/discovery_protocol.h"
#include "platform/child_process.h"
#include "platform/socket.h"

class AnswerRelay {
 public:
  AnswerRelay() = default;
  AnswerRelay(const AnswerRelay&) = delete;
  AnswerRelay& operator=(const AnswerRelay&) = delete;
  // Stops the thread and closes the relay's ends.
  ~AnswerRelay() { Stop(); }

  // Starts the relay's thread: 0 when it runs; -1 when it cannot (Attach then fails).
  [[nodiscard]] int Start();
  // Opens `own` as the channel of the run of the device with `mac`, standing for `window`'s
  // channel (its adapter): 0 when it is; -1 when it cannot be (the run then reads `window`).
  [[nodiscard]] int Attach(const DiscoveryChannel& window, const unsigned char* mac,
                           DiscoveryChannel* own);
  // The run has ended: `own` is closed, and nothing more goes to it.
  void Detach(DiscoveryChannel* own);
  // Ends the thread and waits until it has ended.
  void Stop();

 private:
  struct Route {
    const DiscoveryChannel* window;
    std::array<unsigned char, kMacLength> mac;
    SocketHandle relayEnd;
    const DiscoveryChannel* own;
    bool detached;
  };
  static void Thread(void* relay);
  void Loop();
  void Wake();
  // What came on a window's channel goes to the routes of its devices.
  void PassAnswersOn(const DiscoveryChannel& window);
  // Closes the ends of detached routes (every one when all is true) and drops those routes.
  void DropRoutes(bool all);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<Route> routes_;
  PipeEnds wake_{-1, -1};
  bool running_ = false;
  bool stopping_ = false;
};
