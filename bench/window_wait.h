// Waiting for the real window in a benchmark: its event loop runs meanwhile, as it does for a
// user.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace bench {

inline constexpr int kWindowPollIntervalMs = 2;

// Runs the window's event loop until `done` holds (looked at every kWindowPollIntervalMs, the
// thread asleep in between) or the limit passes; whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kWindowPollIntervalMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
  poll.start();
  loop.exec();
  return done();
}

}  // namespace bench
