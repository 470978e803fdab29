// Which controls each view of the main window shows and enables, and the texts it sets. The
// page operations apply one column of this table; showing a page sets every control, so no
// page needs to hide another one first.
#pragma once

#include "upgrade/upgrade_texts.h"
#include "wizard/controls.h"
#include "wizard/window_ops.h"
#include "wizard/wizard_texts.h"

// The views of the window: the adapter page, the locate page, the upgrade page in its two
// forms (connecting, then upgrading), the locate page while a search runs, which holds every
// control that could start other work, and the connecting view while the checks before an
// upgrade wait for the device, where Back ends the wait; and the locate page while the runs of
// several devices go on, the list showing each run in its row and every control that could
// start other work or leave the page held.
enum class PageView : int {
  kAdapter = 0,
  kLocate = 1,
  kConnecting = 2,
  kUpgrading = 3,
  kSearching = 4,
  kChecking = 5,
  kRunningMany = 6
};
inline constexpr int kPageViewCount = 7;

enum class Shown : unsigned char {
  kShown,
  kHidden,
  kByPage,  // the page's own steps decide (the adapter page's list, prompt and address line)
};
enum class Enabled : unsigned char { kEnabled, kDisabled, kKept };

struct PageCell {
  Shown shown;
  Enabled enabled;
  const char* text;  // null: the text is kept
};

struct PageTableRow {
  Control control;
  PageCell cells[kPageViewCount];  // by PageView
};

// clang-format off
namespace page_table {
inline constexpr PageCell S{Shown::kShown, Enabled::kKept, nullptr};
inline constexpr PageCell H{Shown::kHidden, Enabled::kKept, nullptr};
inline constexpr PageCell SE{Shown::kShown, Enabled::kEnabled, nullptr};
inline constexpr PageCell SD{Shown::kShown, Enabled::kDisabled, nullptr};
inline constexpr PageCell HD{Shown::kHidden, Enabled::kDisabled, nullptr};
inline constexpr PageCell P{Shown::kByPage, Enabled::kKept, nullptr};
inline constexpr PageCell Text(PageCell cell, const char* text) {
  return {cell.shown, cell.enabled, text};
}

// In the order the controls are set. S shown, H hidden, E enabled, D disabled, P decided by the
// page's own steps; without E or D the enabled state is kept.
inline constexpr PageTableRow kPageTable[] = {
    //                             adapter  locate  connecting  upgrading  searching  checking  many
    {Control::LocalAddressLine,    {P,      H,      H,          H,         H,         H,         H}},
    {Control::AdapterPrompt,       {P,      H,      H,          H,         H,         H,         H}},
    {Control::AdapterList,         {P,      H,      H,          H,         H,         H,         H}},
    {Control::WelcomeText,         {S,      H,      H,          H,         H,         H,         H}},
    {Control::ImageVersionLine,    {S,      H,      H,          H,         H,         H,         H}},
    // On the locate page Back keeps its state: a search disables it and enables it again. While
    // the checks wait for the device, Back ends the wait.
    {Control::BackButton,          {H,      S,      SD,         SD,        SD,        SE,        SD}},
    {Control::HelpButton,          {S,      S,      S,          S,         S,         S,         S}},
    {Control::PageTitle,           {Text(H, ""), Text(S, kLocatePageTitle),
                                    Text(S, kConnectingPageTitle), Text(S, kUpgradingPageTitle),
                                    Text(S, kLocatePageTitle), Text(S, kConnectingPageTitle),
                                    Text(S, kLocatePageTitle)}},
    {Control::AutoSearchOption,    {H,      S,      H,          H,         SD,        H,        SD}},
    {Control::ManualAddressOption, {H,      S,      H,          H,         SD,        H,        SD}},
    // Automatic search is the locate page's mode whenever it is shown.
    {Control::SearchButton,        {H,      SE,     H,          H,         SD,        H,        SD}},
    {Control::AddressDot1,         {H,      S,      H,          H,         S,         H,         S}},
    {Control::AddressDot2,         {H,      S,      H,          H,         S,         H,         S}},
    {Control::AddressDot3,         {H,      S,      H,          H,         S,         H,         S}},
    {Control::AddressBox1,         {H,      SD,     H,          H,         SD,        H,        SD}},
    {Control::AddressBox2,         {H,      SD,     H,          H,         SD,        H,        SD}},
    {Control::AddressBox3,         {H,      SD,     H,          H,         SD,        H,        SD}},
    {Control::AddressBox4,         {H,      SD,     H,          H,         SD,        H,        SD}},
    // While a search runs the bar and the status line take the list's place.
    {Control::DeviceList,          {H,      S,      H,          H,         H,         H,         S}},
    {Control::ProgressBar,         {H,      H,      H,          S,         S,         H,         H}},
    // The locate page shows the status line only while a search runs; the checks say on it
    // what they wait for.
    {Control::StatusLine,          {H,      Text(H, kSearchingText), H, S,
                                    Text(S, kSearchingText), Text(S, kConnectingStatusText), H}},
    // Enter presses Next while it is enabled, so a view that hides it also disables it. On the
    // locate page it is enabled once the four address boxes hold an address.
    {Control::NextButton,          {Text(SE, kNextText), Text(SD, kUpgradeText), HD, HD, SD, HD,
                                    SD}},
    // Enabled on the locate page while a listed device needs the upgrade (the page's steps).
    {Control::SelectOutdatedButton, {HD,    SD,     HD,         HD,        SD,        HD,       SD}},
};
}  // namespace page_table
// clang-format on

using page_table::kPageTable;

// Sets every control as the view's column says.
void ApplyPageView(WindowOps& window, PageView view);
// Hides every control the view shows, and disables NextButton.
void HidePageView(WindowOps& window, PageView view);
