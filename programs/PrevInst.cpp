#include "programs/PrevInst.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include "editor/GlobalStore.h"
#include "editor/Main.h"
#include "editor/WinRegistry.h"

namespace kl {

namespace {

constexpr int kMaxForwarded = 1024;
constexpr int kTimeoutMs = 2000;

// The folder Path names, spelled without empty and "." parts. The kernel
// follows a link that ends a name written with a trailing "/" or "/.", so
// only this spelling lets the check below refuse a link as the folder;
// ".." stays, to mean what the kernel makes of it.
QByteArray FolderName(const QByteArray& Path) {
  if (!Path.startsWith('/')) return Path;
  QByteArray name;
  for (const QByteArray& part : Path.split('/'))
    if (!part.isEmpty() && part != ".") name += '/' + part;
  return name.isEmpty() ? QByteArray("/") : name;
}

// True when Qt's file names give the bytes back as they are: the lock, the
// server and Qt's temporary folder are named through them, so a name that
// is no UTF-8 would lead them to another folder than the one it names.
bool NamesItself(const QByteArray& Path) {
  return QFile::encodeName(QFile::decodeName(Path)) == Path;
}

// An absolute folder, not a link, that belongs to the user and that no one
// else may enter: another user's lock or server there would make a start
// forward to nobody, or to that user. A folder that fails is passed over as
// it is; its permissions are not the program's to change (XDG_RUNTIME_DIR
// may name /tmp or a shared project folder).
bool OwnFolder(const QByteArray& Path) {
  if (!Path.startsWith('/') || !NamesItself(Path)) return false;
  const int fd = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                   (st.st_mode & 077) == 0;
  ::close(fd);
  return own;
}

QString UserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(::geteuid());
}

// $XDG_RUNTIME_DIR when it qualifies, else <temp>/runtime-<user> (made with
// mode 0700 when missing) when that does; empty when neither does.
QString RuntimeFolder() {
  const QByteArray xdg = FolderName(qgetenv("XDG_RUNTIME_DIR"));
  if (OwnFolder(xdg)) return QFile::decodeName(xdg);
  // Without a session's folder of this user (after su or sudo, from a
  // service): a folder of the user's own in the temporary folder.
  if (!NamesItself(qgetenv("TMPDIR"))) return {};
  const QString temp = QDir::tempPath();
  if (temp.isEmpty()) return {};
  const QByteArray folder = QFile::encodeName(temp + "/runtime-" + UserName());
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return {};
  return OwnFolder(folder) ? QFile::decodeName(folder) : QString();
}

}  // namespace

QString ForwardedCommandLine(const QStringList& Arguments) {
  return Arguments.join(QLatin1Char(' ')).left(kMaxForwarded);
}

void BringApplicationToFront() {
  // Every window the user has open comes back as it was; the ones the
  // program keeps hidden (coordinate and position windows) stay hidden.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) RestoreMinimised(*top);
  // Then the one to work in: an open modal dialog, else the window used
  // last, else the editor.
  QWidget* front = QApplication::activeModalWidget();
  if (!front) front = LastUsedWindow();
  if (!front && KelmoraForm() && KelmoraForm()->isVisible()) front = KelmoraForm();
  if (front) BringWindowForward(*front);
}

TPrevInstance::TPrevInstance(const QString& ProgramName) {
  const QString folder = RuntimeFolder();
  // No folder that is the user's own: nothing to share with another start,
  // so this one runs on its own.
  if (folder.isEmpty()) {
    FFirst = true;
    return;
  }
  FServerName = folder + "/PREVINST:" + ProgramName;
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
  if (FServerName.isEmpty()) return false;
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
