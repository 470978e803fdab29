// The help window: one modeless window that shows one of the two help texts carried in the
// program's resources, the general help (topic 140, from the Help button) and the help on the
// device list's columns (topic 171, from a click on a column header).
//
// At most one help window exists. Asking for help while it is open brings it back (also from
// minimised); asking for the other topic shows that topic. The text is loaded when OpenHelp
// opens the window, before it is shown, and again whenever a load failed or the topic changed:
// loading never happens inside a paint, since a failure shows a modal message box.
//
// The texts are rich text with placeholders, replaced in the loaded document before it shows.
// Their coloured words (the red warning, the picture colours' names) are made readable on the
// text view's background as the palette has it at load time, light or dark.
// GUI thread only.
#pragma once

#include <QDialog>

#include "app/app_texts.h"

class QCloseEvent;
class QColor;
class QTextDocument;
class QTextEdit;

inline constexpr int kHelpTextControlId = 1004;
inline constexpr char kHelpTextObjectName[] = "HelpText";

// The help window, sized from a 457 x 361 dialog-unit design; its one control fills it: a
// read-only rich text view (control 1004). Closing it (close box, Escape) destroys it.
class CHelp : public QDialog {
  Q_OBJECT

 public:
  explicit CHelp(QWidget* owner);
  ~CHelp() override;

  // Control 1004.
  [[nodiscard]] QTextEdit* TextControl() const;

 public slots:
  // Escape closes the window for good rather than hiding it.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

extern CHelp* g_helpWindow;  // the one help window, or null
extern int g_helpTopic;      // 140 or 171: the text the window shows or is to show
extern int g_helpLoaded;     // 1 once the text has been loaded into the open window

// The window that owns the help window (the main window). Without one, the application's
// active window at the time of opening owns it.
void SetHelpOwner(QWidget* owner);

// Opens the help window on the topic, or brings the open one back and shows the topic there.
void OpenHelp(int topic);

// Fills the control with the text of the topic, placeholders replaced, shown from its first
// line. Does nothing once the text is loaded (g_helpLoaded 1). On failure shows one message
// box, leaves the control empty and g_helpLoaded 0, and returns -1; otherwise 0.
int LoadHelpText(QTextEdit* control, int topic);

// Replaces every placeholder of kHelpPlaceholders in the document, in the table's order; each
// replacement takes the character format of the text it replaces.
void ReplaceHelpPlaceholders(QTextDocument* document);

// Gives every text of the document that has a colour of its own a colour that reads on the
// background (ReadableOn): the hue kept, the lightness changed where the contrast is too low.
void MakeHelpColoursReadable(QTextDocument* document, const QColor& background);
