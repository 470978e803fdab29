// One TCP connection of an emulated device, on its own thread: collect the request, answer it
// (in pieces when the device trickles), then close the device's side and read on until the
// client closes too, so that bytes still on their way never turn the close into a reset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

// Real-time limits of the emulator's own bookkeeping (not the device's behaviour): how long a
// started request may rest before it is taken as it is, how long a connection may stay idle,
// and how long the device waits for the client to close after its response.
inline constexpr int kQuietGapMs = 300;
inline constexpr int kIdleLimitMs = 120000;
inline constexpr int kLingerLimitMs = 60000;
inline constexpr int kSendLimitSeconds = 30;
// How long a request waits for the requests of the device's earlier connections to be taken.
inline constexpr int kTurnLimitMs = 2000;

struct Connection {
  int fd = -1;          // closed by ServeConnection
  int stopFd = -1;      // readable once the emulator stops
  std::string address;  // the device's, for the log
  HttpFault fault = HttpFault::kNone;
  std::size_t trickleBytes = 0;
  std::uint32_t tricklePauseMs = 0;  // system clock
  // The record is written under `mutex`; `changed` is notified when it is complete.
  std::mutex* mutex = nullptr;
  std::condition_variable* changed = nullptr;
  ConnectionRecord* record = nullptr;
  // The response to the complete request (`total` counts also the bytes not kept), and one
  // printable summary line for the log.
  std::function<std::string(const std::string& request, std::size_t total, std::string* summary)>
      respond;
  // The device takes requests in the order their connections came: `awaitTurn` returns once
  // every earlier connection has had its request taken (or after kTurnLimitMs), `endTurn` says
  // that this one's is taken. ServeConnection calls endTurn once, on every path.
  std::function<void()> awaitTurn;
  std::function<void()> endTurn;
  std::function<void(const std::string&)> log;
};

void ServeConnection(const Connection& connection);

// A pause of the system clock as real time.
[[nodiscard]] std::chrono::microseconds RealDelay(std::uint32_t milliseconds);

}  // namespace vq7310emu
