// Message boxes from window code that has no window at hand (the help window).
// They go to the window registered here: the main window in the program, a recording fake in
// the tests.
#pragma once

#include "wizard/window_ops.h"

void SetMessageBoxOwner(WindowOps* owner);
[[nodiscard]] WindowOps* MessageBoxOwner();

// Shows the box on the owner; with no owner, the answer is OK and nothing is shown.
MessageChoice ShowMessageBox(const char* text, MessageButtons buttons = MessageButtons::kOk);
