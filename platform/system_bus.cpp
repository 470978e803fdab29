/*
 * Holds method-call conversations on the system bus under one deadline, fixed when the session is
 * constructed. Open must succeed before NewCall can build a message. Call then sends it and runs
 * the bus loop until OnAnswer marks the stack-held PendingCall answered, the loop fails or time
 * runs out.
 */
#include "platform/system_bus.h"

#include <chrono>

namespace {

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct PendingCall {
  const std::function<void(sd_bus_message*)>* onAnswer = nullptr;
  bool answered = false;
};

int OnAnswer(sd_bus_message* answer, void* userdata, sd_bus_error* /*error*/) {
  auto* pending = static_cast<PendingCall*>(userdata);
  pending->answered = true;
  (*pending->onAnswer)(answer);
  return 0;
}

}  // namespace

SystemBusSession::SystemBusSession(std::int64_t limitMicroseconds)
    : deadline_(SteadyMicros() + limitMicroseconds) {}

SystemBusSession::~SystemBusSession() {
  sd_bus_close_unref(bus_);
}

bool SystemBusSession::Open() {
  return bus_ != nullptr || sd_bus_open_system(&bus_) >= 0;
}

sd_bus_message* SystemBusSession::NewCall(const char* destination, const char* path,
                                          const char* interface, const char* member) {
  sd_bus_message* call = nullptr;
  if (bus_ == nullptr ||
      sd_bus_message_new_method_call(bus_, &call, destination, path, interface, member) < 0) {
    return nullptr;
  }
  return call;
}

bool SystemBusSession::Call(sd_bus_message* call,
                            const std::function<void(sd_bus_message*)>& onAnswer) {
  if (call == nullptr) {
    return false;
  }
  // Earlier steps have used up part of the limit: of 2000000 microseconds with 1500000 gone, this
  // call gets 500000.
  const std::int64_t left = deadline_ - SteadyMicros();
  PendingCall pending{&onAnswer, false};
  sd_bus_slot* slot = nullptr;
  const bool sent = left > 0 && bus_ != nullptr &&
                    sd_bus_call_async(bus_, &slot, call, OnAnswer, &pending,
                                      static_cast<std::uint64_t>(left)) >= 0;
  // Dropped whether or not the send worked, since Call owns the caller's reference.
  sd_bus_message_unref(call);
  if (!sent) {
    return false;
  }
  // The loop, not a blocking call, does the waiting, so the deadline holds for everything.
  while (!pending.answered) {
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) {
      break;
    }
    // More work may be queued, so process again before sleeping.
    if (processed > 0) {
      continue;
    }
    const std::int64_t wait = deadline_ - SteadyMicros();
    if (wait <= 0 || sd_bus_wait(bus_, static_cast<std::uint64_t>(wait)) < 0) {
      break;
    }
  }
  // Releasing the slot cancels a callback still outstanding, which would otherwise write to
  // pending after this frame is gone.
  sd_bus_slot_unref(slot);
  return pending.answered;
}
