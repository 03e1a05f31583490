/*
 * Builds the fixed-size password dialog and runs it modally for ShowPasswordDialog. OK and Cancel
 * end it through accept and reject, and the entry is read from the line edit only after an accept.
 * The texts follow the current system language, which is applied once at the start and again after
 * the language editor was used.
 */
#include "joblist/PwdDialog.h"
#include <QLineEdit>
#include <QPushButton>
#include "editor/FormelField.h"
#include "editor/MultLang.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"

namespace kl {

TPasswordDlg::TPasswordDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("PasswordDlg");
  setWindowTitle(ToQ("Pa\xDFwort-Dialog"));
  setFixedSize(233, 93);
  FLbPassword = new TAttachedLabel(ToQ("Pa\xDFwort eingeben:"), this);
  FLbPassword->setObjectName("LbPassword");
  FLbPassword->setGeometry(8, 9, 217, 16);
  FLbPassword->OnDblClick = [this] { LbPasswordDblClick(); };
  FPassword = new QLineEdit(this);
  FPassword->setObjectName("Password");
  FPassword->setGeometry(8, 27, 217, 21);
  FPassword->setEchoMode(QLineEdit::Password);
  // Character 42 is the asterisk.
  FPassword->setStyleSheet("lineedit-password-character: 42");
  // Asks input methods, such as on-screen keyboards, not to display, predict or store what is
  // typed.
  FPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  FOKBtn = new QPushButton(ToQ("OK"), this);
  FOKBtn->setObjectName("OKBtn");
  FOKBtn->setGeometry(62, 59, 75, 25);
  FOKBtn->setDefault(true);
  FCancelBtn = new QPushButton(ToQ("Abbrechen"), this);
  FCancelBtn->setObjectName("CancelBtn");
  FCancelBtn->setGeometry(142, 59, 75, 25);
  connect(FOKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  FMultLang = std::make_unique<TMultLang>(this);
  FMultLang->SetLanguage(SystemRec.Language);
}

TPasswordDlg::~TPasswordDlg() {
  // Nothing of the entry stays in the widget's buffer.
  FPassword->clear();
}

void TPasswordDlg::LbPasswordDblClick() {
  if (FMultLang->EditTexts(this)) FMultLang->SetLanguage(SystemRec.Language);
}

std::string ShowPasswordDialog() {
  std::string result = "*";
  TPasswordDlg dlg;
  if (dlg.exec() == QDialog::Accepted) result = FromQ(dlg.Password()->text());
  // Runs after a cancel as well, since text may have been typed before it.
  dlg.Password()->clear();
  return result;
}

}  // namespace kl
