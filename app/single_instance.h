// One wizard per user. At start the wizard listens on a local socket of its user's; a second
// start of the same user finds it there, asks it to bring its window to the front and ends
// without a window of its own. Only when nothing answers does a start open its own window.
//
// The socket is named after the user's id and lies in the user's runtime directory, which
// only that user can enter, and only its owner may connect to it: two users on one computer
// each have their own wizard. GUI thread only (or the thread the object lives in).
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

// How long a start waits for a socket to take its connection, and then for the answer to its
// request. The running wizard answers from its event loop, modal boxes included.
inline constexpr int kInstanceConnectTimeoutMs = 1000;
inline constexpr int kInstanceAnswerTimeoutMs = 3000;
// How long the desktop has to move the focus to a window asked to come forward, before the
// window asks for the user's attention instead.
inline constexpr int kFocusGrantWaitMs = 500;

// The user's socket: "vq7310-upgrade-<uid>" in XDG_RUNTIME_DIR or, without one, in Qt's
// private per-user runtime directory under the temporary directory. Empty when there is no
// private directory for it.
[[nodiscard]] QString InstanceSocketPath();

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  // socketPath: the full path of the socket; empty, and the wizard runs without one.
  explicit CSingleInstance(QString socketPath, QObject* parent = nullptr);
  ~CSingleInstance() override;

  // Asks the wizard listening on the socket to bring its window to the front. 0 when it
  // answered; -1 when nothing listens there or nothing answered in time.
  [[nodiscard]] int AskRunningToRaise();

  // Listens on the socket, so later starts find this wizard. A socket file left by a run that
  // ended without closing it is removed, but only once a connection to it has failed: a
  // wizard that answers keeps its socket. 0, or -1 (the wizard then runs alone).
  [[nodiscard]] int Listen();

  // Stops listening and removes the socket file.
  void Close();

 signals:
  // A later start asked for the window to come to the front.
  void RaiseRequested();

 private:
  void OnNewConnection();

  QString socketPath_;
  QLocalServer* server_;
};

// Brings the window to the front: out of minimised, raised and activated, and a modal box open
// over it raised and activated too. Where the desktop keeps the focus elsewhere, the window
// asks for the user's attention instead (its task bar entry flashes).
void BringToFront(QWidget* window);
