// The service password dialog: the operator's entry goes to the machine
// link, which alone checks it. The entry is masked and never kept.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace kl {

class TMultLang;
class TAttachedLabel;

class TPasswordDlg : public QDialog {
public:
  explicit TPasswordDlg(QWidget* Parent = nullptr);
  ~TPasswordDlg() override;

  QLineEdit* Password() const { return FPassword; }
  QPushButton* OKBtn() const { return FOKBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  TAttachedLabel* LbPassword() const { return FLbPassword; }
  TMultLang& MultLang1() const { return *FMultLang; }

  // Opens the language editor when [System] LanguageEditor is set, then
  // applies the current language again.
  void LbPasswordDblClick();

private:
  TAttachedLabel* FLbPassword;
  QLineEdit* FPassword;
  QPushButton* FOKBtn;
  QPushButton* FCancelBtn;
  std::unique_ptr<TMultLang> FMultLang;
};

// Runs the dialog modally: the entered text, or "*" when it was not
// confirmed with OK.
std::string ShowPasswordDialog();

}  // namespace kl
