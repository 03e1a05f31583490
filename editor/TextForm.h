// Property forms of the engraved text and of the raw machine-code item.
#pragma once
#include <QFontDialog>
#include <functional>
#include "editor/PointForms.h"
#include "platform/Canvas.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kl {

class TItemText;
class TItemDIN;

// The font of the model as a Qt font and back; the colour, orientation and
// character set are not part of a Qt font and come from Base.
QFont ToQFont(const TFont& Font);
TFont FromQFont(const QFont& Font, const TFont& Base);

// A font dialog with an Apply button: Apply hands the chosen font to
// OnApply and leaves the dialog open; browsing the fonts applies nothing.
class TFontApplyDialog : public QFontDialog {
public:
  TFontApplyDialog(const QFont& Initial, QWidget* Parent = nullptr);
  std::function<void(const QFont& Font)> OnApply;
  QPushButton* BtnApply() const { return FBtnApply; }

private:
  QPushButton* FBtnApply = nullptr;
};

class TTextString : public TOnePointForm {
public:
  TTextString();
  TItemText* TextItem() const;

  // Sets the preview label's font and the item's font.
  void ApplyFont(const TFont& Font);
  // The dialog the font button opens; OK and Apply set the font of this
  // form's item, Cancel leaves it as it is.
  TFontApplyDialog* NewFontDialog();
  void BtnFontClick();

  TFormelField *FldTooldiam, *FldTooltype, *FldFeed, *FldHeight, *FldAngle, *FldText;
  QLabel* LbText;
  QToolButton* BtnFont;

protected:
  void AttachItem() override;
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
