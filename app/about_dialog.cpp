#include "app/about_dialog.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <cstdio>

#include "app/dialog_units.h"
#include "app/pictures.h"
#include "app/translations.h"
#include "link/firmware_images.h"

char g_appVersionText[104] = {};

namespace {

// The box's design, in dialog units (x, y, width, height).
constexpr int kAboutWidthDu = 217;
constexpr int kAboutHeightDu = 60;
constexpr DuRect kTitleLineDu{35, 8, 175, 8};
constexpr DuRect kAppVersionLineDu{35, 19, 175, 8};
constexpr DuRect kOkButtonDu{179, 42, 32, 14};
constexpr DuRect kNoticeLineDu{35, 47, 119, 8};
constexpr DuRect kIconDu{7, 7, 21, 20};
constexpr DuRect kFirmwareVersionLineDu{35, 30, 175, 8};

constexpr int kTitleLineId = 1072;
constexpr int kAppVersionLineId = 1026;
constexpr int kOkButtonId = 1;
constexpr int kNoticeLineId = 1027;
constexpr int kFirmwareVersionLineId = 1028;

// The parent owns the label, so nothing here deletes it. Plain text keeps a version or translation
// with markup characters from being read as rich text.
QLabel* AddLine(QWidget* parent, const DialogBaseUnits& units, const DuRect& du, int id,
                const char* objectName, const char* text) {
  auto* line = new QLabel(UiText(text), parent);
  line->setObjectName(QString::fromLatin1(objectName));
  line->setProperty("controlId", id);
  line->setTextFormat(Qt::PlainText);
  line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  line->setGeometry(DuToPixels(units, du));
  return line;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(UiText(kAboutCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ProgramIcon());

  // Measured once, so a later font change does not move the controls. With an average width of 6
  // and a height of 13, the 217 x 60 design becomes 326 x 98 pixels, as 325.5 and 97.5 round up.
  const DialogBaseUnits units = DialogUnitsOf(*this);
  const QRect box = DuToPixels(units, {0, 0, kAboutWidthDu, kAboutHeightDu});
  setFixedSize(FitOnScreen(*this, box.size()));

  titleLine_ =
      AddLine(this, units, kTitleLineDu, kTitleLineId, "TitleLine", kAboutTitleTemplateText);
  appVersionLine_ = AddLine(this, units, kAppVersionLineDu, kAppVersionLineId, "AppVersionLine",
                            kAboutAppVersionTemplateText);
  AddLine(this, units, kNoticeLineDu, kNoticeLineId, "NoticeLine", kAboutNoticeText);
  firmwareVersionLine_ = AddLine(this, units, kFirmwareVersionLineDu, kFirmwareVersionLineId,
                                 "FirmwareVersionLine", kAboutFirmwareVersionTemplateText);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("Icon"));
  const QRect iconRect = DuToPixels(units, kIconDu);
  icon->setGeometry(iconRect);
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Drawn for the screen's density, so it is sharp at any scale.
  const int side = qMin(iconRect.width(), iconRect.height());
  // The shorter side keeps the picture square: at width 6 and height 13 the icon's place is 32 x
  // 33 pixels, so the side is 32.
  icon->setPixmap(ProgramIcon().pixmap(QSize(side, side), devicePixelRatioF()));

  auto* ok = new QPushButton(UiText(kAboutOkText), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setProperty("controlId", kOkButtonId);
  ok->setGeometry(DuToPixels(units, kOkButtonDu));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

void CAboutDlg::RefreshTexts() {
  // Read afresh every time: the box keeps nothing of its own.
  appVersionLine_->setText(QString::fromUtf8(g_appVersionText));
  titleLine_->setText(UiText(kAboutTitleText));
  // The format in the user's language, with room for a translation longer than the English.
  constexpr std::size_t kLineCapacity =
      sizeof g_carriedImage.versionText + 4 * sizeof kAboutFirmwareVersionFormat;
  char firmwareLine[kLineCapacity] = {};
  std::snprintf(firmwareLine, sizeof firmwareLine, Translate(kAboutFirmwareVersionFormat),
                g_carriedImage.versionText);
  firmwareVersionLine_->setText(QString::fromUtf8(firmwareLine));
}

void CAboutDlg::showEvent(QShowEvent* event) {
  RefreshTexts();
  QDialog::showEvent(event);
}

// A version that changes while the box is open appears at its next paint.
void CAboutDlg::paintEvent(QPaintEvent* event) {
  // Setting an unchanged text does nothing, so this causes no further paint.
  RefreshTexts();
  QDialog::paintEvent(event);
}

void OpenAboutBox(QWidget* parent) {
  CAboutDlg box(parent);
  box.exec();
}
