#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "link/firmware_images.h"
#include "qt_test_application.h"

namespace {

struct AboutTexts {
  std::string caption;
  std::string title;
  std::string appVersion;
  std::string firmwareVersion;
};

AboutTexts TextsOf(const QWidget& box) {
  // A missing label gives a text of its own, so it can't pass for an empty line, which the case
  // without a known version expects.
  const auto line = [&box](const char* name) {
    const auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text().toStdString() : std::string("<no such line>");
  };
  return {box.windowTitle().toStdString(), line("TitleLine"), line("AppVersionLine"),
          line("FirmwareVersionLine")};
}

void SetVersions(const char* appVersion, const char* imageVersion) {
  std::snprintf(g_appVersionText, sizeof g_appVersionText, "%s", appVersion);
  std::snprintf(g_carriedImage.versionText, sizeof g_carriedImage.versionText, "%s", imageVersion);
}

// Opens the About box modally, reads its texts once it shows, and presses OK.
AboutTexts RunAboutBox() {
  AboutTexts seen;
  bool defaultOk = false;
  // Queued before the box opens, because OpenAboutBox returns only once the box is closed: the
  // zero timer fires inside the box's own event loop, where the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = TextsOf(*box);
    auto* ok = box->findChild<QPushButton*>(QStringLiteral("OkButton"));
    ASSERT_NE(ok, nullptr);
    defaultOk = ok->isDefault();
    ok->click();
  });
  OpenAboutBox(nullptr);
  EXPECT_TRUE(defaultOk);
  return seen;
}

struct VersionCase {
  const char* name;
  const char* appVersion;
  const char* imageVersion;
  const char* firmwareLine;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
  *out << c.name;
}

class AboutBoxTest : public ::testing::TestWithParam<VersionCase> {
 protected:
  // Qt needs its application object before the first widget is made.
  void SetUp() override { TestApplication(); }
};

TEST_P(AboutBoxTest, the_about_box_shows_the_versions_of_the_moment) {
  const VersionCase& c = GetParam();
  SetVersions(c.appVersion, c.imageVersion);
  const AboutTexts texts = RunAboutBox();
  EXPECT_EQ(texts.caption, "Zel Firmware Upgrade Tovian");
  EXPECT_EQ(texts.title, "Meridel VQ7310 Firmware Upgrade Tovian");
  EXPECT_EQ(texts.appVersion, c.appVersion);
  EXPECT_EQ(texts.firmwareVersion, c.firmwareLine);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, AboutBoxTest,
    ::testing::Values(VersionCase{"known_versions", "Application Version: 1.0.0.0", "0.3.19",
                                  "Firmware Version: 0.3.19 for VQ7310"},
                      VersionCase{"no_version_known", "", "????",
                                  "Firmware Version: ???? for VQ7310"}),
    [](const ::testing::TestParamInfo<VersionCase>& param) { return param.param.name; });

// A plain TEST_F on the parameterized fixture: it runs once, without a parameter, so GetParam must
// not be called here.
TEST_F(AboutBoxTest, nothing_is_kept_between_openings_or_paints) {
  SetVersions("Application Version: 1.0.0.0", "0.3.19");
  EXPECT_EQ(RunAboutBox().firmwareVersion, "Firmware Version: 0.3.19 for VQ7310");
  SetVersions("", "0.4.2");
  const AboutTexts second = RunAboutBox();
  EXPECT_EQ(second.appVersion, "");
  EXPECT_EQ(second.firmwareVersion, "Firmware Version: 0.4.2 for VQ7310");

  // An open box takes the values again when it paints.
  CAboutDlg box;
  box.show();
  // Lets the box paint with the old values first, so the new ones can only come from the later
  // paint.
  QCoreApplication::processEvents();
  SetVersions("Application Version: 2.0.0.1", "????");
  // repaint paints before it returns, where update would only queue a paint, so the labels can be
  // read right after it.
  box.repaint();
  EXPECT_EQ(TextsOf(box).appVersion, "Application Version: 2.0.0.1");
  EXPECT_EQ(TextsOf(box).firmwareVersion, "Firmware Version: ???? for VQ7310");
}

}  // namespace
