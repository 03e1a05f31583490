// The migration tool's dialog and its command line.
#pragma once
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QToolButton;

namespace kl {

class TConverter;

// `Relocor` source [target [mode]] as parsed from the command line.
struct TCommandLine {
  std::string SourcePath;
  std::string TargetPath;
  bool Copy = true;
};

// The counterpart of a folder on the Windows system drive ("c:\kelmora"),
// where an installer put the program and any user may write: the same path
// below the user's home folder, since the root of this file system needs an
// administrator.
std::string HomeFolderPath(const std::string& WindowsPath);

// The parameters after the program name (host text). The target defaults to
// HomeFolderPath("c:\kelmora"); "/M" (in any case) as the second or third
// parameter is a move.
TCommandLine ParseCommandLine(const std::vector<std::string>& Params);
// A silent run as the command line asks: 0 when it succeeded, else 1.
int RunSilent(const TCommandLine& Cmd);

class TForm1 : public QDialog {
public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  QLabel* LbSource = nullptr;
  QLineEdit* FldSource = nullptr;
  QToolButton* BtnSource = nullptr;
  QLabel* LbTarget = nullptr;
  QLineEdit* FldTarget = nullptr;
  QToolButton* BtnTarget = nullptr;
  QGroupBox* FldMode = nullptr;
  QButtonGroup* FldModeItems = nullptr;
  QLabel* LbProgress = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* LbShellVersion = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnAbort = nullptr;

  TConverter& Converter() { return *FConverter; }
  // The selected mode item: 0 copy, 1 move.
  int ModeIndex() const;
  void SetModeIndex(int Index);
  // The program's exit status: 1 after a failed run, else 0.
  int ExitCode() const { return FExitCode; }

  void UpdateOkButton();

private:
  void BtnOkClick();
  void StartConversion();
  void ShowProgress(TConverter& Sender);
  void ShowFileProgress(const std::string& FileName, int Done, int Total);
  void PickFolder(QLineEdit* Field, const QString& Caption);

  std::unique_ptr<TConverter> FConverter;
  QProgressDialog* FFileProgress = nullptr;
  int FExitCode = 0;
};

}  // namespace kl
