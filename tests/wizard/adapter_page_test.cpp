// The adapter page over the recording window: the one, several and no-adapter cases, the row
// handler, and the page operations it calls.
#include "wizard/adapter_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "link/http_connection.h"
#include "tests/app/adapter_fixture.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

constexpr std::uint32_t kEarlierAddress = 0x7F000009u;

using Addresses = std::vector<std::uint32_t>;

struct AdapterCase {
  const char* name;
  int adapters;
  int rows;
  std::vector<std::string> messages;
  Addresses searched;
  bool listShown;
  bool promptShown;
  bool addressLineShown;
  // A null pointer means the line's text is not compared, which suits the rows where the line is
  // hidden.
  const char* addressLine;
  bool nextEnabled;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const AdapterCase& c, std::ostream* out) {
  *out << c.name;
}

class AdapterPageTest : public testing::TestWithParam<AdapterCase> {
 protected:
  void SetUp() override {
    g_adapters.listed.clear();
    g_adapters.searched = {kEarlierAddress};
    g_currentPage = LocatePage;
  }
  RecordingWindow window_;
};

TEST_P(AdapterPageTest, ShowsThePageForTheAdaptersThereAre) {
  const AdapterCase& c = GetParam();
  ASSERT_TRUE(MakeAdapters(c.adapters));
  ShowAdapterPage(window_, true);

  EXPECT_EQ(window_.Messages(), c.messages);
  EXPECT_EQ(g_adapterCount, c.rows);
  EXPECT_EQ(window_.RowCount(Control::AdapterList), c.rows);
  EXPECT_EQ(g_adapters.searched, c.searched);
  EXPECT_EQ(window_.Visible(Control::AdapterList), c.listShown);
  EXPECT_EQ(window_.Visible(Control::AdapterPrompt), c.promptShown);
  EXPECT_EQ(window_.Visible(Control::LocalAddressLine), c.addressLineShown);
  if (c.addressLine != nullptr) {
    EXPECT_EQ(window_.Text(Control::LocalAddressLine), c.addressLine);
  }
  EXPECT_EQ(window_.Enabled(Control::NextButton), c.nextEnabled);

  // What every showing of the page leaves.
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_EQ(window_.Text(Control::NextButton), kNextText);
  EXPECT_TRUE(window_.Visible(Control::NextButton));
  EXPECT_FALSE(window_.Visible(Control::BackButton));
  EXPECT_TRUE(window_.Visible(Control::HelpButton));
  EXPECT_EQ(window_.Text(Control::PageTitle), "");
  EXPECT_FALSE(window_.Visible(Control::PageTitle));
  EXPECT_TRUE(window_.Visible(Control::WelcomeText));
  EXPECT_TRUE(window_.Visible(Control::ImageVersionLine));
  for (Control hidden : {Control::SearchButton, Control::DeviceList, Control::AddressBox1,
                         Control::AutoSearchOption, Control::ProgressBar, Control::StatusLine}) {
    EXPECT_FALSE(window_.Visible(hidden)) << ControlName(hidden);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterPageTest,
    testing::Values(AdapterCase{"no adapter: the message, local address 0, Next usable",
                                0,
                                0,
                                // The fault is the computer's, and the message says so.
                                {"No network adapter of this computer has an IPv4 address.\n"
                                 "Please connect this computer to the network of your VQ7310."},
                                {0},
                                false,
                                false,
                                false,
                                nullptr,
                                true},
                    AdapterCase{"one adapter is taken at once, the list stays hidden",
                                1,
                                1,
                                {},
                                {kFirstAdapterHost},
                                false,
                                false,
                                true,
                                "Your computer's IP Address: 10.214.0.1",
                                true},
                    AdapterCase{"several adapters: All adapters is chosen and Next usable at once",
                                2,
                                3,
                                {},
                                {kFirstAdapterHost, kSecondAdapterHost},
                                true,
                                true,
                                false,
                                nullptr,
                                true}),
    [](const testing::TestParamInfo<AdapterCase>& param) {
      std::string name;
      for (const char* p = param.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST(AdapterPage, SeveralAdaptersAreListedAfterAllAdaptersWhichIsSelected) {
  ASSERT_TRUE(MakeAdapters(2));
  g_adapters = {};
  RecordingWindow window;
  ShowAdapterPage(window, true);
  EXPECT_EQ(window.Cell(Control::AdapterList, 0, 0), "All adapters");
  EXPECT_EQ(window.Cell(Control::AdapterList, 0, 1), "vqa0, vqa1");
  EXPECT_EQ(window.Cell(Control::AdapterList, 1, 0), kFirstAdapterAddress);
  // The description: the interface's name and its kind of link.
  EXPECT_EQ(window.Cell(Control::AdapterList, 1, 1).rfind("vqa0 (", 0), 0u);
  EXPECT_EQ(window.Cell(Control::AdapterList, 2, 0), kSecondAdapterAddress);
  EXPECT_EQ(window.Cell(Control::AdapterList, 2, 1).rfind("vqa1 (", 0), 0u);
  EXPECT_EQ(window.RowState(Control::AdapterList, 0), kRowSelected);
  EXPECT_EQ(window.RowState(Control::AdapterList, 1), 0u);
  EXPECT_EQ(window.Text(Control::AdapterPrompt), kAdapterPromptText);
}

struct RowCase {
  const char* name;
  int row;
  Addresses searched;  // afterwards; kEarlierAddress alone when the row is not taken
};

TEST(AdapterPage, AChosenRowIsTakenAndNoRowOrOnePastTheAdaptersIsNot) {
  ASSERT_TRUE(MakeAdapters(2));
  const RowCase cases[] = {
      {"the second adapter's row", 2, {kSecondAdapterHost}},
      {"the first adapter's row", 1, {kFirstAdapterHost}},
      {"All adapters", 0, {kFirstAdapterHost, kSecondAdapterHost}},
      {"no row", -1, {kEarlierAddress}},
      {"row past the adapters", 3, {kEarlierAddress}},
  };
  for (const RowCase& c : cases) {
    RecordingWindow window;
    ShowAdapterPage(window, true);
    g_adapters.searched = {kEarlierAddress};
    window.Enable(Control::NextButton, false);
    EXPECT_EQ(AdapterRowChosen(window, c.row), 0) << c.name;
    EXPECT_EQ(g_adapters.searched, c.searched) << c.name;
    EXPECT_EQ(window.Enabled(Control::NextButton), c.searched != Addresses{kEarlierAddress})
        << c.name;
  }
}

// Back to the adapter page: one adapter the user chose stays chosen while it is listed; else
// "All adapters" is.
TEST(AdapterPage, ShowingThePageAgainKeepsOneAdapterChosenAndOtherwiseChoosesAll) {
  ASSERT_TRUE(MakeAdapters(2));
  g_adapters = {};
  RecordingWindow window;
  ShowAdapterPage(window, true);
  ASSERT_EQ(AdapterRowChosen(window, 2), 0);
  ShowAdapterPage(window, true);
  EXPECT_EQ(g_adapters.searched, Addresses{kSecondAdapterHost});
  EXPECT_EQ(window.RowState(Control::AdapterList, 2), kRowSelected);
  EXPECT_TRUE(window.Enabled(Control::NextButton));

  ASSERT_EQ(AdapterRowChosen(window, 0), 0);
  ShowAdapterPage(window, true);
  EXPECT_EQ(g_adapters.searched, (Addresses{kFirstAdapterHost, kSecondAdapterHost}));
  EXPECT_EQ(window.RowState(Control::AdapterList, 0), kRowSelected);
}

// Devices listed through the first adapter, then a row of the adapter list chosen.
struct ListedThroughCase {
  const char* name;
  int adapterRow;     // chosen after the search
  bool deviceChosen;  // the second device's row chosen; else an unlisted address typed
  bool devicesKept;
  const char* box4;  // the last address box afterwards
};

TEST(AdapterPage, ChoosingAnotherAdapterForgetsTheDevicesListedThroughTheEarlierOne) {
  ASSERT_TRUE(MakeAdapters(2));
  const ListedThroughCase cases[] = {
      {"another adapter, a listed device chosen", 2, true, false, ""},
      {"another adapter, an address typed for no listed device", 2, false, false, "9"},
      {"All adapters after one of them", 0, true, false, ""},
      {"the same adapter again", 1, true, true, "44"},
  };
  for (const ListedThroughCase& c : cases) {
    RecordingWindow window;
    ShowAdapterPage(window, true);
    ASSERT_EQ(AdapterRowChosen(window, 1), 0);
    std::memset(g_devices, 0, sizeof g_devices);
    g_deviceCount = 2;
    g_devices[0].address = 0x0AD6000Au;  // 10.214.0.10
    g_devices[1].address = 0x0AD6002Cu;  // 10.214.0.44
    for (int row = 0; row < 2; ++row) {
      window.ListInsertRow(Control::DeviceList, row, "", 0);
    }
    if (c.deviceChosen) {
      ASSERT_EQ(DeviceRowChosen(window, 1), 0);
    } else {
      window.SetText(Control::AddressBox4, "9");
      g_selectedDevice = -1;
    }

    EXPECT_EQ(AdapterRowChosen(window, c.adapterRow), 0) << c.name;
    EXPECT_EQ(window.RowCount(Control::DeviceList), c.devicesKept ? 2 : 0) << c.name;
    EXPECT_EQ(g_deviceCount, c.devicesKept ? 2 : 0) << c.name;
    EXPECT_EQ(g_devices[1].address, c.devicesKept ? 0x0AD6002Cu : 0u) << c.name;
    EXPECT_EQ(g_selectedDevice, c.devicesKept ? 1 : -1) << c.name;
    EXPECT_EQ(window.Text(Control::AddressBox4), c.box4) << c.name;
  }
  g_deviceCount = 0;
  g_selectedDevice = -1;
}

TEST(AdapterPage, HidingThePageHidesWhatItShowsAndKeepsTheLabelsBold) {
  // Two adapters make the page show its list and prompt, which gives the hiding something to undo.
  ASSERT_TRUE(MakeAdapters(2));
  RecordingWindow window;
  ShowAdapterPage(window, true);
  ShowAdapterPage(window, false);
  for (Control control : {Control::LocalAddressLine, Control::AdapterPrompt, Control::AdapterList,
                          Control::WelcomeText, Control::ImageVersionLine, Control::NextButton}) {
    EXPECT_FALSE(window.Visible(control)) << ControlName(control);
  }
  // Next was already disabled by the showing with two adapters, so this checks that hiding the
  // page does not enable it.
  EXPECT_FALSE(window.Enabled(Control::NextButton));
  // The status line is not among the controls this page shows, yet its bold face must be there as
  // well.
  for (Control control : {Control::PageTitle, Control::WelcomeText, Control::StatusLine}) {
    EXPECT_TRUE(window.Bold(control)) << ControlName(control);
  }
}

// No adapters are made here, so the page finds none. That leaves Next usable and lets NextPressed
// go on to the locate page.
TEST(AdapterPage, BackFromTheLocatePageListsTheAdaptersAgainAndRepeatsTheMessage) {
  RecordingWindow window;
  ShowAdapterPage(window, true);
  NextPressed(window);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(window.Text(Control::PageTitle), kLocatePageTitle);
  EXPECT_TRUE(window.Visible(Control::PageTitle));
  EXPECT_FALSE(window.Visible(Control::WelcomeText));
  EXPECT_TRUE(window.Visible(Control::BackButton));
  EXPECT_EQ(window.Text(Control::NextButton), kUpgradeText);

  // Enter on the locate page while Upgrade is disabled goes nowhere.
  EXPECT_FALSE(window.Enabled(Control::NextButton));

  BackPressed(window);
  EXPECT_EQ(g_currentPage, AdapterPage);
  // One message comes from the first showing and one from the return by Back. The locate page in
  // between must add none, so its discovery socket has to open.
  const std::vector<std::string> messages = {kNoAdapterText, kNoAdapterText};
  EXPECT_EQ(window.Messages(), messages);
  EXPECT_FALSE(window.Visible(Control::BackButton));
  EXPECT_FALSE(window.Visible(Control::PageTitle));
}

TEST(AdapterPage, BackOnTheAdapterPageDoesNothing) {
  RecordingWindow window;
  // The page is set without being shown, so the window's record starts empty and a single call
  // made by BackPressed would show up.
  g_currentPage = AdapterPage;
  BackPressed(window);
  EXPECT_TRUE(window.Calls().empty());
}

}  // namespace
