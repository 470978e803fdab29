/*
 * Applies one column of kPageTable to the window row by row, skipping what a cell leaves to the
 * page or keeps; hiding touches only visibility, and then disables NextButton.
 */
#include "wizard/page_table.h"

void ApplyPageView(WindowOps& window, PageView view) {
  for (const PageTableRow& row : kPageTable) {
    const PageCell& cell = row.cells[static_cast<int>(view)];
    if (cell.text != nullptr) {
      window.SetText(row.control, cell.text);
    }
    if (cell.shown != Shown::kByPage) {
      window.Show(row.control, cell.shown == Shown::kShown);
    }
    if (cell.enabled != Enabled::kKept) {
      window.Enable(row.control, cell.enabled == Enabled::kEnabled);
    }
  }
}

void HidePageView(WindowOps& window, PageView view) {
  for (const PageTableRow& row : kPageTable) {
    // Rows marked kByPage are hidden too, since the page's own steps may have shown them.
    if (row.cells[static_cast<int>(view)].shown != Shown::kHidden) {
      window.Show(row.control, false);
    }
  }
  window.Enable(Control::NextButton, false);
}
