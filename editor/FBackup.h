// The backup dialog: saves the installation's configuration data, its user
// data or the whole installation (without earlier archives of the backup
// folder) into one zip archive whose entries are relative to the base
// folder, so that it can be restored into another installation.
#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>
#include "platform/Clock.h"
#include "platform/Types.h"
#include "editor/GlobalStore.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kl {

// One file of a backup: where it is and its name in the archive ("/").
struct TBackupFile {
  std::string HostPath;
  std::string EntryName;
};

// The files of data set DataSet (0 configuration, 1 user data, 2 all but the
// archives of the backup folder) below the base folder, in the order of the
// data set's mask groups. Hidden files are included; host paths listed in
// Exclude never are (the archive being written).
std::vector<TBackupFile> CollectBackupFiles(Integer DataSet,
                                            const std::vector<std::string>& Exclude = {});

// The file name offered for a data set: "CONFIG", "USERDATA", "COMPLETE".
std::string BackupSetFileName(Integer DataSet);

class TFormBackup : public QDialog {
public:
  explicit TFormBackup(QWidget* Parent = nullptr);

  // The archive name from the target, the file name and the stamp; the
  // backup folder is made when it is the target.
  std::string BuildTargetName();
  void UpdateTargetName();
  // Writes the archive; true on success.
  bool RunBackup();

  // Data set 0..2 and target 0 (diskette, not available here), 1 (backup
  // folder), 2 (the folder in EdTarget).
  void SelectSource(Integer Index);
  Integer Source() const;
  void SelectTarget(Integer Index);
  Integer Target() const;
  void SetAddDate(bool On);
  void SetAddTime(bool On);
  // Entering EdTarget, typing into it or choosing a folder with its browse
  // button: the folder of EdTarget becomes the target.
  void EdTargetEnter();

  QLineEdit* EdTarget = nullptr;
  QLineEdit* EdFileName = nullptr;
  QGroupBox* GrpFileName = nullptr;
  QCheckBox* ChkDate = nullptr;
  QCheckBox* ChkTime = nullptr;
  QLabel* LbProgress = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* BtnStart = nullptr;
  QPushButton* BtnCancel = nullptr;

  TDateTime StampTime = 0;
  bool Aborted = false;
  TBackupCompletion OnDone;
  // The time source of the stamp; the system clock unless a test sets one.
  std::function<TDateTime()> Clock = Now;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void UpdateChecks();
  QRadioButton* FSource[3] = {};
  QRadioButton* FTarget[3] = {};
};

// Creates the dialog on first use, sets its completion for this showing,
// shows it modally and clears the completion again.
void ShowBackupDialog(TBackupCompletion Done, TGlobalStore& Store);
// The dialog kept between showings; none before the first.
TFormBackup* BackupDialog();

// Start-up of the backup and restore dialogs: installs both into the data
// module's hooks. Shut-down removes the hooks and frees the dialogs.
void InitBackupDialogs();
void DoneBackupDialogs();

}  // namespace kl
