#include "app/help_window.h"

#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QColor>
#include <QPointer>
#include <QResource>
#include <QScrollBar>
#include <QString>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

#include "app/colour_contrast.h"
#include "app/dialog_units.h"
#include "app/translations.h"
#include "wizard/message_box.h"

CHelp* g_helpWindow = nullptr;
int g_helpTopic = kGeneralHelpTopic;
int g_helpLoaded = 0;

namespace {

// The window's design, in dialog units: the window, and its text control at 0, 0.
constexpr int kHelpWidthDu = 457;
constexpr int kHelpHeightDu = 361;
constexpr int kHelpTextWidthDu = 455;
constexpr int kHelpTextHeightDu = 360;

QPointer<QWidget> g_helpOwner;

// The resource that holds a topic's text, or null for a topic the program has no text for.
const char* HelpResourcePath(int topic) {
  switch (topic) {
    case kGeneralHelpTopic:
      return kGeneralHelpPath;
    case kColumnHelpTopic:
      return kColumnHelpPath;
    default:
      return nullptr;
  }
}

int FailLoad(const char* message) {
  ShowMessageBox(message);
  return -1;
}

}  // namespace

CHelp::CHelp(QWidget* owner) : QDialog(owner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(UiText(kHelpCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  // No larger than the screen: the text scrolls inside, its scroll bar always there.
  const DialogBaseUnits units = DialogUnitsOf(*this);
  setFixedSize(FitOnScreen(
      *this, QSize(DuToPixelsX(units, kHelpWidthDu), DuToPixelsY(units, kHelpHeightDu))));

  auto* text = new QTextBrowser(this);
  text->setObjectName(QString::fromLatin1(kHelpTextObjectName));
  text->setAccessibleName(UiText(kHelpTextAccessibleName));
  text->setProperty("controlId", kHelpTextControlId);
  text->setReadOnly(true);
  text->setUndoRedoEnabled(false);
  text->setOpenLinks(false);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setFrameShape(QFrame::StyledPanel);
  text->setFocusPolicy(Qt::StrongFocus);
  // The design's margin to the right and below, kept when the window is smaller.
  const QSize margin(DuToPixelsX(units, kHelpWidthDu - kHelpTextWidthDu),
                     DuToPixelsY(units, kHelpHeightDu - kHelpTextHeightDu));
  text->setGeometry(QRect(QPoint(0, 0), size() - margin));
}

CHelp::~CHelp() {
  // A window closed and already replaced by a new one must not reset the new one's state.
  if (g_helpWindow == this) {
    g_helpWindow = nullptr;
    g_helpLoaded = 0;
  }
}

QTextEdit* CHelp::TextControl() const {
  return findChild<QTextBrowser*>(QString::fromLatin1(kHelpTextObjectName));
}

void CHelp::reject() {
  close();
}

void CHelp::closeEvent(QCloseEvent* event) {
  // The window goes away (WA_DeleteOnClose); the next OpenHelp builds and loads a new one.
  event->accept();
  if (g_helpWindow == this) {
    g_helpWindow = nullptr;
    g_helpLoaded = 0;
  }
}

void SetHelpOwner(QWidget* owner) {
  g_helpOwner = owner;
}

void OpenHelp(int topic) {
  if (g_helpWindow != nullptr && topic != g_helpTopic) {
    g_helpLoaded = 0;  // the open window switches to the other topic
  }
  g_helpTopic = topic;

  if (g_helpWindow == nullptr) {
    QWidget* owner = g_helpOwner.data();
    if (owner == nullptr) {
      owner = QApplication::activeWindow();
    }
    auto* window = new CHelp(owner);
    g_helpWindow = window;
    g_helpLoaded = 0;
    // Loaded before the window shows, so no placeholder is ever seen.
    (void)LoadHelpText(window->TextControl(), g_helpTopic);
    window->show();
    return;
  }

  CHelp* window = g_helpWindow;
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
  if (g_helpLoaded == 0) {
    QTextEdit* text = window->TextControl();
    text->hide();
    (void)LoadHelpText(text, g_helpTopic);
    text->show();
  }
  window->repaint();
}

int LoadHelpText(QTextEdit* control, int topic) {
  if (g_helpLoaded == 1) {
    return 0;
  }
  control->clear();

  const char* path = HelpResourcePath(topic);
  if (path == nullptr) {
    return FailLoad(kHelpFindFailedText);
  }
  // The page written in the user's language, where there is one.
  const QResource resource(LocalizedHelpPath(path));
  if (!resource.isValid()) {
    return FailLoad(kHelpFindFailedText);
  }
  if (resource.size() <= 0) {
    return FailLoad(kHelpSizeInvalidText);
  }
  // The texts are stored uncompressed, so the bytes are read where they lie; a compressed
  // copy is unpacked.
  QByteArray bytes;
  if (resource.compressionAlgorithm() == QResource::NoCompression) {
    if (resource.data() == nullptr) {
      return FailLoad(kHelpLoadFailedText);
    }
    bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                    static_cast<qsizetype>(resource.size()));
  } else {
    bytes = resource.uncompressedData();
    if (bytes.isEmpty()) {
      return FailLoad(kHelpLoadFailedText);
    }
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString html = decoder.decode(bytes);
  if (decoder.hasError()) {
    return FailLoad(kHelpLockFailedText);
  }

  control->setHtml(html);
  ReplaceHelpPlaceholders(control->document());
  MakeHelpColoursReadable(control->document(), control->palette().color(QPalette::Base));

  control->moveCursor(QTextCursor::Start);
  control->verticalScrollBar()->setValue(control->verticalScrollBar()->minimum());
  g_helpLoaded = 1;
  return 0;
}

void ReplaceHelpPlaceholders(QTextDocument* document) {
  for (const HelpPlaceholder& entry : kHelpPlaceholders) {
    const QString placeholder = QString::fromLatin1(entry.placeholder);
    const QString replacement = UiText(entry.replacement);
    // Each search goes on after the last replacement, so a replacement is never searched again.
    QTextCursor from(document);
    for (;;) {
      QTextCursor found = document->find(placeholder, from, QTextDocument::FindCaseSensitively);
      if (found.isNull()) {
        break;
      }
      // The format of the placeholder's last character, which the replacement keeps.
      const QTextCharFormat format = found.charFormat();
      found.insertText(replacement, format);
      from = found;
    }
  }
}

void MakeHelpColoursReadable(QTextDocument* document, const QColor& background) {
  // The changes are gathered first: changing a format while walking the fragments would split
  // the fragment being read.
  struct Change {
    int from;
    int to;
    QColor colour;
  };
  std::vector<Change> changes;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment piece = fragment.fragment();
      const QTextCharFormat format = piece.charFormat();
      if (!piece.isValid() || !format.hasProperty(QTextFormat::ForegroundBrush)) {
        continue;
      }
      const QColor colour = format.foreground().color();
      const QColor readable = ReadableOn(colour, background);
      if (readable != colour) {
        changes.push_back({piece.position(), piece.position() + piece.length(), readable});
      }
    }
  }
  for (const Change& change : changes) {
    QTextCursor cursor(document);
    cursor.setPosition(change.from);
    cursor.setPosition(change.to, QTextCursor::KeepAnchor);
    QTextCharFormat colour;
    colour.setForeground(change.colour);
    cursor.mergeCharFormat(colour);
  }
}
