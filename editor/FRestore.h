// The restore dialog: extracts a backup archive into the base folder. A
// program file present there is never replaced, read-only and existing
// files are asked for, and entries that would leave the base folder are
// refused.
#pragma once
#include <QDialog>
#include <string>
#include "platform/Types.h"
#include "editor/GlobalStore.h"

class QFileSystemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeView;

namespace kl {

// The entry's name as a path below the base folder: "\" read as "/", a
// leading "KELMORA/" level dropped. Empty for a name that is absolute or
// climbs out with "..".
std::string RestoreEntryPath(const std::string& EntryName);

class TFormRestore : public QDialog {
public:
  explicit TFormRestore(QWidget* Parent = nullptr);

  // The archive to restore (ListViewItemSelected); "Starten" is enabled
  // exactly when it names an existing file.
  void SelectFile(const std::string& HostPath);
  const std::string& SelectedFile() const { return FSelected; }
  // Shows Folder in the folder tree and the file list.
  void ShowFolder(const std::string& Folder);
  // Extracts the selected archive; true when the run ended (with or
  // without failing entries) rather than by an abort or an unreadable
  // archive.
  bool RunRestore();

  QLabel* LbProgress = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* BtnStart = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnDiskDrive = nullptr;
  QPushButton* BtnBackupFolder = nullptr;
  QTreeView* TreeView = nullptr;
  QTreeView* ListView = nullptr;
  QStatusBar* StatusBar = nullptr;

  bool Aborted = false;
  bool OverwriteAll = false;
  bool OverwriteReadOnlyAll = false;
  bool HadErrors = false;
  bool Restored = false;
  TBackupCompletion OnDone;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void UpdateStart();
  // Whether entry Name may be written to Target (an existing file).
  bool ConfirmExisting(const std::string& Target);
  QFileSystemModel* FFolders = nullptr;
  QFileSystemModel* FFiles = nullptr;
  std::string FSelected;
};

void ShowRestoreDialog(TBackupCompletion Done, TGlobalStore& Store);
TFormRestore* RestoreDialog();
void FreeRestoreDialog();

}  // namespace kl
