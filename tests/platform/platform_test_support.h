// What every test of platform/ and of the layers above it starts and ends from: one reset of
// the platform's process-wide settings (clock rate, pause observer, the resource table).
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/resources.h"

inline void ResetPlatformState() {
  SetClockRate(1);
  SetPauseObserver(nullptr);
  SetProgramResourcesForTesting(nullptr, 0);
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlatformState(); }
  void TearDown() override { ResetPlatformState(); }
};
