#include "app/password_prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

#include "app/app_texts.h"
#include "app/dialog_units.h"
#include "app/translations.h"
#include "link/device_requests.h"
#include "link/http_connection.h"

namespace {

// The prompt's design, in dialog units (x, y, width, height).
constexpr int kPromptWidthDu = 186;
constexpr int kPromptHeightDu = 90;
constexpr DuRect kOkButtonDu{39, 69, 50, 14};
constexpr DuRect kCancelButtonDu{97, 69, 50, 14};
constexpr DuRect kProtectedLineDu{37, 7, 112, 9};
constexpr DuRect kRequestLineDu{28, 23, 129, 20};
constexpr DuRect kFieldDu{43, 47, 99, 12};
constexpr int kFieldId = 1028;

QLabel* AddLine(QWidget* parent, const DialogBaseUnits& units, const DuRect& du,
                const char* objectName, const char* text, Qt::Alignment align) {
  auto* line = new QLabel(UiText(text), parent);
  line->setObjectName(QString::fromLatin1(objectName));
  line->setTextFormat(Qt::PlainText);
  line->setAlignment(align | Qt::AlignTop);
  QRect rect = DuToPixels(units, du);
  // A line one text line high does not wrap: where this system's font is wider than the one
  // the prompt was designed with, it grows to the right, as far as the prompt reaches.
  const bool oneLine = du.height < 2 * 8;
  line->setWordWrap(!oneLine);
  if (oneLine) {
    const int needed = line->fontMetrics().horizontalAdvance(line->text()) + 2;
    const int room = parent->width() - rect.x() - DuToPixelsX(units, 4);
    rect.setWidth(qMax(rect.width(), qMin(needed, room)));
  }
  line->setGeometry(rect);
  return line;
}

// The field's text into the run's password as UTF-8, the rest zero. The field holds at most
// kPasswordMaxLength characters, whose bytes always fit; were they ever more, the text would
// end before the character that does not fit, never inside it.
void CopyToPassword(const QString& text, char* password, int capacity) {
  if (password == nullptr || capacity <= 0) {
    return;
  }
  QByteArray bytes = text.toUtf8();
  auto length = static_cast<std::size_t>(bytes.size());
  const auto room = static_cast<std::size_t>(std::min(capacity - 1, kPasswordMaxBytes));
  if (length > room) {
    length = room;
    while (length > 0 &&
           (static_cast<unsigned char>(bytes[static_cast<qsizetype>(length)]) & 0xC0) == 0x80) {
      --length;
    }
  }
  WipeBytes(password, capacity);
  std::memcpy(password, bytes.constData(), length);
  WipeBytes(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

CPassword::CPassword(char* password, int capacity, QWidget* parent)
    : QDialog(parent), password_(password), capacity_(capacity) {
  setObjectName(QStringLiteral("PasswordPrompt"));
  setWindowTitle(UiText(kPasswordCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  const DialogBaseUnits units = DialogUnitsOf(*this);
  setFixedSize(FitOnScreen(
      *this, QSize(DuToPixelsX(units, kPromptWidthDu), DuToPixelsY(units, kPromptHeightDu))));

  auto* ok = new QPushButton(UiText(kOkButtonText), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setGeometry(DuToPixels(units, kOkButtonDu));
  ok->setDefault(true);
  auto* cancel = new QPushButton(UiText(kCancelButtonText), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setGeometry(DuToPixels(units, kCancelButtonDu));
  cancel->setAutoDefault(false);
  AddLine(this, units, kProtectedLineDu, "ProtectedLine", kPasswordProtectedText, Qt::AlignLeft);
  AddLine(this, units, kRequestLineDu, "RequestLine", kPasswordRequestText, Qt::AlignHCenter);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("PasswordField"));
  field_->setProperty("controlId", kFieldId);
  field_->setAccessibleName(UiText(kPasswordFieldName));
  field_->setEchoMode(QLineEdit::Password);
  field_->setMaxLength(kPasswordMaxLength);
  field_->setGeometry(DuToPixels(units, kFieldDu));
  // The keyboard starts in the field, so a password typed at once lands there, and Enter in it
  // is OK (the default button). Tab goes as the prompt reads: the field, then OK, then Cancel.
  setTabOrder(field_, ok);
  setTabOrder(ok, cancel);
  field_->setFocus();

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(field_, &QLineEdit::textChanged, this, &CPassword::OnFieldChanged);
  // Every prompt opens empty, and so does the password it hands to the login.
  CopyToPassword(QString(), password_, capacity_);
}

CPassword::~CPassword() {
  field_->clear();
}

void CPassword::OnFieldChanged(const QString& text) {
  // The field takes as many characters as a password has (its maximum length) and
  // scrolls as it fills.
  CopyToPassword(text, password_, capacity_);
}

void CPassword::done(int result) {
  // What the field shows is what the login sends; then the field forgets it.
  CopyToPassword(result == QDialog::Accepted ? field_->text() : QString(), password_, capacity_);
  {
    const QSignalBlocker block(field_);
    field_->clear();
  }
  QDialog::done(result);
}

bool RunPasswordPrompt(QWidget* parent, char* password, int capacity) {
  CPassword prompt(password, capacity, parent);
  return prompt.exec() == QDialog::Accepted;
}
