// Property forms of the engraved text and of the raw machine-code item.
#pragma once
#include <QFontDialog>
#include <functional>
#include "editor/PointForms.h"
#include "platform/Canvas.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace kl {

class TItemText;
class TItemDIN;

// The font of the model as a Qt font and back; the colour, orientation and
// character set are not part of a Qt font and come from Base.
QFont ToQFont(const TFont& Font);
TFont FromQFont(const QFont& Font, const TFont& Base);

// A font dialog that applies every font the user picks at once, so that
// the preview shows it while the dialog is open.
class TFontApplyDialog : public QFontDialog {
public:
  TFontApplyDialog(const QFont& Initial, QWidget* Parent = nullptr);
  std::function<void(const QFont& Font)> OnApply;
};

class TTextString : public TOnePointForm {
public:
  TTextString();
  TItemText* TextItem() const;

  // Sets the preview label's font and the item's font.
  void ApplyFont(const TFont& Font);
  // The dialog the font button opens, applying to this form's item; Cancel
  // puts the font back that the item had.
  TFontApplyDialog* NewFontDialog();
  void BtnFontClick();

  TFormelField *FldTooldiam, *FldTooltype, *FldFeed, *FldHeight, *FldAngle, *FldText;
  QLabel* LbText;
  QToolButton* BtnFont;

protected:
  void AttachItem() override;

private:
  TFont FFontBefore;
};

class TDINcode : public TOnePointForm {
public:
  TDINcode();
  TItemDIN* Din() const;
  void ShowFlags() override;
  // Writes the editor's lines back into the item.
  void MemoExit();

  QSpinBox* FldPriority;
  QLineEdit* FldInfo;
  QPlainTextEdit* Memo;

protected:
  void AttachItem() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

}  // namespace kl
