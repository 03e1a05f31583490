#include "programs/PrevInst.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

namespace kl {

namespace {

constexpr int kMaxForwarded = 1024;
constexpr int kTimeoutMs = 2000;

QString RuntimeFolder() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists()) return QString::fromLocal8Bit(xdg);
  return QDir::tempPath();
}

}  // namespace

QString ForwardedCommandLine(const QStringList& Arguments) {
  return Arguments.join(QLatin1Char(' ')).left(kMaxForwarded);
}

void BringApplicationToFront() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  if (!w) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) {
        w = top;
        break;
      }
  }
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
}

TPrevInstance::TPrevInstance(const QString& ProgramName)
    : FServerName(RuntimeFolder() + "/PREVINST:" + ProgramName) {
  FLock = std::make_unique<QLockFile>(FServerName + ".lock");
  // A lock whose owner no longer runs is taken over at once.
  FFirst = FLock->tryLock(0);
  if (!FFirst) return;
  QLocalServer::removeServer(FServerName);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->listen(FServerName);
  connect(FServer, &QLocalServer::newConnection, this, [this] { Receive(); });
  FOnForwarded = [](const QString&) { BringApplicationToFront(); };
}

TPrevInstance::~TPrevInstance() {
  if (FServer) FServer->close();
}

bool TPrevInstance::Forward(const QString& Text) {
  QLocalSocket socket;
  socket.connectToServer(FServerName);
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  QByteArray data = Text.toUtf8();
  data.append('\0');
  socket.write(data);
  const bool ok = socket.waitForBytesWritten(kTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kTimeoutMs);
  return ok;
}

void TPrevInstance::Receive() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      // At most the forwarded length and its zero; anything beyond is dropped.
      QByteArray data = socket->read(4 * kMaxForwarded + 1);
      socket->readAll();
      const int end = data.indexOf('\0');
      if (end >= 0) data.truncate(end);
      if (FOnForwarded) FOnForwarded(QString::fromUtf8(data));
    });
  }
}

}  // namespace kl
