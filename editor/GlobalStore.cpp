/*
 * Starts and ends the editor's shared state, runs what follows a backup or restore, and tracks
 * which program window was used last. The TGlobalStore constructor reads the machine list, picks
 * the splash pictures, empties the temporary folder and opens the state store, which the window
 * place functions read and write through the reference passed to them. The Extras menu and its
 * click handler share one command list, tied together by the tag of each entry. A finished backup
 * goes straight to the listeners, while a restore first reloads the settings and transfers machine
 * and tool data. Window use is kept by an application event filter that notes presses in a short
 * list, which LastUsedWindow searches from the most recent on.
 */
#include "editor/GlobalStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <system_error>

#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "machine/Cfgtypes.h"
#include "machine/FTransfer.h"
#include "machine/Maschine.h"
#include "platform/FileOperation.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

TShowBackupHook ShowBackupHook;
TShowBackupHook ShowRestoreHook;

namespace {

// The folder as the file system sees it: symbolic links, "." and ".." and
// the trailing separator resolved; the text as given when it does not exist.
QString CanonicalFolder(const std::string& Folder) {
  const QString host = QString::fromStdString(ResolvePath(Folder));
  const QString canonical = QFileInfo(host).canonicalFilePath();
  // canonicalFilePath() is empty for a folder that does not exist; such a folder is only made
  // absolute and cleaned as text.
  return canonical.isEmpty() ? QDir::cleanPath(QDir(host).absolutePath()) : canonical;
}

}  // namespace

int CleanTempFolder(const std::string& TempFolder, const std::string& ProgramFolder) {
  // QDir takes an empty path for the current directory, so an empty name must not get as far as
  // the deletion.
  if (TempFolder.empty()) return 0;
  const QString temp = CanonicalFolder(TempFolder);
  const QString program = CanonicalFolder(ProgramFolder);
  // Windows folder names ignore case: a folder that differs from the program
  // folder only in case is still taken for it, rather than risk the settings.
  if (temp.compare(program, Qt::CaseInsensitive) == 0) return 0;
  if (!QFileInfo(temp).isDir()) return 0;
  const std::vector<std::string> files = FindMatchingFiles(temp.toStdString(), "*.*");
  int deleted = 0;
  for (const std::string& name : files) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::path(temp.toStdString()) / name;
    // symlink_status looks at the entry itself, so a link is removed as a link and its target
    // stays. A sub-folder is neither kind and is left alone.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec)) ||
        std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) {
      // With the error code passed in, a file that cannot be removed raises nothing; it is just
      // not counted.
      if (std::filesystem::remove(p, ec)) ++deleted;
    }
  }
  return deleted;
}

TGlobalStore::TGlobalStore() {
  ReadMachineList();
  // The length units' change handler is the document unit's (InitKelmDocs),
  // installed before any window exists.
  ReadSplashNames();
  CleanTempFolder(TempDir, ExePath());
  // StateStore() dereferences this pointer unchecked, so nothing called earlier in the constructor
  // may use the store.
  FStateStore = std::make_unique<TMemIniFile>(ResolvePath(ExePath() + "KELMORA.CFG"));
}

TGlobalStore::~TGlobalStore() = default;

// A failed write is logged and goes no further, so the caller learns nothing of it.
void TGlobalStore::SaveStateStore() {
  try {
    FStateStore->UpdateFile();
  } catch (const std::exception& e) {
    LogException(std::string("Writing the window states failed: ") + e.what());
  }
}

void TGlobalStore::ReadSplashNames() {
  // Cleared first, so that both names stay empty when the splash is off, the settings are not
  // loaded or a picture is missing.
  FSplashLo.clear();
  FSplashHi.clear();
  if (!ShowSplash || !Ini) return;
  // Each name is the default of the next: with only "Splash" set to "a.bmp", both pictures are
  // "a.bmp"; with "SplashLo" set as well, the high one follows that.
  const std::string splash = Ini->ReadString("System", "Splash", "KL_Splash.bmp");
  std::string lo = Ini->ReadString("System", "SplashLo", splash);
  std::string hi = Ini->ReadString("System", "SplashHi", lo);
  auto absolute = [](const std::string& name) {
    return name.empty() || QDir::isAbsolutePath(QString::fromStdString(ResolvePath(name)))
               ? name
               : HostPathAsName(ExePath()) + name;
  };
  lo = absolute(lo);
  hi = absolute(hi);
  // A missing high picture is replaced by the low one, but not the other way round: without the
  // low picture neither name is set.
  if (!FileExists(hi)) hi = lo;
  if (FileExists(lo) && FileExists(hi)) {
    FSplashLo = lo;
    FSplashHi = hi;
  }
}

void TGlobalStore::BuildExtrasMenu(QMenu& Menu) {
  Menu.clear();
  // Tags are positions in this list, so it has to be emptied together with the menu whose entries
  // refer to it.
  FExtrasCommands.Clear();
  try {
    TMemIniFile mnu(ResolvePath(IncludeTrailingPathDelimiter(ConfDir) + "EXTRAS.MNU"));
    std::string section = SystemRec.Language;
    Integer count = mnu.ReadInteger(section, "Count", 0);
    // A language section without entries gives way to the common section "Items", for the count as
    // well as for captions and commands.
    if (count == 0) {
      section = "Items";
      count = mnu.ReadInteger(section, "Count", 0);
    }
    Menu.setTitle(ToQ(mnu.ReadString(section, "Caption", "Extras")));
    for (Integer i = 1; i <= count; ++i) {
      const std::string command = mnu.ReadString(section, "Command" + IntToStr(i), "");
      // Entries without a command are skipped and take no tag: if "Command2" is empty, entries 1
      // and 3 get the tags 1 and 2, though the default caption of the latter is still "3".
      if (command.empty()) continue;
      FExtrasCommands.Add(command);
      const Integer tag = FExtrasCommands.Count();
      QAction* item = Menu.addAction(
          ToQ(mnu.ReadString(section, "Caption" + IntToStr(i), IntToStr(i))));
      item->setData(tag);
      // The connection ends with Menu or the entry, but it calls into this store, which must
      // therefore outlive the menu.
      QObject::connect(item, &QAction::triggered, &Menu, [this, tag] { MExtrasClick(tag); });
    }
  } catch (const std::exception& e) {
    LogException(std::string("Reading EXTRAS.MNU failed: ") + e.what());
  }
  // An empty menu is hidden, also when reading failed before the first entry.
  Menu.menuAction()->setVisible(!Menu.actions().isEmpty());
}

bool TGlobalStore::MExtrasClick(Integer Tag) {
  // Tags count from 1 and the list from 0, hence the step back by one below.
  if (Tag < 1 || Tag > FExtrasCommands.Count()) return false;
  const QString line = ToQ(FExtrasCommands[Tag - 1]);
  // Program and arguments, split as a command interpreter would, but started
  // directly: no shell sees the line.
  QStringList args = QProcess::splitCommand(line);
  if (args.isEmpty()) return false;
  // takeFirst() removes the program from the list, so what remains is its arguments. They are
  // passed as written; only the program's path is resolved.
  const QString program = QString::fromStdString(ResolvePath(args.takeFirst().toStdString()));
  return QProcess::startDetached(program, args);
}

void TGlobalStore::HookBackup() {
  // The completion handed over refers to this store, which must still exist when the dialog calls
  // it.
  if (ShowBackupHook)
    ShowBackupHook([this](QWidget* s, const std::string& n) { BackupDone(s, n); }, *this);
}

void TGlobalStore::HookRestore() {
  if (ShowRestoreHook)
    ShowRestoreHook([this](QWidget* s, const std::string& n) { RestoreDone(s, n); }, *this);
}

void TGlobalStore::BackupDone(QWidget*, const std::string& ArchiveName) {
  NotifyListeners(ArchiveName, false);
}

// An exception passes through two handlers, the inner one putting the transfer window back and the
// outer one ending the wait state. It then goes on to the caller, and the listeners are not told.
void TGlobalStore::RestoreDone(QWidget*, const std::string& ArchiveName) {
  BeginWait();
  Integer result = 0;
  std::string errorText;
  try {
    // The restore may have replaced the settings files.
    ReloadIni();
    std::string savedCaption;
    if (TransferForm) {
      // The transfer window is borrowed: its caption is kept here and put back on both ways out.
      savedCaption = TransferForm->Caption();
      TransferForm->SetCaption(TextLookup("restore_config"));
      TransferForm->SetFileName(TextLookup("copy_machine_data"));
      TransferForm->Show();
    }
    try {
      if (TMachine* machine = CurrentMachine()) {
        machine->Reload();
        if (TMaschDef* def = machine->Definition()) {
          if (TransferForm) TransferForm->SetFileName(TextLookup("copy_edge_data"));
          result = def->TransferMachineData();
          // Tool data follows only when the machine data went through, so the result and its text
          // belong to the first transfer that failed.
          if (result == 0) {
            if (TransferForm) TransferForm->SetFileName(TextLookup("copy_tool_data"));
            result = def->TransferToolData();
          }
          if (result != 0) errorText = def->TransmissionErrorText(result);
        }
      }
    } catch (...) {
      if (TransferForm) {
        TransferForm->Hide();
        TransferForm->SetCaption(savedCaption);
      }
      throw;
    }
    if (TransferForm) {
      TransferForm->Hide();
      TransferForm->SetCaption(savedCaption);
    }
  } catch (...) {
    EndWait();
    throw;
  }
  EndWait();
  // Shown only after the transfer window is hidden and the wait state ended. A failed transfer
  // does not stop the listeners from being told.
  if (result != 0) UiServices().MessageDlg(errorText, TMsgDlgType::mtError, mbOK, 0);
  NotifyListeners(ArchiveName, true);
}

void TGlobalStore::NotifyListeners(const std::string& ArchiveName, bool Restored) {
  // The loop runs over the list itself, so a listener must not add or remove entries while it is
  // being told. Empty entries are skipped.
  for (const auto& listener : FBackupListeners)
    if (listener) listener->BackupFinished(ArchiveName, Restored);
}

void StoreWindowPlace(TMemIniFile& Store, const std::string& Section, const QWidget& Window,
                      bool WithSize) {
  // The inside's geometry, as setGeometry takes it back; pos() would name
  // the frame's corner, which move() takes.
  QRect g = Window.normalGeometry();
  if (!g.isValid()) g = Window.geometry();
  Store.WriteInteger(Section, "Left", g.left());
  Store.WriteInteger(Section, "Top", g.top());
  if (!WithSize) return;
  Store.WriteInteger(Section, "Width", g.width());
  Store.WriteInteger(Section, "Height", g.height());
}

bool RestoreWindowPlace(TMemIniFile& Store, const std::string& Section, QWidget& Window,
                        bool WithSize) {
  QSize size = Window.size();
  if (WithSize) {
    size = QSize(Store.ReadInteger(Section, "Width", 0), Store.ReadInteger(Section, "Height", 0));
    // Missing entries read as 0 and are refused here too. Both sides must exceed 100, so a stored
    // 100 by 400 does not count.
    if (size.width() <= 100 || size.height() <= 100) return false;
  } else if (!Store.ValueExists(Section, "Left")) {
    return false;
  }
  Window.setGeometry(QRect(QPoint(Store.ReadInteger(Section, "Left", 0), Store.ReadInteger(Section, "Top", 0)),
                           size));
  return true;
}

namespace {

// Keeps the windows the user pressed a key or button in. The guarded pointers turn null when a
// window is destroyed, so a closed window leaves no dangling entry.
class TWindowUseWatch : public QObject {
public:
  using QObject::QObject;

  // Most recent first: when the window used last closes (a message box),
  // the one used before it takes its place.
  std::vector<QPointer<QWidget>> Used;

  void Note(QWidget* Window) {
    if (!Window) return;
    switch (Window->windowType()) {
      case Qt::Popup:
      case Qt::ToolTip:
      case Qt::SplashScreen:
        // A menu or a list that drops down belongs to the window it opened
        // from, whose press already counted.
        return;
      case Qt::Tool:
        // A small window beside another (a position window) stands for it.
        if (!Window->parentWidget()) return;
        // The tool window's parent may be a widget deep inside a window; window() climbs to the
        // top one.
        Window = Window->parentWidget()->window();
        break;
      default:
        break;
    }
    // The window's old entry goes before it is put in front, so each window is listed once: with
    // A, B, C listed, a press in C gives C, A, B. Destroyed windows are dropped on the way.
    std::erase_if(Used, [Window](const QPointer<QWidget>& W) { return !W || W == Window; });
    Used.insert(Used.begin(), Window);
    if (Used.size() > 16) Used.pop_back();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::TouchBegin:
        // A press reaches the window system's window before the widget in
        // it, and before the program's own filters may take it there (the
        // editor's keys).
        if (Watched->isWindowType()) {
          // A QWindow does not name its widget, so the top-level widgets are searched for the one
          // that owns it. Noting the same press again at the widget changes nothing.
          for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == static_cast<QWindow*>(Watched)) Note(top);
        } else if (Watched->isWidgetType()) {
          Note(static_cast<QWidget*>(Watched)->window());
        }
        break;
      default:
        break;
    }
    // The filter only watches; returning true would swallow the event.
    return false;
  }
};

QPointer<TWindowUseWatch>& WindowUseWatch() {
  // Guarded, because the application owns the watch and deletes it; afterwards the pointer reads
  // as null.
  static QPointer<TWindowUseWatch> watch;
  return watch;
}

}  // namespace

void RestoreMinimised(QWidget& Window) {
  // showNormal() would also drop "maximised" and "full screen".
  if (Window.windowState() & Qt::WindowMinimized)
    Window.setWindowState(Window.windowState() & ~Qt::WindowMinimized);
}

void BringWindowForward(QWidget& Window) {
  RestoreMinimised(Window);
  Window.show();
  Window.raise();
  Window.activateWindow();
  // Noted by hand, since a window brought forward by the program gets no press that the filter
  // could see.
  if (TWindowUseWatch* watch = WindowUseWatch()) watch->Note(&Window);
}

void WatchWindowUse() {
  // Without an application object there is nothing to filter, and a second filter would be of no
  // use.
  if (WindowUseWatch() || !QCoreApplication::instance()) return;
  WindowUseWatch() = new TWindowUseWatch(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(WindowUseWatch());
}

QWidget* LastUsedWindow() {
  // Hidden windows are passed over but stay listed, so one that is shown again keeps its rank.
  if (TWindowUseWatch* watch = WindowUseWatch())
    for (const QPointer<QWidget>& W : watch->Used)
      if (W && W->isVisible()) return W.data();
  return nullptr;
}

void ShowFormOnScreen(QWidget* Form) {
  if (!Form) return;
  BringWindowForward(*Form);
  Form->setFocus();
}

void CloseWhen(QCloseEvent& Event, const std::function<bool()>& Close) {
  Event.ignore();
  if (Close()) Event.accept();
}

}  // namespace kl
