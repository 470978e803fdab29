// The page operations over the recording window: whatever page was in front before, each one
// leaves every control of the main window as its page has it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "wizard/adapter_page.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"

namespace {

// The enumerators are used as indexes into kViewNames, Expected::states, kTitles, kNextTexts and
// kPages. A new view, or a change of order, has to be made in all of them together.
enum class View { kAdapter, kLocate, kConnecting, kUpgrading };
const char* const kViewNames[] = {"adapter", "locate", "connecting", "upgrading"};

// The page is shown without hiding the one before it. The new page therefore has to clear away
// whatever the previous one left visible.
void ShowView(WindowOps& window, View view) {
  switch (view) {
    case View::kAdapter:
      ShowAdapterPage(window, true);
      break;
    case View::kLocate:
      ShowLocatePage(window, true);
      break;
    case View::kConnecting:
      ShowConnectingPage(window, true);
      break;
    case View::kUpgrading:
      ShowUpgradeProgressPage(window, true);
      break;
  }
}

// Per view: S shown, H hidden; then E enabled, D disabled, "-" left as it was. The adapter page
// is the one with no adapter in the test's namespace.
struct Expected {
  Control control;
  // One entry per View, in the order of the enumerators. The first character is the visibility,
  // the second the enabled state.
  const char* states[4];
};
// A control missing from this table is not checked by the tests below. As an example, AddressBox1
// is "SD" under locate, so it must be shown but disabled there, and "H-" elsewhere, where its
// enabled state must not be touched.
const Expected kExpected[] = {
    {Control::LocalAddressLine, {"H-", "H-", "H-", "H-"}},
    {Control::AdapterPrompt, {"H-", "H-", "H-", "H-"}},
    {Control::AdapterList, {"H-", "H-", "H-", "H-"}},
    {Control::WelcomeText, {"S-", "H-", "H-", "H-"}},
    {Control::ImageVersionLine, {"S-", "H-", "H-", "H-"}},
    {Control::BackButton, {"H-", "S-", "SD", "SD"}},
    {Control::HelpButton, {"S-", "S-", "S-", "S-"}},
    {Control::PageTitle, {"H-", "S-", "S-", "S-"}},
    {Control::AutoSearchOption, {"H-", "S-", "H-", "H-"}},
    {Control::ManualAddressOption, {"H-", "S-", "H-", "H-"}},
    {Control::SearchButton, {"H-", "SE", "H-", "H-"}},
    {Control::AddressDot1, {"H-", "S-", "H-", "H-"}},
    {Control::AddressDot2, {"H-", "S-", "H-", "H-"}},
    {Control::AddressDot3, {"H-", "S-", "H-", "H-"}},
    {Control::AddressBox1, {"H-", "SD", "H-", "H-"}},
    {Control::AddressBox2, {"H-", "SD", "H-", "H-"}},
    {Control::AddressBox3, {"H-", "SD", "H-", "H-"}},
    {Control::AddressBox4, {"H-", "SD", "H-", "H-"}},
    {Control::DeviceList, {"H-", "S-", "H-", "H-"}},
    {Control::ProgressBar, {"H-", "H-", "H-", "S-"}},
    {Control::StatusLine, {"H-", "H-", "H-", "S-"}},
    {Control::NextButton, {"SE", "SD", "HD", "HD"}},
};

const char* const kTitles[] = {"", "Locate VQ7310 device(s)", "Connecting ...",
                               "Upgrading firmware ..."};
// The two null entries belong to the views that hide Next, where its text is not compared.
const char* const kNextTexts[] = {"Next >", "Upgrade >", nullptr, nullptr};
// Connecting and upgrading are two views of one page value, so UpgradePage stands here twice.
const WizardPage kPages[] = {AdapterPage, LocatePage, UpgradePage, UpgradePage};

struct Transition {
  View from;
  View to;
};
void PrintTo(const Transition& t, std::ostream* out) {
  *out << kViewNames[static_cast<int>(t.from)] << " to " << kViewNames[static_cast<int>(t.to)];
}

class PageTableTest : public testing::TestWithParam<Transition> {};

// Each change of page is run twice, once with all the listed controls enabled beforehand and once
// with all disabled.
TEST_P(PageTableTest, ThePageSetsEveryControlWhateverPageWasInFront) {
  const Transition& t = GetParam();
  const int to = static_cast<int>(t.to);
  // One run would not be enough: a control that must be left as it was could match by chance, and
  // so could one that must be set. Surviving both values, or overriding both, settles it.
  for (bool before : {true, false}) {
    RecordingWindow window;
    ShowView(window, t.from);
    // This comes after the first page is shown, so it overrides the enabled states that page chose
    // and makes the starting point known.
    for (const Expected& e : kExpected) {
      window.Enable(e.control, before);
    }
    ShowView(window, t.to);

    EXPECT_EQ(g_currentPage, kPages[to]);
    for (const Expected& e : kExpected) {
      const std::string state = e.states[to];
      // For "SD" the result is false in both runs; for "H-" it follows `before`, true in the first
      // run and false in the second.
      const bool enabled = state[1] == '-' ? before : state[1] == 'E';
      EXPECT_EQ(window.Visible(e.control), state[0] == 'S') << ControlName(e.control);
      EXPECT_EQ(window.Enabled(e.control), enabled)
          << ControlName(e.control) << " enabled before: " << before;
    }
    EXPECT_EQ(window.Text(Control::PageTitle), kTitles[to]);
    if (kNextTexts[to] != nullptr) {
      EXPECT_EQ(window.Text(Control::NextButton), kNextTexts[to]);
    }
    // The locate page returns to automatic search on each showing. It also has the status text
    // ready while the line itself is still hidden.
    if (t.to == View::kLocate) {
      EXPECT_TRUE(window.Checked(Control::AutoSearchOption));
      EXPECT_FALSE(window.Checked(Control::ManualAddressOption));
      EXPECT_EQ(window.Text(Control::StatusLine), "Searching network ...");
    }
  }
}

// All 16 ordered pairs, including the four where a page is shown over itself.
std::vector<Transition> AllTransitions() {
  std::vector<Transition> all;
  for (View from : {View::kAdapter, View::kLocate, View::kConnecting, View::kUpgrading}) {
    for (View to : {View::kAdapter, View::kLocate, View::kConnecting, View::kUpgrading}) {
      all.push_back({from, to});
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTableTest, testing::ValuesIn(AllTransitions()),
                         [](const testing::TestParamInfo<Transition>& param) {
                           // This gives names such as "adapter_to_locate". They are used
                           // unfiltered, so the entries of kViewNames must consist of letters,
                           // digits and underscores.
                           return std::string(kViewNames[static_cast<int>(param.param.from)]) +
                                  "_to_" + kViewNames[static_cast<int>(param.param.to)];
                         });

TEST(PageTable, HidingTheLocatePageHidesWhatItShowsAndDisablesNext) {
  RecordingWindow window;
  ShowLocatePage(window, true);
  // Showing the page with empty address boxes leaves Next disabled. Without this line the last
  // check on Next would pass even if hiding did nothing to it.
  window.Enable(Control::NextButton, true);
  ShowLocatePage(window, false);
  // The table serves here as the list of controls; its states are not used. Even Help, which every
  // view shows, must be gone.
  for (const Expected& e : kExpected) {
    EXPECT_FALSE(window.Visible(e.control)) << ControlName(e.control);
  }
  EXPECT_FALSE(window.Enabled(Control::NextButton));
  // Hiding does not change the current page; that is left to the showing of the next one.
  EXPECT_EQ(g_currentPage, LocatePage);
}

}  // namespace
