// The application data module: created first and destroyed last, it owns the
// state store in which windows keep their positions and recent-file lists,
// reads the machine list, empties the temporary folder at start and builds
// the Extras menu from "EXTRAS.MNU".
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/IniFiles.h"
#include "platform/Types.h"
#include "platform/StringList.h"

class QCloseEvent;
class QMenu;
class QWidget;

namespace kl {

class TGlobalStore;

// Called by a backup or restore dialog after a successful run: (dialog, archive).
using TBackupCompletion = std::function<void(QWidget* Sender, const std::string& ArchiveName)>;
// Installed by the backup and restore dialogs' units; empty while they are not.
using TShowBackupHook = std::function<void(TBackupCompletion Done, TGlobalStore& Store)>;
extern TShowBackupHook ShowBackupHook;
extern TShowBackupHook ShowRestoreHook;

// Told of a finished backup (Restored false) or restore.
class IBackupListener {
public:
  virtual ~IBackupListener() = default;
  virtual void BackupFinished(const std::string& ArchiveName, bool Restored) = 0;
};

class TGlobalStore {
public:
  // Reads the machine list and empties the temporary folder; the settings
  // must be read.
  TGlobalStore();
  ~TGlobalStore();
  TGlobalStore(const TGlobalStore&) = delete;
  TGlobalStore& operator=(const TGlobalStore&) = delete;

  // The state store "KELMORA.CFG" in the program folder.
  TMemIniFile& StateStore() { return *FStateStore; }
  // Writes the state store as a whole.
  void SaveStateStore();

  // Rebuilds Menu from "EXTRAS.MNU" in the configuration folder; every call
  // replaces the shared command list. Each entry's data is its tag.
  void BuildExtrasMenu(QMenu& Menu);
  // Starts the command of the entry with this tag; false when there is none
  // or it could not be started.
  bool MExtrasClick(Integer Tag);
  const TStringList& ExtrasCommands() const { return FExtrasCommands; }

  void HookBackup();
  void HookRestore();
  void BackupDone(QWidget* Sender, const std::string& ArchiveName);
  // After a restore: settings and machine definition read again, the
  // machine and tool data transferred (shown in the transfer window), one
  // message for a failed transfer, then the listeners told.
  void RestoreDone(QWidget* Sender, const std::string& ArchiveName);
  void NotifyListeners(const std::string& ArchiveName, bool Restored);
  std::vector<std::shared_ptr<IBackupListener>>& BackupListeners() { return FBackupListeners; }

  // The splash pictures of the settings (the splash itself stays inactive).
  const std::string& SplashLo() const { return FSplashLo; }
  const std::string& SplashHi() const { return FSplashHi; }

private:
  void ReadSplashNames();

  std::vector<std::shared_ptr<IBackupListener>> FBackupListeners;
  TStringList FExtrasCommands;
  std::unique_ptr<TMemIniFile> FStateStore;
  std::string FSplashLo, FSplashHi;
};

// Deletes the files directly in TempFolder, never its sub-folders, unless it
// is the program folder: folders are compared resolved, so another case or a
// trailing separator still names the program folder. Returns the number of
// files deleted; failures are silent.
int CleanTempFolder(const std::string& TempFolder, const std::string& ProgramFolder);

// A window's place in a section of the state store: "Left" and "Top" are
// where the window's inside begins, the frame that the window system draws
// around it not counted, and with WithSize "Width" and "Height" are the
// inside's size. The place is written and read as the same kind of position,
// so a window that nobody moves comes back where it was, start after start.
// A maximised or minimised window gives its place before that.
void StoreWindowPlace(TMemIniFile& Store, const std::string& Section, const QWidget& Window,
                      bool WithSize);
// Puts Window at the stored place; false (nothing changed) when the section
// holds none: no "Left", or with WithSize no size above 100 by 100.
bool RestoreWindowPlace(TMemIniFile& Store, const std::string& Section, QWidget& Window,
                        bool WithSize);

// Shows Form without making it modal and gives it the focus; ignores none.
// A minimised form comes back as BringWindowForward brings it.
void ShowFormOnScreen(QWidget* Form);

// A minimised window comes back in the state it had before: maximised, full
// screen, or normal at its place and size. Other windows keep their state.
void RestoreMinimised(QWidget& Window);
// Brings Window forward as the user left it (RestoreMinimised), shows,
// raises and activates it; it then counts as the window used last.
void BringWindowForward(QWidget& Window);
// From now on a key or mouse button pressed in a window of the program makes
// it the window used last (a press in a small tool window counts for the
// window it belongs to). A window the window system merely activates (as it
// does when the user minimises another) is not used. Once per program.
void WatchWindowUse();
// The window of the program used last that is still open: when that one
// has been closed or hidden, the one used before it; none when none is open.
QWidget* LastUsedWindow();

// The close event of a window that asks or writes before it goes. Close
// runs the question and the closing steps and answers whether the window
// may close. The event is refused before Close runs: a step that raises (a
// save into a folder that is gone) leaves the window open with its work,
// and the exception goes on to the program's last handler, which shows it.
void CloseWhen(QCloseEvent& Event, const std::function<bool()>& Close);

}  // namespace kl
