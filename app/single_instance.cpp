#include "app/single_instance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "platform/user_identity.h"

namespace {

// The request a start sends, and the running wizard's answer once it has acted on it.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "raised\n";
// Neither side reads more than a request or an answer can hold.
constexpr qint64 kMaxLineBytes = 16;

}  // namespace

QString InstanceSocketPath() {
  const QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (directory.isEmpty()) {
    return {};
  }
  return directory + QStringLiteral("/vq7310-upgrade-%1").arg(UserId());
}

CSingleInstance::CSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
}

CSingleInstance::~CSingleInstance() {
  Close();
}

int CSingleInstance::AskRunningToRaise() {
  if (socketPath_.isEmpty()) {
    return -1;
  }
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kInstanceConnectTimeoutMs)) {
    return -1;
  }
  const QDeadlineTimer deadline(kInstanceAnswerTimeoutMs);
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
    return -1;
  }
  QByteArray answer;
  while (answer.size() < kMaxLineBytes && !answer.contains('\n')) {
    if (socket.bytesAvailable() == 0 &&
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      break;
    }
    answer += socket.read(kMaxLineBytes - answer.size());
  }
  return answer == kRaisedAnswer ? 0 : -1;
}

int CSingleInstance::Listen() {
  if (socketPath_.isEmpty()) {
    return -1;
  }
  if (QFileInfo(socketPath_).exists() || QFileInfo(socketPath_).isSymLink()) {
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(kInstanceConnectTimeoutMs)) {
      return -1;  // a wizard listens there: its socket stays
    }
    QLocalServer::removeServer(socketPath_);
  }
  return server_->listen(socketPath_) ? 0 : -1;
}

void CSingleInstance::Close() {
  if (server_->isListening()) {
    server_->close();  // removes the socket file
  }
}

void CSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine() && socket->bytesAvailable() < kMaxLineBytes) {
        return;  // the rest of the line is still on its way
      }
      const QByteArray request = socket->readLine(kMaxLineBytes + 1);
      if (request == kRaiseRequest) {
        emit RaiseRequested();
        socket->write(kRaisedAnswer);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

void BringToFront(QWidget* window) {
  if (window->isMinimized()) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  }
  if (window->isVisible()) {
    window->show();
  }
  window->raise();
  window->activateWindow();
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != window) {
    modal->raise();
    modal->activateWindow();
  }
  // Activation is asynchronous, and a desktop may refuse it to a program the user is not
  // using: then none of the program's windows has the focus a moment later.
  QTimer::singleShot(kFocusGrantWaitMs, window, [window] {
    if (QApplication::activeWindow() == nullptr) {
      QApplication::alert(window);
    }
  });
}
