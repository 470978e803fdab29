// The one window operation that the pages need beyond WindowOps: the weight of a label's
// font. The main window implements it next to WindowOps; a window that does not (the
// recording window of the tests) simply keeps its fonts.
#pragma once

#include "platform/window_ops.h"

class LabelOps {
 public:
  virtual ~LabelOps() = default;
  // Bold (700) or normal (400) weight for one of the labels (PageTitle, WelcomeText,
  // StatusLine, LocalAddressLine); redrawn at once.
  virtual void SetLabelBold(Control control, bool bold) = 0;
};

// The page title, the welcome text and the status line are drawn in bold.
inline void SetPageLabelsBold(WindowOps& window) {
  if (auto* labels = dynamic_cast<LabelOps*>(&window)) {
    labels->SetLabelBold(Control::PageTitle, true);
    labels->SetLabelBold(Control::WelcomeText, true);
    labels->SetLabelBold(Control::StatusLine, true);
  }
}
