// What the main window's Next/Upgrade and Back buttons do, by the page in front.
#pragma once

#include "platform/window_ops.h"

// Next/Upgrade: the NextButton click, and Enter while NextButton is enabled.
void NextPressed(WindowOps& window);
// The BackButton click.
void BackPressed(WindowOps& window);
