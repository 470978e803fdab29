// The About box: a small modal window, opened from the main window's system menu, that names
// the program and shows its own version and the version of the firmware image it carries.
// Its texts are set each time it shows or paints, from the values of that moment.
#pragma once

#include <QDialog>

#include "app/app_texts.h"

class QLabel;
class QPaintEvent;
class QShowEvent;

// "Application Version: a.b.c.d", or empty when the program's version is unknown; the main
// window's set-up fills it.
extern char g_appVersionText[104];

// The About box, laid out from a 217 x 60 dialog-unit design: the icon, the title line (1072),
// the application version line (1026), the firmware version line (1028), the notice line
// (1027) and the OK button (1, the default).
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void RefreshTexts();

  QLabel* firmwareVersionLine_;
  QLabel* titleLine_;
  QLabel* appVersionLine_;
};

// Runs the About box modally over the parent and destroys it when it closes.
void OpenAboutBox(QWidget* parent);
