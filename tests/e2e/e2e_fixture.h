// The whole wizard against emulated devices: the real main window on Qt's offscreen platform
// (or a real display for the README's pictures), driven by clicks and keys, its message boxes
// answered from a queue, its password prompts typed into and confirmed by a timer (by clicks,
// or by keys alone), and the
// emulator serving the devices in this process.
//
// Network, inside the test's own namespace: a veth pair; vqe0 carries the computer
// (10.214.0.1) and every device address, vqe1 has no address and is not listed. Multicast
// queries leave from 10.214.0.1 and loop back to the emulator's sockets joined on vqe0.
//
// Pictures: with VQ7310_SCREENSHOT_DIR set, the steps that the README shows are written there
// as PNG files, with the help window, the About box and the password prompt. VQ7310_LOOK
// (light or dark) draws them in Qt's Fusion style with its light or a dark palette.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/app_texts.h"
#include "app/help_window.h"
#include "app/password_prompt.h"
#include "app/tovian_dlg.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "platform/program_info.h"
#include "platform/translation.h"
#include "tests/app/looks.h"
#include "tests/app/qt_test_window.h"
#include "tests/app/typing.h"
#include "tools/emulator/emulator.h"
#include "tools/emulator/inventory.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/device_list.h"
#include "wizard/message_box.h"
#include "wizard/upgrade_checks.h"
#include "wizard/wizard_pages.h"

namespace e2e {

namespace emu = vq7310emu;

// Fast enough that the 60-second install wait takes 3 s, slow enough for the sanitizer builds.
inline constexpr int kClockRate = 20;
// Generous real-time limits for anything the workers do.
inline constexpr int kWaitMs = 60000;
inline constexpr char kComputerAddress[] = "10.214.0.1";
inline constexpr char kFirstDeviceAddress[] = "10.214.0.2";
inline constexpr char kMovedDeviceAddress[] = "10.214.0.60";
inline constexpr char kDeviceInterface[] = "vqe0";

inline bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The veth pair with the computer's address on vqe0, back once the link is up and running.
inline bool MakeNetwork() {
  return Run(std::string("ip link add vqe1 type veth peer name vqe0 && ip link set vqe1 up && "
                         "ip link set vqe0 up && ip addr add ") +
             kComputerAddress +
             "/24 dev vqe0 && for i in $(seq 200); do ip -o link show vqe0 | grep -q "
             "'state UP' && exit 0; sleep 0.02; done; exit 1");
}

inline bool AddDeviceAddress(const std::string& address) {
  return Run("ip addr add " + address + "/24 dev " + kDeviceInterface);
}
// New connections to the address are refused while connections already open carry on, as
// when a device stops answering; the local routes are looked up after the rule.
inline bool RefuseNewConnections(const std::string& address) {
  return Run(
      "ip rule add pref 100 lookup local && ip rule del pref 0 lookup local && "
      "ip rule add pref 50 to " +
      address + " prohibit");
}
inline bool AcceptNewConnections(const std::string& address) {
  return Run("ip rule del pref 50 to " + address + " prohibit");
}

// The demo's device of that role (emu::Inventory), at the first device address.
inline emu::DeviceScenario InventoryDevice(const std::string& role) {
  for (const emu::InventoryDevice& device : emu::Inventory(kFirstDeviceAddress)) {
    if (device.role == role) {
      emu::DeviceScenario scenario = device.scenario;
      scenario.address = kFirstDeviceAddress;
      return scenario;
    }
  }
  ADD_FAILURE() << "no inventory device " << role;
  return {};
}

// What a password prompt gets: the keys typed into its field, then OK or Cancel.
struct PromptAnswer {
  std::string typed;
  bool ok = true;
};

inline QString ScreenshotDir() {
  return qEnvironmentVariable("VQ7310_SCREENSHOT_DIR");
}

// The main window; message boxes go to AnsweringWindow's queue, after the hook has seen them.
class E2eWindow : public AnsweringWindow {
 public:
  std::vector<MessageButtons> buttons;
  std::function<void(const char* text)> onMessage;

 protected:
  MessageChoice RunMessageBox(const char* text, MessageButtons kind) override {
    buttons.push_back(kind);
    if (onMessage) {
      onMessage(text);
    }
    return AnsweringWindow::RunMessageBox(text, kind);
  }
};

// The question as the window shows it, for the device label given.
inline std::string Question(const char* format, const std::string& label) {
  char text[512] = {};
  std::snprintf(text, sizeof text, format, label.c_str());
  return text;
}
inline std::string MacText(const emu::MacAddress& mac) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

class WizardEndToEnd : public testing::Test {
 protected:
  // The network the test's window sees; a fixture of several networks makes its own.
  virtual bool MakeTestNetwork() { return MakeNetwork(); }

  void SetUp() override {
    TestApplication();
    if (const QString look = qEnvironmentVariable("VQ7310_LOOK"); !look.isEmpty()) {
      UseLook(look);
    }
    // The firewall a search that finds nothing asks about is never this machine's.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    qputenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf");
    SetClockRate(kClockRate);
    ASSERT_TRUE(MakeTestNetwork()) << "the test network cannot be made";
    prompts_.setInterval(5);
    QObject::connect(&prompts_, &QTimer::timeout, [this] { AnswerPrompt(); });
    prompts_.start();
  }

  void TearDown() override {
    prompts_.stop();
    // No worker may outlive the window it calls.
    EXPECT_TRUE(QTest::qWaitFor([] { return g_upgradeChecksAlive == 0; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return g_upgradeRunning == 0; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return g_searchRunning == 0; }, kWaitMs));
    if (window_ != nullptr) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return !Searching(); }, kWaitMs));
      SetMessageBoxOwner(nullptr);
      window_.reset();
    }
    CloseSearchChannels();
    emulator_.Stop();
    SetClockRate(1);
  }

  // The devices, each on its address (and the address it moves to) on vqe0.
  void StartDevices(const std::vector<emu::DeviceScenario>& devices) {
    for (const emu::DeviceScenario& device : devices) {
      ASSERT_TRUE(AddDeviceAddress(device.address)) << device.address;
      if (device.addressAfterReset) {
        ASSERT_TRUE(AddDeviceAddress(*device.addressAfterReset)) << *device.addressAfterReset;
      }
      ASSERT_GE(emulator_.AddDevice(device), 0);
    }
    ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  }

  void OpenWindow() {
    window_ = std::make_unique<E2eWindow>();
    SetMessageBoxOwner(window_.get());
    window_->OnInitDialog();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  template <Control id>
  ControlWidgetOf<id>* W() const {
    return window_->Widget<id>();
  }
  std::string Text(Control control) const {
    QWidget* widget = window_->ControlWidget(control);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      return label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      return button->text().toStdString();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      return edit->text().toStdString();
    }
    return {};
  }
  bool Visible(Control control) const { return window_->ControlWidget(control)->isVisible(); }
  bool Enabled(Control control) const { return window_->ControlWidget(control)->isEnabled(); }

  void Click(Control control) {
    QTest::mouseClick(window_->ControlWidget(control), Qt::LeftButton);
  }

  // A search is running: its worker holds the option buttons until it gives the list back.
  bool Searching() const { return !Enabled(Control::AutoSearchOption); }

  void GoToLocatePage() {
    ASSERT_EQ(g_currentPage, AdapterPage);
    ASSERT_TRUE(Enabled(Control::NextButton));
    Click(Control::NextButton);
    ASSERT_EQ(g_currentPage, LocatePage);
    ASSERT_EQ(Text(Control::PageTitle), "Locate VQ7310 device(s)");
  }

  void Search() {
    Click(Control::SearchButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return Enabled(Control::SearchButton) && Visible(Control::DeviceList) &&
                 Enabled(Control::BackButton) && g_searchRunning == 0;
        },
        kWaitMs))
        << "the search did not end";
  }

  QTreeWidget* Devices() const { return W<Control::DeviceList>(); }
  int RowOfMac(const std::string& mac) const {
    for (int row = 0; row < Devices()->topLevelItemCount(); ++row) {
      if (Devices()->topLevelItem(row)->text(0).toStdString() == mac) {
        return row;
      }
    }
    return -1;
  }
  void PickRow(int row) {
    QTreeWidgetItem* item = Devices()->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(Devices()->viewport(), Qt::LeftButton, {},
                      Devices()->visualItemRect(item).center());
  }

  // Manual mode, then each box clicked, emptied and typed into.
  void TypeAddress(const std::vector<std::string>& parts) {
    QTest::mouseClick(W<Control::ManualAddressOption>(), Qt::LeftButton, {},
                      QPoint(6, W<Control::ManualAddressOption>()->height() / 2));
    ASSERT_TRUE(W<Control::ManualAddressOption>()->isChecked());
    const Control boxes[] = {Control::AddressBox1, Control::AddressBox2, Control::AddressBox3,
                             Control::AddressBox4};
    for (std::size_t i = 0; i < 4; ++i) {
      QWidget* box = window_->ControlWidget(boxes[i]);
      ASSERT_TRUE(box->isEnabled());
      QTest::mouseClick(box, Qt::LeftButton);
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(box, Qt::Key_Delete);
      if (i < parts.size()) {
        QTest::keyClicks(box, QString::fromStdString(parts[i]));
      }
    }
  }

  // The checks that Upgrade > started have ended (their worker too) and the window has the
  // locate page back or the upgrade running.
  static bool WaitForChecks() {
    return QTest::qWaitFor([] { return !UpgradeChecksRunning() && g_upgradeChecksAlive == 0; },
                           kWaitMs);
  }

  // Upgrade >, then the wait until the run has given the window back.
  void UpgradeAndWait() {
    Click(Control::NextButton);
    ASSERT_TRUE(WaitForChecks()) << "the checks did not end; status: " << Text(Control::StatusLine);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled(Control::BackButton); }, kWaitMs))
        << "the window did not come back; status: " << Text(Control::StatusLine);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeRunning == 0; }, kWaitMs));
  }

  // The window is the user's again: the upgrade page with Back enabled and the bar hidden,
  // or the locate page after a refusal, with Back enabled too.
  void ExpectWindowGivenBack() const {
    EXPECT_TRUE(Enabled(Control::BackButton));
    EXPECT_TRUE(Visible(Control::BackButton));
    EXPECT_FALSE(Visible(Control::ProgressBar));
    EXPECT_EQ(g_busy, 0);
  }

  void ExpectUpgradePageEndedWith(const char* status) const {
    EXPECT_EQ(g_currentPage, UpgradePage);
    EXPECT_EQ(Text(Control::PageTitle), "Upgrading firmware ...");
    EXPECT_EQ(Text(Control::StatusLine), status);
    EXPECT_FALSE(Visible(Control::NextButton));
    ExpectWindowGivenBack();
  }

  // Password prompts get the answers queued here, one per prompt, typed with real keys.
  void AnswerPrompt() {
    auto* prompt = qobject_cast<CPassword*>(QApplication::activeModalWidget());
    if (prompt == nullptr || prompt->property("answered").toBool()) {
      return;
    }
    prompt->setProperty("answered", true);
    promptFieldsAtOpen_.push_back(prompt->Field()->text().toStdString());
    const PromptAnswer answer =
        promptAnswers_.empty() ? PromptAnswer{"", false} : promptAnswers_.front();
    if (!promptAnswers_.empty()) {
      promptAnswers_.pop_front();
    }
    if (promptsByKeys_) {
      // Typed at once, wherever the prompt puts the keyboard, then Enter or Escape.
      TypeText(prompt->focusWidget(), QString::fromStdString(answer.typed));
      QTest::keyClick(prompt->focusWidget(), answer.ok ? Qt::Key_Return : Qt::Key_Escape);
      return;
    }
    QTest::mouseClick(prompt->Field(), Qt::LeftButton);
    TypeText(prompt->Field(), QString::fromStdString(answer.typed));
    // The prompt as the user sees it just before OK or Cancel, for the pictures.
    SnapWindow("password-prompt-typed", prompt);
    QTest::mouseClick(prompt->findChild<QPushButton*>(answer.ok ? "OkButton" : "CancelButton"),
                      Qt::LeftButton);
  }

  // The window as it is now, into the pictures folder when one is asked for.
  void Snap(const char* name, QWidget* over = nullptr) const {
    const QString dir = ScreenshotDir();
    if (dir.isEmpty()) {
      return;
    }
    QPixmap picture = window_->grab();
    if (over != nullptr) {
      // A box over the middle of the window, as the user sees it.
      const QPixmap box = over->grab();
      QPainter painter(&picture);
      const QRect where((picture.width() - box.width()) / 2, (picture.height() - box.height()) / 2,
                        box.width(), box.height());
      painter.drawPixmap(where.topLeft(), box);
      painter.setPen(QColor(Qt::darkGray));
      painter.drawRect(where.adjusted(0, 0, -1, -1));
    }
    EXPECT_TRUE(picture.save(dir + "/" + QString::fromLatin1(name) + ".png", "PNG")) << name;
  }
  // A window of its own as it is now, its face without the window manager's frame.
  static void SnapWindow(const char* name, QWidget* window) {
    const QString dir = ScreenshotDir();
    if (dir.isEmpty()) {
      return;
    }
    (void)QTest::qWaitForWindowExposed(window);
    QTest::qWait(50);
    EXPECT_TRUE(window->grab().save(dir + "/" + QString::fromLatin1(name) + ".png", "PNG")) << name;
  }
  // The help window (from the Help button), the About box and the password prompt, each in a
  // picture of its own.
  void SnapOwnWindows() {
    if (ScreenshotDir().isEmpty()) {
      return;
    }
    Click(Control::HelpButton);
    if (g_helpWindow != nullptr) {
      SnapWindow("help", g_helpWindow);
      g_helpWindow->close();
    }
    {
      CAboutDlg about(window_.get());
      about.show();
      SnapWindow("about-box", &about);
    }
    {
      // Not modal, so the prompt answering timer leaves it alone.
      RunPassword password;
      CPassword prompt(password.data(), RunPassword::capacity(), window_.get());
      prompt.setWindowModality(Qt::NonModal);
      prompt.show();
      SnapWindow("password-prompt", &prompt);
    }
  }
  // The message box the window would show for this text, drawn over the window.
  void SnapMessageBox(const char* name, const char* text) const {
    if (ScreenshotDir().isEmpty()) {
      return;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(Translate(kProgramDisplayName)),
                    QString::fromUtf8(text), QMessageBox::Ok | QMessageBox::Cancel, window_.get());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.show();
    (void)QTest::qWaitForWindowExposed(&box);
    QTest::qWait(50);
    // The box's frame comes from the window manager; the grab is the box's own face.
    Snap(name, &box);
    box.hide();
  }

  emu::Emulator emulator_;
  std::unique_ptr<E2eWindow> window_;
  std::deque<PromptAnswer> promptAnswers_;
  std::vector<std::string> promptFieldsAtOpen_;
  // Prompts answered with keys alone, with no click in the field.
  bool promptsByKeys_ = false;

 private:
  QTimer prompts_;
};

}  // namespace e2e
