/*
 * Collects the files of a chosen data set and writes them into one zip archive, driven by a modal
 * dialog that is built once and kept until shut-down. Changes to the target, the file name or the
 * stamp boxes lead to UpdateTargetName, which shows the resulting archive name as a group title.
 * RunBackup builds the name again from the same widgets and StampTime, lets CollectBackupFiles
 * list host paths with entry names, feeds these to the zip writer and commits it. The dialog is
 * reached through hooks that InitBackupDialogs has to set first and DoneBackupDialogs clears.
 */
#include "editor/FBackup.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include "editor/MsgDlg.h"
#include "editor/QtStrings.h"
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "platform/FileOperation.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "platform/Zip.h"
#include "editor/FRestore.h"

namespace kl {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitMasks(const std::string& Masks) {
  std::vector<std::string> out;
  std::string cur;
  // The added ";" closes the last mask, so no flush is needed after the loop. Blank parts are
  // dropped: "*.INI; ;*.CFG" gives two masks, and an empty string gives none, with which
  // MatchesAny matches nothing.
  for (char c : Masks + ";") {
    if (c == ';') {
      if (!Trim(cur).empty()) out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

bool MatchesAny(const std::string& Name, const std::vector<std::string>& Masks) {
  return std::any_of(Masks.begin(), Masks.end(),
                     [&](const std::string& m) { return MatchesMask(Name, m); });
}

// Gives paths one spelling so that they can be compared as strings: links resolved as far as the
// path exists, "/" as separator, no trailing "/" except for the root itself. If the file system
// reports an error, the path is only tidied as text.
std::string Normal(const fs::path& P) {
  std::error_code ec;
  fs::path n = fs::weakly_canonical(P, ec);
  if (ec) n = P.lexically_normal();
  std::string s = n.generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A folder named by a setting, as the entry-name prefix relative to the
// base folder ("" for the base folder itself, otherwise ending in "/").
std::string EntryPrefix(const std::string& HostFolder, const std::string& HostBase) {
  // With base "/opt/kl", the folder "/opt/kl/BIN" gives "BIN/" and "/data/pal" gives "data/pal/".
  // The test for "/" right after the base keeps "/opt/klx" from counting as a subfolder of
  // "/opt/kl".
  const std::string folder = Normal(HostFolder);
  const std::string base = Normal(HostBase);
  std::string rel;
  if (folder.size() >= base.size() && SameText(folder.substr(0, base.size()), base) &&
      (folder.size() == base.size() || folder[base.size()] == '/'))
    rel = folder.substr(base.size());
  else
    rel = folder;  // outside the base folder: its whole path, without the root
  while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
  if (!rel.empty()) rel += '/';
  return rel;
}

// Gathers files over several Add calls into one list. The base folder and both exclusions are read
// during each scan, so they have to be set before the first Add.
struct TCollector {
  std::string HostBase;
  std::vector<std::string> Exclude;  // normalised
  std::string ExcludeZipFolder;      // normalised; *.ZIP directly in it are left out
  std::vector<TBackupFile> Files;

  bool Excluded(const fs::path& P) const {
    // Exclusions are compared as exact strings, which works only because both sides have gone
    // through Normal.
    const std::string n = Normal(P);
    if (std::find(Exclude.begin(), Exclude.end(), n) != Exclude.end()) return true;
    if (!ExcludeZipFolder.empty() && Normal(P.parent_path()) == ExcludeZipFolder &&
        MatchesMask(P.filename().string(), "*.ZIP"))
      return true;
    return false;
  }

  // Appends the files of one folder that match the masks. A folder that doesn't exist adds
  // nothing, so optional folders need no check by the caller.
  void Add(const std::string& Folder, const std::string& Masks, bool Recurse) {
    const std::string host = ResolvePath(Folder);
    std::error_code ec;
    if (!fs::is_directory(host, ec)) return;
    const std::string prefix = EntryPrefix(host, HostBase);
    const std::vector<std::string> masks = SplitMasks(Masks);
    std::vector<std::pair<std::string, fs::path>> found;
    auto take = [&](const fs::directory_entry& e) {
      std::error_code ec2;
      if (!e.is_regular_file(ec2)) return;
      if (!MatchesAny(e.path().filename().string(), masks) || Excluded(e.path())) return;
      // The iterator's paths begin with host, so the relative part can be cut off as text: with
      // prefix "DXF/", the file "a/b.dxf" below host becomes "DXF/a/b.dxf".
      found.emplace_back(prefix + e.path().lexically_relative(host).generic_string(), e.path());
    };
    if (Recurse) {
      // Unreadable subfolders are skipped instead of ending the scan, and increment(ec) is used
      // because ++ would throw on an error.
      for (fs::recursive_directory_iterator it(host, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec))
        take(*it);
    } else {
      for (fs::directory_iterator it(host, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec))
        take(*it);
    }
    // Directory order is unspecified, so each scan is sorted by entry name to give a repeatable
    // archive order. The order of the Add calls is kept, since only this scan's finds are sorted.
    std::sort(found.begin(), found.end());
    for (auto& [name, path] : found) {
      // The entry name is the key: when folders of one data set overlap, the file found first
      // stays and later finds of the same name are dropped.
      const bool dup = std::any_of(Files.begin(), Files.end(),
                                   [&](const TBackupFile& f) { return f.EntryName == name; });
      if (!dup) Files.push_back({path.string(), name});
    }
  }
};

// Freed explicitly by DoneBackupDialogs, because a widget must not outlive the QApplication, as it
// could if left to static destruction.
std::unique_ptr<TFormBackup> TheBackupDialog;

}  // namespace

std::string BackupSetFileName(Integer DataSet) {
  switch (DataSet) {
    case 0: return "CONFIG";
    case 1: return "USERDATA";
    // Any other number, including the -1 that Source() returns when nothing is selected, counts as
    // the complete set; CollectBackupFiles does the same.
    default: return "COMPLETE";
  }
}

std::vector<TBackupFile> CollectBackupFiles(Integer DataSet, const std::vector<std::string>& Exclude) {
  TCollector c;
  c.HostBase = ResolvePath(IncludeTrailingPathDelimiter(BaseDir));
  for (const std::string& e : Exclude) c.Exclude.push_back(Normal(e));
  const std::string base = IncludeTrailingPathDelimiter(BaseDir);
  switch (DataSet) {
    case 0:
      c.Add(base + "BIN", "*.INI;*.CFG;*.DDE", false);
      // The same folder also serves data set 1. The two mask lists share no extension, so each of
      // its files belongs to one of the two sets at most.
      c.Add(ConfDir, "*.DAT;*.INI;*.MAS;*.BSL;*.WKZ;*.TRV", false);
      c.Add(ConfDXFDir, "*.DXF", true);
      c.Add(WkzBmpDir, "*.BMP", true);
      break;
    case 1:
      c.Add(ConfDir, "*.PAL;*.DEF;*.GLB;*.PAS", false);
      c.Add(PalBmpDir, "*.BMP", true);
      c.Add(LdfDir, "*.*", true);
      break;
    default:
      // Has to be set before the Add below, which walks the whole base folder; otherwise each
      // complete backup would pack the earlier archives into itself.
      c.ExcludeZipFolder = Normal(ResolvePath(BackupDir));
      c.Add(base, "*.*", true);
      break;
  }
  return c.Files;
}

// ------------------------------------------------------------ dialog

TFormBackup::TFormBackup(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormBackup");
  setWindowTitle(ToQ("Datensicherung"));
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* top = new QHBoxLayout;
  auto* source = new QGroupBox(ToQ(" was sichern? "), this);
  source->setObjectName("SelectSource");
  auto* sl = new QVBoxLayout(source);
  // The literal is split after \xDF because a hex escape takes in all hex digits that follow, and
  // the "e" of the next letters is one.
  const char* sources[] = {"Konfigurationsdaten", "Anwenderdaten", "Komplett (au\xDF" "er BACKUP)"};
  for (int i = 0; i < 3; ++i) {
    FSource[i] = new QRadioButton(ToQ(sources[i]), source);
    sl->addWidget(FSource[i]);
    // EdFileName doesn't exist yet at this point. That is fine as long as no source button is
    // checked before the end of the constructor.
    connect(FSource[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) EdFileName->setText(NameToQ(BackupSetFileName(i)));
    });
  }
  auto* target = new QGroupBox(ToQ(" wohin sichern? "), this);
  target->setObjectName("SelectTarget");
  auto* tl = new QGridLayout(target);
  FTarget[0] = new QRadioButton(ToQ("Diskette"), target);
  FTarget[0]->setEnabled(false);  // no removable disks to span here
  FTarget[1] = new QRadioButton(ToQ("Backup-Verzeichnis"), target);
  FTarget[2] = new QRadioButton(QString(), target);
  tl->addWidget(FTarget[0], 0, 0, 1, 3);
  tl->addWidget(FTarget[1], 1, 0, 1, 3);
  tl->addWidget(FTarget[2], 2, 0);
  EdTarget = new QLineEdit(target);
  EdTarget->setObjectName("EdTarget");
  tl->addWidget(EdTarget, 2, 1);
  auto* browse = new QToolButton(target);
  browse->setObjectName("BtnBrowseTarget");
  browse->setText("...");
  tl->addWidget(browse, 2, 2);
  for (int i = 0; i < 3; ++i)
    connect(FTarget[i], &QRadioButton::toggled, this, [this](bool on) {
      // A change of target fires toggled twice, once for the button going off and once for the one
      // going on; only the latter updates the name.
      if (on) UpdateTargetName();
    });
  connect(browse, &QToolButton::clicked, this, [this] {
    // The folder shown and read back as the file system spells it.
    std::string dir = FromQPath(EdTarget->text());
    if (!UiServices().FolderDialog(dir)) return;
    EdTarget->setText(NameToQ(dir));
    // Setting the text from code doesn't emit textEdited, so the switch to this target has to be
    // made by hand.
    EdTargetEnter();
  });
  EdTarget->installEventFilter(this);
  top->addWidget(source);
  top->addWidget(target);
  layout->addLayout(top);

  GrpFileName = new QGroupBox(ToQ(" Dateiname "), this);
  GrpFileName->setObjectName("GrpFileName");
  auto* fl = new QHBoxLayout(GrpFileName);
  EdFileName = new QLineEdit(GrpFileName);
  EdFileName->setObjectName("EdFileName");
  ChkDate = new QCheckBox(ToQ("mit Datum"), GrpFileName);
  ChkTime = new QCheckBox(ToQ("mit Uhrzeit"), GrpFileName);
  fl->addWidget(EdFileName);
  fl->addWidget(ChkDate);
  fl->addWidget(ChkTime);
  layout->addWidget(GrpFileName);

  auto* progress = new QGroupBox(this);
  progress->setObjectName("GrpProgress");
  auto* pl = new QVBoxLayout(progress);
  LbProgress = new QLabel(progress);
  ProgressBar = new QProgressBar(progress);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  pl->addWidget(LbProgress);
  pl->addWidget(ProgressBar);
  layout->addWidget(progress);

  auto* buttons = new QHBoxLayout;
  BtnStart = new QPushButton(ToQ("Starte Backup"), this);
  BtnStart->setDefault(true);
  BtnCancel = new QPushButton(ToQ("Schlie\xDF" "en"), this);
  buttons->addStretch();
  buttons->addWidget(BtnStart);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);

  connect(EdFileName, &QLineEdit::textChanged, this, [this] {
    UpdateChecks();
    UpdateTargetName();
  });
  // textEdited reports only typing by the user. With textChanged, filling in the backup folder
  // below would already select the typed folder as target.
  connect(EdTarget, &QLineEdit::textEdited, this, [this] { EdTargetEnter(); });
  connect(ChkDate, &QCheckBox::toggled, this, [this] {
    // The stamp is taken when the box is toggled and then held, so the name shown doesn't drift
    // while the dialog stays open.
    StampTime = Clock();
    UpdateChecks();
    UpdateTargetName();
  });
  connect(ChkTime, &QCheckBox::toggled, this, [this] {
    StampTime = Clock();
    UpdateTargetName();
  });
  connect(BtnStart, &QPushButton::clicked, this, [this] { RunBackup(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });

  // FormCreate: the backup folder as the typed target, data set 0.
  EdTarget->setText(NameToQ(BackupDir));
  // Fires the toggled handler, which builds a name and thereby already creates the backup folder.
  // All widgets that BuildTargetName reads have to exist by now.
  FTarget[1]->setChecked(true);
  SelectSource(0);
  UpdateChecks();
}

void TFormBackup::SelectSource(Integer Index) {
  if (Index < 0 || Index > 2) return;
  // A button that is already checked emits no toggled signal, so the offered name is set directly;
  // selecting the same set again thus replaces a name the user typed.
  if (FSource[Index]->isChecked())
    EdFileName->setText(NameToQ(BackupSetFileName(Index)));
  else
    FSource[Index]->setChecked(true);
}

Integer TFormBackup::Source() const {
  for (int i = 0; i < 3; ++i)
    if (FSource[i]->isChecked()) return i;
  return -1;
}

void TFormBackup::SelectTarget(Integer Index) {
  if (Index >= 0 && Index <= 2) FTarget[Index]->setChecked(true);
}

Integer TFormBackup::Target() const {
  for (int i = 0; i < 3; ++i)
    if (FTarget[i]->isChecked()) return i;
  return -1;
}

void TFormBackup::SetAddDate(bool On) { ChkDate->setChecked(On); }
void TFormBackup::SetAddTime(bool On) { ChkTime->setChecked(On); }

// Keeps the boxes in step: the date can be chosen only with a file name, the time only with a
// date. Clearing the date also clears the time, whereas an emptied file name only disables the
// boxes and keeps their ticks.
void TFormBackup::UpdateChecks() {
  ChkDate->setEnabled(!EdFileName->text().isEmpty());
  const bool dated = ChkDate->isEnabled() && ChkDate->isChecked();
  ChkTime->setEnabled(dated);
  if (!ChkDate->isChecked() && ChkTime->isChecked()) {
    // Without the blocker the time box's handler would take a new stamp and rebuild the name,
    // which the callers do themselves.
    const QSignalBlocker block(ChkTime);
    ChkTime->setChecked(false);
  }
}

std::string TFormBackup::BuildTargetName() {
  std::string folder;
  switch (Target()) {
    case 0: folder = "A:\\"; break;
    case 1:
      folder = BackupDir;
      ForceDirectories(folder);
      break;
    // The typed folder isn't created here, because this runs at every keystroke in EdTarget and
    // would leave a folder for each partial path. RunBackup creates it.
    default: folder = FromQPath(EdTarget->text()); break;
  }
  std::string name = IncludeTrailingPathDelimiter(folder) + FromQPath(EdFileName->text());
  // The stamp follows the name without a separator: at 14:07 "CONFIG" gets eight digits for the
  // date and then "1407". "nn" stands for minutes, as "mm" is the month. The time is ignored while
  // the date is off.
  if (ChkDate->isChecked()) {
    name += FormatDateTime("yyyymmdd", StampTime);
    if (ChkTime->isChecked()) name += FormatDateTime("hhnn", StampTime);
  }
  return ReplaceFileExt(name, ".ZIP");
}

void TFormBackup::UpdateTargetName() { GrpFileName->setTitle(NameToQ(BuildTargetName())); }

void TFormBackup::EdTargetEnter() {
  SelectTarget(2);
  // Selecting a target that is selected already updates nothing by itself.
  UpdateTargetName();
}

bool TFormBackup::eventFilter(QObject* Watched, QEvent* Event) {
  // Only watches the event; it is passed on below, so the edit field still gets its focus.
  if (Watched == EdTarget && Event->type() == QEvent::FocusIn) EdTargetEnter();
  return QDialog::eventFilter(Watched, Event);
}

void TFormBackup::showEvent(QShowEvent* Event) {
  // The dialog is reused, so without this a second showing would still carry the stamp of the
  // first.
  StampTime = Clock();
  UpdateTargetName();
  QDialog::showEvent(Event);
}

bool TFormBackup::RunBackup() {
  const std::string name = BuildTargetName();
  const std::string folder = ExtractFilePath(name);
  if (!ForceDirectories(folder)) {
    ShowMessage(Format(TextLookup("path_%s_not_found"), {NameAsText(IncludeTrailingPathDelimiter(folder))}));
    return false;
  }
  // The lookup text's placeholder is filled with another "%s", which leaves a place for the file
  // name that FileMessageDlg receives separately.
  if (FileExists(name) &&
      FileMessageDlg(Format(TextLookup("file_%s_exists_override"), {std::string("%s")}), name,
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  Aborted = false;
  const std::string host = ResolvePath(name);
  std::string failure;
  try {
    // Built in memory: an earlier archive of this name stays until the new
    // one is complete.
    TZipWriter zip(host);
    // The target itself is excluded, since an earlier archive of the same name may lie inside a
    // folder being scanned.
    const std::vector<TBackupFile> files = CollectBackupFiles(Source(), {host});
    for (std::size_t i = 0; i < files.size(); ++i) {
      const TBackupFile& f = files[i];
      LbProgress->setText(QString::fromStdString(f.EntryName));
      // Percentage of files already added: with 8 files, the third (i = 2) shows 25. The value
      // stays below 100 here; Commit's callback drives the bar afterwards.
      ProgressBar->setValue(static_cast<int>(files.empty() ? 0 : i * 100 / files.size()));
      try {
        zip.AddFile(f.HostPath, f.EntryName);
      } catch (const EZipError&) {
        // A file that can't be added doesn't end the backup. It is reported only if it holds more
        // than one byte; the check of ec is needed because file_size returns the largest possible
        // value on an error.
        std::error_code ec;
        if (fs::file_size(f.HostPath, ec) > 1 && !ec)
          ShowMessage(TextLookup("error_encountered") + "\n" + Utf8ToWin1252(f.HostPath) + "\n#" + IntToStr(errno));
      }
    }
    LbProgress->setText("Writing...");
    zip.Commit([this](double fraction) {
      ProgressBar->setValue(static_cast<int>(fraction * 100));
      // Returning false asks Commit to stop, so setting Aborted takes effect at its next progress
      // call.
      return !Aborted;
    });
  } catch (const EZipAbort&) {
    failure = "User Abort";
  } catch (const EZipError&) {
    // A stop by the user may also surface as another exception, so Aborted decides which message
    // is shown.
    failure = Aborted ? "User Abort" : "Write Error";
  } catch (const std::exception&) {
    failure = Aborted ? "User Abort" : "Backup Error";
  }
  if (!failure.empty()) {
    ShowMessage(failure);
    return false;
  }
  ProgressBar->setValue(100);
  LbProgress->setText("Backup Successful");
  // Runs only after a successful commit, when the zip writer is already destroyed, and before the
  // closing message. It receives the name as built, not the resolved host path.
  if (OnDone) OnDone(this, name);
  ShowMessage("Backup Successful");
  return true;
}

// ------------------------------------------------------------ hooks

TFormBackup* BackupDialog() { return TheBackupDialog.get(); }

void ShowBackupDialog(TBackupCompletion Done, TGlobalStore&) {
  if (!TheBackupDialog) TheBackupDialog = std::make_unique<TFormBackup>();
  TheBackupDialog->OnDone = std::move(Done);
  try {
    TheBackupDialog->exec();
  } catch (...) {
    // Cleared on an exception as well, because the dialog outlives this call and would otherwise
    // hold on to the completion and whatever it captured.
    TheBackupDialog->OnDone = nullptr;
    throw;
  }
  TheBackupDialog->OnDone = nullptr;
}

void InitBackupDialogs() {
  ShowBackupHook = ShowBackupDialog;
  ShowRestoreHook = ShowRestoreDialog;
}

void DoneBackupDialogs() {
  // The hooks go first: a call through one after the reset would create the dialog anew.
  ShowBackupHook = nullptr;
  ShowRestoreHook = nullptr;
  TheBackupDialog.reset();
  FreeRestoreDialog();
}

}  // namespace kl
