// The wizard in German from end to end, through the real window and emulated devices: every
// page from the adapter page to the outcome, the messages of the ways a run fails, the help,
// the About box, the password prompt and Qt's own buttons read German, and no English text of
// ours is left on any of them. What the wizard sends to the devices does not change.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>
#include <QXmlStreamReader>
#include <optional>
#include <regex>

#include "app/app_texts.h"
#include "app/translations.h"
#include "discovery/device_search.h"
#include "link/link_texts.h"
#include "platform/socket.h"
#include "platform/translation.h"
#include "tests/e2e/e2e_fixture.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/wizard_texts.h"

namespace e2e {
namespace {

// The English texts of ours that German writes otherwise, from the German catalog's source,
// cut at line breaks and conversions into the pieces that can show on their own: a piece
// of one of them in a German window is a text the window failed to translate.
std::vector<std::string> EnglishPieces() {
  // The catalog is read from the source tree through VQ7310_SOURCE_DIR, so the test needs that
  // tree at run time.
  QFile catalog(QStringLiteral(VQ7310_SOURCE_DIR "/resources/translations/vq7310-upgrade_de.ts"));
  // ASSERT_ macros return void and cannot be used in a function that returns a value, so a failure
  // to open is recorded here and the code runs on.
  EXPECT_TRUE(catalog.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&catalog);
  std::vector<std::string> pieces;
  std::string source;
  // Matches a printf conversion with its flags, width, precision and length, or a line break.
  // "Found %d of %-3s" is cut at "%d" and at "%-3s".
  const std::regex cut("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l)?[diouxXcsp]|\n");
  // atEnd() also turns true after a parse error, so a damaged catalog ends the loop with the
  // pieces gathered so far.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) {
      continue;
    }
    if (xml.name() == QLatin1String("source")) {
      // Kept until the translation element of the same message comes by, which relies on source
      // standing before translation in the catalog. readElementText() accepts plain text here; a
      // child element would raise a reader error and end the loop.
      source = xml.readElementText().toStdString();
    } else if (xml.name() == QLatin1String("translation")) {
      const std::string translation = xml.readElementText().toStdString();
      // German shows such a text unchanged, so finding it in a German window proves nothing.
      if (translation == source) {
        continue;
      }
      // Submatch -1 yields the stretches between the matches: "Found %d devices" gives "Found "
      // and " devices". The iterator refers to source and cut without copying them, so both must
      // stay unchanged while it runs.
      for (std::sregex_token_iterator piece(source.begin(), source.end(), cut, -1), end;
           piece != end; ++piece) {
        // The spaces beside a conversion are dropped, so a piece is still found where the window
        // shows it without them. Spaces inside the piece stay.
        const std::string text = std::regex_replace(piece->str(), std::regex("^ +| +$"), "");
        // Long enough to be words of ours, not a number or a sign that German keeps too.
        if (text.size() >= 4 && std::regex_search(text, std::regex("[a-z]{2}")) &&
            translation.find(text) == std::string::npos) {
          // A piece that also stands in its own translation has been left out, since German keeps
          // it. The pair "Next >" and "Weiter >" gives the piece "Next >". Duplicates are not
          // removed; they only repeat a check.
          pieces.push_back(text);
        }
      }
    }
  }
  return pieces;
}

// Runs the wizard of the base fixture in German. The tests compare chosen texts with their exact
// German wording and sweep whatever else a window shows for pieces of the English catalog texts,
// so an untranslated text is caught without being listed.
class GermanEndToEnd : public WizardEndToEnd {
 protected:
  void SetUp() override {
    // An ASSERT_ that fails in the base returns from the base's SetUp alone, so the next line
    // still runs; GoogleTest then skips the test body.
    WizardEndToEnd::SetUp();
    // Chosen before a test body opens the window, so the window is built with German texts from
    // the start.
    ASSERT_EQ(UseLanguage(QStringLiteral("de")), QStringLiteral("de"));
  }
  void TearDown() override {
    // The base first waits for the workers and destroys the window, so neither is still there when
    // the language changes back. The language outlives the fixture object, so it has to be put
    // back for the tests that follow.
    WizardEndToEnd::TearDown();
    (void)UseLanguage(QStringLiteral("en"));
  }

  // A text in German, and not in English.
  static std::string De(const char* english) {
    const std::string german = Translate(english);
    EXPECT_NE(german, english) << "no German for: " << english;
    return german;
  }
  static std::string DeFilled(const char* english, const std::string& value) {
    char text[1024] = {};
    std::snprintf(text, sizeof text, De(english).c_str(), value.c_str());
    return text;
  }

  // No piece of an English text of ours in what is shown.
  void ExpectGerman(const std::string& where, const std::string& shown) const {
    // A plain, case-sensitive substring search. EXPECT_ lets the loop go on, so one run reports
    // each piece that is found, not just the first.
    for (const std::string& piece : english_) {
      EXPECT_EQ(shown.find(piece), std::string::npos)
          << where << " shows the English \"" << piece << "\" in: " << shown;
    }
  }
  // Everything a window shows now: its title, and every shown control's text, list headers
  // and cells, and accessible names and descriptions.
  void ExpectWindowGerman(const std::string& page, QWidget* window) const {
    ExpectGerman(page + " title", window->windowTitle().toStdString());
    // findChildren() goes down through all levels, so controls nested in pages and boxes are
    // reached too.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      // isVisibleTo() asks whether the control would show if the window did. That lets a dialog be
      // checked before its show(), as the password prompt is, while controls hidden on the current
      // page are skipped.
      if (!widget->isVisibleTo(window)) {
        continue;
      }
      const std::string where = page + " " + widget->objectName().toStdString();
      // Done before the kind of control is looked at, so a control that none of the casts below
      // match, such as a line edit, still has its accessible texts checked.
      ExpectGerman(where + " (accessible)",
                   (widget->accessibleName() + QLatin1Char(' ') + widget->accessibleDescription())
                       .toStdString());
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        ExpectGerman(where, label->text().toStdString());
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        ExpectGerman(where, button->text().toStdString());
      } else if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
        for (int column = 0; column < list->columnCount(); ++column) {
          // The header is read outside the row loop, so it is checked even when the list is empty.
          ExpectGerman(where + " header", list->headerItem()->text(column).toStdString());
          for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            ExpectGerman(where + " cell", item->text(column).toStdString());
            // A cell without such a description gives an empty string, which passes.
            ExpectGerman(
                where + " picture",
                item->data(column, Qt::AccessibleDescriptionRole).toString().toStdString());
          }
        }
      } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        // The plain text is the whole document, with the part scrolled out of view and without
        // markup.
        ExpectGerman(where, text->toPlainText().toStdString());
      }
    }
  }
  void ExpectMessagesGerman() const {
    // Goes through what the window has collected since it was opened, so OpenWindow must have run.
    for (const std::string& message : window_->messages) {
      ExpectGerman("message", message);
    }
  }

  // Stands in for the base's GoToLocatePage, which compares the page title with its English
  // wording and would fail here. An ASSERT_ leaves just this method, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void NextToLocatePage() {
    ASSERT_EQ(Text(Control::NextButton), "Weiter >");
    Click(Control::NextButton);
    ASSERT_EQ(g_currentPage, LocatePage);
  }

  // Built with the fixture object, before SetUp, and again for each test, as GoogleTest makes a
  // new fixture object every time.
  std::vector<std::string> english_ = EnglishPieces();
};

TEST_F(GermanEndToEnd, TheWholeUpgradeReadsGermanFromTheAdapterPageToTheOutcome) {
  ASSERT_FALSE(english_.empty());
  const std::vector<emu::InventoryDevice> inventory = emu::Inventory(kFirstDeviceAddress);
  std::vector<emu::DeviceScenario> scenarios;
  for (const emu::InventoryDevice& device : inventory) {
    scenarios.push_back(device.scenario);
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices(scenarios));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());

  // The adapter page.
  EXPECT_EQ(window_->windowTitle().toStdString(), "Meridel VQ7310 Upgrade-Tovian");
  EXPECT_EQ(Text(Control::LocalAddressLine), "IP-Adresse Ihres Computers: 10.214.0.1");
  EXPECT_EQ(Text(Control::WelcomeText).rfind("Willkommen beim Meridel VQ7310", 0), 0u);
  EXPECT_EQ(Text(Control::HelpButton), "Hilfe");
  ExpectWindowGerman("adapter page", window_.get());
  Snap("adapter-page");

  // The locate page, before and after a search.
  ASSERT_NO_FATAL_FAILURE(NextToLocatePage());
  EXPECT_EQ(Text(Control::PageTitle), "VQ7310-Gerät(e) finden");
  EXPECT_EQ(Text(Control::SearchButton), "Suche starten");
  EXPECT_EQ(Text(Control::BackButton), "< Zurück");
  EXPECT_EQ(Devices()->headerItem()->text(0).toStdString(), "MAC-Adresse");
  ExpectWindowGerman("locate page", window_.get());
  ASSERT_NO_FATAL_FAILURE(Search());
  EXPECT_TRUE(window_->messages.empty());
  const std::string olderMac = MacText(inventory[0].scenario.mac);
  const int row = RowOfMac(olderMac);
  ASSERT_GE(row, 0);
  EXPECT_EQ(Devices()->topLevelItem(row)->text(2).toStdString(), "Firmware-Version 0.3.18");
  EXPECT_EQ(Devices()->topLevelItem(row)->data(0, Qt::AccessibleDescriptionRole).toString(),
            QStringLiteral("Braucht das Upgrade"));
  ExpectWindowGerman("locate page after the search", window_.get());
  Snap("locate-page");

  // The help, the About box and the password prompt.
  Click(Control::HelpButton);
  ASSERT_NE(g_helpWindow, nullptr);
  const std::string help = g_helpWindow->TextControl()->toPlainText().toStdString();
  EXPECT_NE(help.find("Schritt 1: Die Antworten durch die Firewall lassen"), std::string::npos);
  EXPECT_NE(help.find("0016E3 oder 0011F5"), std::string::npos);
  ExpectWindowGerman("help", g_helpWindow);
  SnapWindow("help", g_helpWindow);
  g_helpWindow->close();
  {
    CAboutDlg about(window_.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("NoticeLine"))->text().toStdString(),
              "Ohne Gewähr bereitgestellt.");
    ExpectWindowGerman("About box", &about);
    SnapWindow("about-box", &about);
  }
  {
    RunPassword password;
    CPassword prompt(password.data(), RunPassword::capacity(), window_.get());
    EXPECT_EQ(prompt.windowTitle().toStdString(), "Passwort eingeben");
    ExpectWindowGerman("password prompt", &prompt);
    // Not modal, so the prompt answering timer leaves it alone.
    prompt.setWindowModality(Qt::NonModal);
    prompt.show();
    SnapWindow("password-prompt", &prompt);
  }
  // Qt's own buttons, as every message box of the wizard has them.
  {
    QMessageBox box(QMessageBox::Warning, QString(), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel, window_.get());
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Abbrechen");
  }

  // The question, the upgrade in progress and its outcome.
  ASSERT_NO_FATAL_FAILURE(PickRow(row));
  window_->onMessage = [this](const char* text) { SnapMessageBox("confirmation", text); };
  std::vector<std::string> statuses;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const std::string status = Text(Control::StatusLine);
    if (Visible(Control::StatusLine) && (statuses.empty() || statuses.back() != status)) {
      statuses.push_back(status);
      ExpectGerman("status line", status);
    }
  });
  watch.start(1);
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  watch.stop();
  EXPECT_EQ(window_->messages, std::vector<std::string>({"Möchten Sie Ihren VQ7310 „" + olderMac +
                                                         "“ wirklich aktualisieren?"}));
  EXPECT_EQ(Text(Control::PageTitle), "Firmware wird aktualisiert ...");
  EXPECT_EQ(Text(Control::StatusLine), "Firmware-Upgrade erfolgreich!");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Neue Firmware wird installiert ..."),
            statuses.end());
  EXPECT_EQ(Devices()->topLevelItem(row)->text(2).toStdString(), "Firmware-Version 0.3.19");
  ExpectWindowGerman("upgrade page", window_.get());
  Snap("upgrade-successful");
  // The device got what it gets in English.
  EXPECT_EQ(emulator_.Resets(0), std::vector<std::string>({"RESET=NORMAL"}));
  EXPECT_EQ(emulator_.CurrentBanner(0).value_or(""), "RVQN430 version 0.3.19 (US)");
}

// A run that goes wrong: the messages and the status line it ends with, in German.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Looked up by InventoryDevice, which records a failure for a role the inventory lacks.
  const char* role;
  // Alters the scenario before the emulator starts; null leaves the inventory's device as it is.
  std::function<void(emu::DeviceScenario&)> change;
  bool typed;  // the address typed, no search
  // One part for each of the four address boxes, read when typed is set.
  std::vector<std::string> typedAddress;
  // One answer per prompt, in order. Once they are used up, AnswerPrompt cancels any further
  // prompt.
  std::vector<PromptAnswer> prompts;
  // The messages after the question (or all of them, when there is none), and the status.
  std::function<std::vector<std::string>(const std::string& label)> messages;
  // This and messages are functions, not stored texts, because the cases are built when the tests
  // are registered, before SetUp chooses German. Called in the test body, Translate gives the
  // German text.
  std::function<std::optional<std::string>()> status;  // nullopt: back on the locate page
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class GermanFailures : public GermanEndToEnd, public testing::WithParamInterface<FailureCase> {};

TEST_P(GermanFailures, TheRunEndsWithItsMessageInGerman) {
  const FailureCase& c = GetParam();
  emu::DeviceScenario device = InventoryDevice(c.role);
  // Calling an empty std::function throws, hence the check.
  if (c.change) {
    c.change(device);
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(NextToLocatePage());
  std::string label;
  if (c.typed) {
    ASSERT_NO_FATAL_FAILURE(TypeAddress(c.typedAddress));
    // The typed cases below all end in a refusal without the question, so their messages ignore
    // the label.
    label = kFirstDeviceAddress;
  } else {
    ASSERT_NO_FATAL_FAILURE(Search());
    // One device was started, so row 0 is certain to be the one under test.
    ASSERT_EQ(Devices()->topLevelItemCount(), 1);
    ASSERT_NO_FATAL_FAILURE(PickRow(0));
    label = MacText(device.mac);
  }
  // Queued before the upgrade starts, because the prompts come up and are answered inside
  // UpgradeAndWait.
  promptAnswers_.assign(c.prompts.begin(), c.prompts.end());
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());

  // The exact list is compared, so a missing, additional or reordered message fails.
  EXPECT_EQ(window_->messages, c.messages(label));
  // An empty optional means that the run was refused or broken off, and the window must be on the
  // locate page again.
  const std::optional<std::string> status = c.status();
  if (status) {
    EXPECT_EQ(Text(Control::PageTitle), "Firmware wird aktualisiert ...");
    EXPECT_EQ(Text(Control::StatusLine), *status);
  } else {
    EXPECT_EQ(g_currentPage, LocatePage);
  }
  ExpectMessagesGerman();
  ExpectWindowGerman(c.name, window_.get());
}

// The question before the upgrade of a listed device, or of a typed address.
std::string UpgradeQuestion(const std::string& label) {
  // Translated at the time of the call, so it must run after German is chosen, as it does from the
  // messages functions. A longer text would be cut to the buffer and still end in a zero.
  char text[512] = {};
  std::snprintf(text, sizeof text, Translate(kUpgradeQuestion), label.c_str());
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GermanFailures,
    testing::Values(
        FailureCase{"AnUploadTheDeviceReportsAsFailed",
                    "older",
                    [](emu::DeviceScenario& d) { d.verdict = emu::UploadVerdict::kFailed; },
                    false,
                    {},
                    {},
                    [](const std::string& label) {
                      return std::vector<std::string>{
                          UpgradeQuestion(label),
                          "Upgrade fehlgeschlagen!\n\nDer VQ7310 meldet, dass das Hochladen der "
                          "Firmware fehlgeschlagen ist!"};
                    },
                    [] { return std::optional<std::string>("Upgrade fehlgeschlagen!"); }},
        FailureCase{"ADeviceThatKeepsItsOldVersion",
                    "older",
                    [](emu::DeviceScenario& d) { d.installFails = true; },
                    false,
                    {},
                    {},
                    [](const std::string& label) {
                      return std::vector<std::string>{
                          UpgradeQuestion(label),
                          "Upgrade fehlgeschlagen!\n\nDer VQ7310 hat die Firmware-Version 0.3.18, "
                          "nicht 0.3.19.\n\nDas Gerät ist mit seiner Firmware weiter nutzbar, und "
                          "das Upgrade kann erneut versucht werden."};
                    },
                    [] {
                      return std::optional<std::string>(
                          "Upgrade fehlgeschlagen! Der VQ7310 hat die Firmware 0.3.18");
                    }},
        FailureCase{"ADeviceWhosePagesStayDown",
                    "older",
                    [](emu::DeviceScenario& d) { d.pagesDownAfterResetMs = 200000; },
                    false,
                    {},
                    {},
                    [](const std::string& label) {
                      return std::vector<std::string>{UpgradeQuestion(label),
                                                      Translate(kVersionUnreadMessage)};
                    },
                    [] { return std::optional<std::string>(Translate(kVersionUnreadStatus)); }},
        FailureCase{
            "ADeviceNotFoundAfterTheUpgrade",
            "older",
            [](emu::DeviceScenario& d) { d.silentAfterResetMs = 200000; },
            false,
            {},
            {},
            [](const std::string& label) {
              return std::vector<std::string>{UpgradeQuestion(label),
                                              Translate(kMissingAfterUpgradeMessage)};
            },
            [] { return std::optional<std::string>(Translate(kMissingAfterUpgradeStatus)); }},
        FailureCase{"AWrongPassword",
                    "password",
                    nullptr,
                    false,
                    {},
                    {{"falsch", true}},
                    [](const std::string& label) {
                      return std::vector<std::string>{UpgradeQuestion(label),
                                                      "Zugriff verweigert. Ungültiges Passwort."};
                    },
                    [] { return std::optional<std::string>(); }},
        FailureCase{"ARowWhoseVersionCouldNotBeRead",
                    "unknown-version",
                    nullptr,
                    false,
                    {},
                    {},
                    [](const std::string&) {
                      return std::vector<std::string>{Translate(kVersionUnreadRefusalText)};
                    },
                    [] { return std::optional<std::string>(); }},
        FailureCase{"AnotherModelTypedIsNamed",
                    "older",
                    [](emu::DeviceScenario& d) { d.model = "VQ7200"; },
                    true,
                    {"10", "214", "0", "2"},
                    {},
                    [](const std::string&) {
                      return std::vector<std::string>{
                          "Das Gerät unter 10.214.0.2 kann nicht aktualisiert werden: es ist ein "
                          "anderes Modell, VQ7200, kein VQ7310."};
                    },
                    [] { return std::optional<std::string>(); }},
        FailureCase{"NoDeviceAtATypedAddress",
                    "older",
                    nullptr,
                    true,
                    {"10", "214", "0", "77"},
                    {},
                    [](const std::string&) {
                      return std::vector<std::string>{
                          "Das Gerät unter 10.214.0.77 kann nicht aktualisiert werden: unter "
                          "dieser Adresse antwortet nichts (prüfen Sie die Adresse und das "
                          "Netzwerkkabel)."};
                    },
                    [] { return std::optional<std::string>(); }},
        FailureCase{"AnUnknownBannerTyped",
                    "older",
                    [](emu::DeviceScenario& d) { d.bannerValue = ""; },
                    true,
                    {"10", "214", "0", "2"},
                    {},
                    [](const std::string&) {
                      return std::vector<std::string>{Translate(kUpgradeModeRefusalText)};
                    },
                    [] { return std::optional<std::string>(); }},
        FailureCase{
            "AnAddressAbove255Typed",
            "older",
            nullptr,
            true,
            {"10", "214", "0", "256"},
            {},
            [](const std::string&) { return std::vector<std::string>{"Ungültige IP-Adresse!"}; },
            [] { return std::optional<std::string>(); }}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST_F(GermanEndToEnd, NextSaysInGermanThatTheDiscoveryPortIsHeldAndStaysOnTheAdapterPage) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const SocketHandle other = SocketCreateUdp();
  ASSERT_EQ(SocketBind(other, ParseDottedAddress(kComputerAddress), kDiscoveryLocalPort), 0);
  Click(Control::NextButton);
  EXPECT_EQ(window_->messages, std::vector<std::string>({De(kDiscoveryPortHeldText)}));
  ExpectMessagesGerman();
  EXPECT_EQ(g_currentPage, AdapterPage);
  ExpectWindowGerman("adapter page with the port held", window_.get());
  SocketClose(other);
  ASSERT_NO_FATAL_FAILURE(NextToLocatePage());
}

TEST_F(GermanEndToEnd, ASearchThatFindsNothingSaysSoInGerman) {
  emu::DeviceScenario silent = InventoryDevice("older");
  // The device is started and has its address on the network but leaves the search unanswered, so
  // this is not a test of an empty network.
  silent.discoveryFault = emu::DiscoveryFault::kNever;
  ASSERT_NO_FATAL_FAILURE(StartDevices({silent}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(NextToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  // The base fixture points the system bus at a path that does not exist, which keeps this
  // machine's firewall from having a say in the text expected here.
  EXPECT_EQ(window_->messages,
            std::vector<std::string>({"Im Netzwerk wurden keine VQ7310-Geräte gefunden\n\nBitte "
                                      "prüfen Sie, ob Ihr VQ7310 eingeschaltet ist und im selben "
                                      "Netzwerk wie dieser Computer hängt."}));
  ExpectMessagesGerman();
  ExpectWindowGerman("locate page after an empty search", window_.get());
}

}  // namespace
}  // namespace e2e
