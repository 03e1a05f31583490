/*
 * Runs the migration of an installation into a new folder, either silently from command-line
 * parameters or from a dialog. Both ways fill a TConverter with source, target and copy flag, then
 * turn the result of Execute into 0 or 1. The dialog owns its converter and hangs callbacks on it,
 * through which progress, messages and the cursor reach the screen while Execute runs on the
 * dialog's own thread. Folders are converted between the program's spelling and the file system's
 * wherever they enter or leave a field.
 */
#include "migration/MainForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QToolButton>

#include "migration/convunit.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

QString ToQt(const std::string& S) { return QString::fromStdString(Win1252ToUtf8(S)); }
// A folder or file as the program keeps names, shown as the file system
// spells it.
QString NameText(const std::string& Name) { return QString::fromStdString(NameAsHostText(Name)); }
// A folder typed or chosen in a field, as the program keeps names.
std::string FolderOf(const QLineEdit* Field) { return HostPathAsName(Field->text().toStdString()); }

}  // namespace

// "c:\kelmora" loses its drive, turns into "/kelmora", then "kelmora", and ends below the home
// folder. A bare "c:\" leaves nothing and yields the home folder itself.
std::string HomeFolderPath(const std::string& WindowsPath) {
  std::string Rest = WindowsPath;
  if (Rest.size() >= 2 && Rest[1] == ':') Rest.erase(0, 2);
  for (char& C : Rest)
    if (C == '\\') C = '/';
  while (!Rest.empty() && Rest.front() == '/') Rest.erase(0, 1);
  const std::string Home = HostPathAsName(QDir::homePath().toStdString());
  return Rest.empty() ? Home : Home + "/" + Rest;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Params) {
  TCommandLine Cmd;
  // Folders as the program keeps names; one that Windows-1252 cannot
  // write still leads to its folder.
  auto Param = [&](std::size_t I) { return I < Params.size() ? HostPathAsName(Params[I]) : std::string(); };
  Cmd.SourcePath = Param(0);
  std::string Target = Param(1);
  std::string Mode = Param(2);
  // "Relocor C:\ALT /M": the mode stands where the target would; a folder
  // "/M" at the root is never what is meant.
  if (UpperCase(Target) == "/M") {
    // With "C:\ALT /m" the second parameter becomes the mode and the emptied target then takes the
    // default below.
    Mode = Target;
    Target.clear();
  }
  Cmd.TargetPath = Target.empty() ? HomeFolderPath("c:\\kelmora") : Target;
  // Only "/M" selects a move; a missing or different mode copies, so the source is kept.
  Cmd.Copy = UpperCase(Mode) != "/M";
  return Cmd;
}

int RunSilent(const TCommandLine& Cmd) {
  TConverter Converter;
  Converter.Silent = true;
  // The setters also derive drive and root, which the rules' variables use; assigning the path
  // fields directly would leave those stale.
  Converter.SetSourcePath(Cmd.SourcePath);
  Converter.SetTargetPath(Cmd.TargetPath);
  Converter.Copy = Cmd.Copy;
  return Converter.Execute() ? 0 : 1;
}

TForm1::TForm1(QWidget* Parent) : QDialog(Parent), FConverter(std::make_unique<TConverter>()) {
  setWindowTitle("Kelmora Konverter");
  setFixedSize(321, 256);

  LbSource = new QLabel("Quelle", this);
  LbSource->setGeometry(8, 8, 100, 17);
  FldSource = new QLineEdit(this);
  FldSource->setGeometry(8, 26, 276, 23);
  BtnSource = new QToolButton(this);
  BtnSource->setText("...");
  BtnSource->setGeometry(288, 26, 25, 23);

  LbTarget = new QLabel("Ziel", this);
  LbTarget->setGeometry(8, 56, 100, 17);
  FldTarget = new QLineEdit(this);
  FldTarget->setGeometry(8, 74, 276, 23);
  BtnTarget = new QToolButton(this);
  BtnTarget->setText("...");
  BtnTarget->setGeometry(288, 74, 25, 23);

  FldMode = new QGroupBox(this);
  FldMode->setGeometry(8, 104, 305, 44);
  auto* ModeLayout = new QHBoxLayout(FldMode);
  FldModeItems = new QButtonGroup(this);
  // Ids follow the caption order, 0 for copying and 1 for moving; ModeIndex and StartConversion
  // depend on it.
  int Id = 0;
  for (const char* Caption : {"Kopieren", "Verschieben"}) {
    auto* Item = new QRadioButton(Caption, FldMode);
    ModeLayout->addWidget(Item);
    FldModeItems->addButton(Item, Id++);
  }

  LbProgress = new QLabel(this);
  LbProgress->setGeometry(8, 156, 305, 17);
  LbProgress->setAlignment(Qt::AlignCenter);

  Label1 = new QLabel("Shell:", this);
  Label1->setGeometry(8, 180, 40, 17);
  LbShellVersion = new QLabel(this);
  LbShellVersion->setGeometry(52, 180, 261, 17);

  BtnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  BtnOk->setGeometry(64, 216, 85, 29);
  BtnAbort = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Abort", this);
  BtnAbort->setGeometry(172, 216, 85, 29);

  // FormCreate
  FConverter->OnProgress = [this](TConverter& Sender) { ShowProgress(Sender); };
  // Qt stacks override cursors, so each call with true needs one with false. Execute makes the
  // second call even after an exception it has caught.
  FConverter->Ui.Hourglass = [](bool On) {
    if (On)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  // Errors come while the hourglass is up: the box gets the normal cursor.
  FConverter->Ui.ErrorBox = [this](const std::string& Msg) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox::critical(this, "Fehler", ToQt(Msg));
    QApplication::restoreOverrideCursor();
  };
  FConverter->Ui.InfoBox = [this](const std::string& Msg) {
    QMessageBox::information(this, "Information", ToQt(Msg));
  };
  FConverter->Ui.FileProgress = [this](const std::string& FileName, int Done, int Total) {
    ShowFileProgress(FileName, Done, Total);
  };
  // There is no shell library to report a version: the platform stands in.
  LbShellVersion->setText(QSysInfo::prettyProductName());
  {
    TMemIniFile Rules(TConverter::RulesFileName());
    FldSource->setText(NameText(Rules.ReadString("Global", "SourcePath", "C:\\Kelmora32")));
    FldTarget->setText(NameText(Rules.ReadString("Global", "TargetPath", "C:\\Kelmora")));
  }
  SetModeIndex(0);
  // The fields were filled before their signals were connected, so the button's first state has to
  // be set here.
  UpdateOkButton();

  connect(FldSource, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  connect(FldTarget, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
  connect(FldModeItems, &QButtonGroup::idClicked, this, [this] { UpdateOkButton(); });
  connect(BtnSource, &QToolButton::clicked, this, [this] { PickFolder(FldSource, "Quellverzeichnis"); });
  connect(BtnTarget, &QToolButton::clicked, this, [this] { PickFolder(FldTarget, "Zielverzeichnis"); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(BtnAbort, &QPushButton::clicked, this, [this] { reject(); });

  // The centre of the 321 x 256 dialog is (160, 127); subtracting it turns the screen's centre
  // into the top left corner.
  if (const QScreen* S = screen()) move(S->availableGeometry().center() - rect().center());
}

// Defined here because the header only declares TConverter, and unique_ptr needs the complete type
// to delete it.
TForm1::~TForm1() = default;

int TForm1::ModeIndex() const { return FldModeItems->checkedId(); }

void TForm1::SetModeIndex(int Index) {
  // An unknown index finds no button and leaves the selection as it is.
  if (QAbstractButton* B = FldModeItems->button(Index)) B->setChecked(true);
}

void TForm1::UpdateOkButton() {
  // OK needs equal drive parts in either mode. DrivePart ignores the letter's case and gives an
  // empty string for a path without a drive, so "c:\a" matches "C:\b", and two paths without
  // drives match too.
  BtnOk->setEnabled(TConverter::DrivePart(FolderOf(FldSource)) == TConverter::DrivePart(FolderOf(FldTarget)));
}

void TForm1::BtnOkClick() {
  StartConversion();
  // The dialog is accepted after a failed run as well; the outcome is kept in FExitCode.
  accept();
}

void TForm1::StartConversion() {
  TConverter& C = *FConverter;
  C.Silent = false;
  C.SetSourcePath(FolderOf(FldSource));
  C.SetTargetPath(FolderOf(FldTarget));
  C.Copy = ModeIndex() == 0;
  FExitCode = C.Execute() ? 0 : 1;
}

void TForm1::ShowProgress(TConverter& Sender) {
  // The file or folder being worked on ("deleting..." between them).
  LbProgress->setText(NameText(Sender.ProgressText()));
  // Execute blocks the event loop, so the label is painted at once instead of waiting for a later
  // paint event.
  LbProgress->repaint();
}

void TForm1::ShowFileProgress(const std::string& FileName, int Done, int Total) {
  // Reaching the total ends the operation, and so does a total of 0. Clearing the pointer lets the
  // next operation build a fresh dialog.
  if (Done >= Total) {
    delete FFileProgress;
    FFileProgress = nullptr;
    return;
  }
  if (!FFileProgress) {
    FFileProgress = new QProgressDialog(this);
    FFileProgress->setWindowTitle(windowTitle());
    FFileProgress->setCancelButton(nullptr);
    FFileProgress->setWindowModality(Qt::WindowModal);
    // An operation expected to take less than half a second shows no dialog.
    FFileProgress->setMinimumDuration(500);
  }
  FFileProgress->setMaximum(Total);
  FFileProgress->setLabelText(QString::fromStdString(FileName));
  // For a modal progress dialog setValue also processes pending events, so this runs event
  // handlers in the middle of Execute.
  FFileProgress->setValue(Done);
}

void TForm1::PickFolder(QLineEdit* Field, const QString& Caption) {
  const QString Start = QString::fromStdString(ResolvePath(FolderOf(Field)));
  const QString Folder = QFileDialog::getExistingDirectory(this, Caption, Start, QFileDialog::ShowDirsOnly);
  // Cancelling returns an empty string and keeps the old text; a new folder triggers textChanged
  // and thereby UpdateOkButton.
  if (!Folder.isEmpty()) Field->setText(Folder);
}

}  // namespace kl
