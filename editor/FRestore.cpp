/*
 * Restores a zip archive below BaseDir from a dialog that is created once and kept for later
 * calls. ShowRestoreDialog installs the completion callback and runs the dialog modally; a click
 * in the file list goes through SelectFile to FSelected, and "Starten" calls RunRestore. That
 * method maps entry names with RestoreEntryPath, asks ConfirmExisting about files already present
 * and extracts the rest. The two share Aborted, OverwriteAll and OverwriteReadOnlyAll, which
 * RunRestore clears at its start, while Restored lasts until the next show and decides the
 * dialog's result.
 */
#include "editor/FRestore.h"

#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include "editor/MsgDlg.h"
#include "editor/QtStrings.h"
#include "editor/QtTranslations.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "platform/Zip.h"

namespace kl {

namespace fs = std::filesystem;

namespace {

// Built without a parent, so this pointer is the sole owner. FreeRestoreDialog has to run while
// QApplication still exists, because a widget must not outlive it.
std::unique_ptr<TFormRestore> TheRestoreDialog;

// A program file: ".EXE" in any case, or anything the system may execute.
bool IsProgramFile(const std::string& HostPath) {
  if (SameText(ExtractFileExt(HostPath), ".EXE")) return true;
  std::error_code ec;
  const fs::perms p = fs::status(HostPath, ec).permissions();
  // A failing status() can yield perms::unknown, which has all permission bits set; the !ec test
  // keeps such a file from counting as a program.
  return !ec && (p & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                    fs::perms::none;
}

// The archive's own top folder "KELMORA/" (as the installation's parent
// folder archives it), which restores into the base folder.
bool NamesBaseFolder(const std::string& EntryName) {
  // With the trailing slashes gone, "KELMORA/" and "KELMORA//" both compare as "KELMORA".
  // RunRestore needs this test because RestoreEntryPath returns an empty string for the top folder
  // as well as for a refused name.
  std::string name = StringReplaceAll(EntryName, "\\", "/");
  while (!name.empty() && name.back() == '/') name.pop_back();
  return SameText(name, "KELMORA");
}

}  // namespace

// Works on the text alone: "KELMORA\bin\a.ini" becomes "KELMORA/bin/a.ini" and then "bin/a.ini".
// One leading level is dropped, so "KELMORA/KELMORA/a" keeps its second one.
std::string RestoreEntryPath(const std::string& EntryName) {
  std::string name = StringReplaceAll(EntryName, "\\", "/");
  // Archives made from the installation's parent folder restore into the
  // base folder.
  if (name.size() >= 8 && SameText(name.substr(0, 8), "KELMORA/")) name.erase(0, 8);
  // Tested after the level is dropped, so that "KELMORA//etc", which leaves "/etc", is refused
  // too.
  if (name.empty() || name.front() == '/') return "";
  // A colon in second place marks a drive letter, as in "C:x".
  if (name.size() >= 2 && name[1] == ':') return "";
  std::size_t start = 0;
  // Whole components are compared: in "a/../b" the second pass sees ".." and refuses the name,
  // while "a..b" passes. After a trailing slash start equals the length once, the component is
  // empty and the loop ends.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return "";
    start = end + 1;
  }
  return name;
}

TFormRestore::TFormRestore(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormRestore");
  // The literal is split because a hex escape takes in all hex digits that follow, and the "c"
  // would become part of it.
  setWindowTitle(ToQ("Datenr\xFC" "cksicherung"));
  setMinimumSize(424, 367);
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(this);
  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  BtnDiskDrive = new QPushButton(ToQ("Diskette"), left);
  BtnDiskDrive->setEnabled(false);  // no removable disks to span here
  BtnBackupFolder = new QPushButton(ToQ("\"Backup\""), left);
  TreeView = new QTreeView(left);
  ll->addWidget(BtnDiskDrive);
  ll->addWidget(BtnBackupFolder);
  ll->addWidget(TreeView);
  ListView = new QTreeView(split);
  ListView->setRootIsDecorated(false);
  layout->addWidget(split, 1);

  FFolders = new QFileSystemModel(this);
  FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  FFolders->setRootPath("/");
  TreeView->setModel(FFolders);
  for (int c = 1; c < FFolders->columnCount(); ++c) TreeView->hideColumn(c);
  FFiles = new TLocaleFileSystemModel(this);
  FFiles->setFilter(QDir::Files | QDir::Hidden);
  ListView->setModel(FFiles);
  // The headings come from Qt's catalogue of the program's language, some
  // wider than a default column ("Änderungsdatum"). The last column too
  // takes its heading's width rather than the room that is left, which a
  // larger font makes too narrow; the list scrolls sideways instead.
  ListView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ListView->header()->setStretchLastSection(false);

  LbProgress = new QLabel(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  layout->addWidget(LbProgress);
  layout->addWidget(ProgressBar);
  auto* buttons = new QHBoxLayout;
  BtnStart = new QPushButton(ToQ("Starten"), this);
  BtnStart->setDefault(true);
  BtnCancel = new QPushButton(ToQ("Schlie\xDF" "en"), this);
  buttons->addStretch();
  buttons->addWidget(BtnStart);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  layout->addWidget(StatusBar);

  // The tree's path is turned into a program name, which ShowFolder resolves again; SelectFile
  // takes the host path as it is.
  connect(TreeView, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    ShowFolder(FromQPath(FFolders->filePath(i)));
  });
  connect(ListView, &QTreeView::clicked, this, [this](const QModelIndex& i) {
    SelectFile(FFiles->filePath(i).toStdString());
  });
  connect(BtnBackupFolder, &QPushButton::clicked, this, [this] { ShowFolder(BackupDir); });
  connect(BtnStart, &QPushButton::clicked, this, [this] { RunRestore(); });
  // Closing reports Accepted when a run has finished since the dialog was shown, even if a later
  // run was aborted.
  connect(BtnCancel, &QPushButton::clicked, this,
          [this] { done(Restored ? QDialog::Accepted : QDialog::Rejected); });
  UpdateStart();
}

// The two models are independent, so the list needs its own root path besides the tree's current
// index. A folder the tree cannot find leaves its selection as it was.
void TFormRestore::ShowFolder(const std::string& Folder) {
  const QString host = QString::fromStdString(ResolvePath(Folder));
  const QModelIndex i = FFolders->index(host);
  if (i.isValid()) {
    TreeView->setCurrentIndex(i);
    TreeView->scrollTo(i);
  }
  ListView->setRootIndex(FFiles->setRootPath(host));
}

void TFormRestore::SelectFile(const std::string& HostPath) {
  // Must be set before UpdateStart, which reads it.
  FSelected = HostPath;
  StatusBar->showMessage(QString::fromStdString(fs::path(HostPath).filename().string()));
  UpdateStart();
}

void TFormRestore::UpdateStart() {
  std::error_code ec;
  BtnStart->setEnabled(!FSelected.empty() && fs::is_regular_file(FSelected, ec));
}

// The dialog object survives between uses and FSelected with it, so the button is checked again
// here: the archive may have been deleted meanwhile.
void TFormRestore::showEvent(QShowEvent* Event) {
  Restored = false;
  ShowFolder(BackupDir);
  UpdateStart();
  QDialog::showEvent(Event);
}

// False means that the file is kept and the entry skipped; the caller tells "No" from "Cancel" by
// Aborted, which ends its loop.
bool TFormRestore::ConfirmExisting(const std::string& Target) {
  if (IsProgramFile(Target)) return false;
  // A hidden file is overwritten; its hidden state is the name's and stays.
  if (IsFileSystem(Target)) return false;
  if (IsFileReadOnly(Target)) {
    if (!OverwriteReadOnlyAll) {
      // "Yes" holds for this file, "All" for the rest of the run. Neither settles the general
      // overwrite question below, which still follows unless OverwriteAll is set.
      switch (FileMessageDlg("Overwrite read only file %s", HostPathAsName(Target), TMsgDlgType::mtConfirmation,
                             mbYesNoCancel | mbAll)) {
        case mrCancel:
          Aborted = true;
          return false;
        case mrAll: OverwriteReadOnlyAll = true; break;
        case mrYes: break;
        default: return false;
      }
    }
    SetFileReadOnly(Target, false);
  }
  if (OverwriteAll) return true;
  // Format replaces the "%s" by another "%s", so the placeholder is still there for FileMessageDlg
  // to fill with the name.
  switch (FileMessageDlg(Format(TextLookup("overwrite") + " %s", {std::string("%s")}), HostPathAsName(Target),
                         TMsgDlgType::mtConfirmation, mbYesNoCancel | mbAll)) {
    case mrYes: return true;
    case mrAll: OverwriteAll = true; return true;
    case mrCancel: Aborted = true; return false;
    default: return false;
  }
}

// Extracts in archive order without a rollback: files written before an abort or an exception stay
// in place.
bool TFormRestore::RunRestore() {
  std::error_code ec;
  if (FSelected.empty() || !fs::is_regular_file(FSelected, ec)) return false;
  // The "All" answers are valid for one run and must not carry over to the next archive.
  OverwriteAll = OverwriteReadOnlyAll = Aborted = HadErrors = false;
  LbProgress->setText("Reading...");
  try {
    TZipReader zip(FSelected);
    const std::string base = ResolvePath(IncludeTrailingPathDelimiter(BaseDir));
    const auto& entries = zip.Entries();
    for (std::size_t i = 0; i < entries.size() && !Aborted; ++i) {
      // Rounded down from the entries already handled: the fourth of eight shows 3 * 100 / 8 = 37.
      // An empty archive does not enter the loop, so nothing is divided by zero.
      ProgressBar->setValue(static_cast<int>(i * 100 / entries.size()));
      LbProgress->setText(QString::fromStdString(entries[i].Name));
      const std::string rel = RestoreEntryPath(entries[i].Name);
      // The folder entry of the dropped "KELMORA/" level is the base folder
      // itself: there is nothing to write for it.
      if (rel.empty() && entries[i].IsFolder && NamesBaseFolder(entries[i].Name)) continue;
      if (rel.empty()) {
        // Absolute names and ".." would write outside the base folder.
        HadErrors = true;
        continue;
      }
      const std::string target = ResolvePath(base + rel);
      // symlink_status does not follow a link, so a dangling link counts as present too. Folder
      // entries go on without a question.
      if (!entries[i].IsFolder && fs::exists(fs::symlink_status(target, ec)) &&
          !ConfirmExisting(target))
        continue;
      try {
        zip.Extract(i, target);
      } catch (const EZipError& e) {
        // An EZipError ends this entry, not the run. It is reported and counted for a Size above
        // 1; other exceptions reach the outer handler and stop the restore.
        if (entries[i].Size > 1) {
          HadErrors = true;
          ShowMessage(TextLookup("error_encountered") + "\n" + Utf8ToWin1252(entries[i].Name) + "\n#" + e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    LbProgress->setText(QString());
    ShowMessage(e.what());
    return false;
  }
  if (Aborted) {
    ShowMessage("User Abort");
    return false;
  }
  const std::string text = HadErrors ? "Restore with errors" : "Restore Successful";
  ProgressBar->setValue(100);
  LbProgress->setText(ToQ(text));
  // Called for a run with failed entries as well, but not after an abort or an exception.
  if (OnDone) OnDone(this, HostPathAsName(FSelected));
  ShowMessage(text);
  Restored = true;
  return true;
}

TFormRestore* RestoreDialog() { return TheRestoreDialog.get(); }
void FreeRestoreDialog() { TheRestoreDialog.reset(); }

void ShowRestoreDialog(TBackupCompletion Done, TGlobalStore&) {
  if (!TheRestoreDialog) TheRestoreDialog = std::make_unique<TFormRestore>();
  TheRestoreDialog->OnDone = std::move(Done);
  try {
    // FreeRestoreDialog must not be called while this runs, since the pointer is used again
    // afterwards. OnDone is cleared on both ways out, so that the callback and what it captured do
    // not outlast the call.
    TheRestoreDialog->exec();
  } catch (...) {
    TheRestoreDialog->OnDone = nullptr;
    throw;
  }
  TheRestoreDialog->OnDone = nullptr;
}

}  // namespace kl
