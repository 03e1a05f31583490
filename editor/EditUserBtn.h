// The editor of one user button: its kind (a macro, a group file or an item
// type), caption, hint, picture and the kind's own keys, read from and
// written to the button's section of the user palette file.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include "platform/Types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace kl {

class TMultLang;

// One row of the kind table: the combo's caption and the stored Itemtype.
struct TUserBtnKind {
  const char* Caption;
  Integer ItemType;
};
constexpr Integer UserBtnKindCount = 20;
extern const TUserBtnKind UserBtnKinds[UserBtnKindCount];
// The row of an Itemtype; -1 for one that is not in the table.
Integer UserBtnKindIndex(Integer ItemType);

class TEditUserBtn : public QDialog {
public:
  explicit TEditUserBtn(QWidget* Parent = nullptr);
  ~TEditUserBtn() override;

  // Edits Section of the palette: false when its Itemtype is not in the
  // table (nothing shown) or the user cancels; true after OK.
  bool Execute(const std::string& Section);

  // The steps of Execute, so that they can run without the modal loop.
  // Load fills the controls; false for an Itemtype outside the table.
  bool Load(const std::string& Section);
  // The OK step: writes the section, or erases it without a kind.
  void Apply();

  // Controls.
  QComboBox* TypeSelect() const { return FTypeSelect; }
  QLineEdit* EdCaption() const { return FEdCaption; }
  QLineEdit* EdHint() const { return FEdHint; }
  QLineEdit* EdGlyph() const { return FEdGlyph; }
  QLineEdit* EdFileName() const { return FEdFileName; }
  QCheckBox* EdGroup() const { return FEdGroup; }
  QCheckBox* EdAutoOK() const { return FEdAutoOK; }
  QWidget* PanelFile() const { return FPanelFile; }
  QToolButton* BtnFileName() const { return FBtnFileName; }
  QPushButton* BtnDelete() const { return FBtnDelete; }

  // "Löschen": no kind.
  void BtnDeleteClick();
  // The browse buttons; the chosen file lands in its field.
  void BtnGlyphClick();
  void BtnFileNameClick();
  // Shows the controls the selected kind needs.
  void UpdateVisibility();

private:
  QComboBox* FTypeSelect;
  QLineEdit* FEdCaption;
  QLineEdit* FEdHint;
  QLineEdit* FEdGlyph;
  QToolButton* FBtnGlyph;
  QWidget* FPanelFile;
  QLineEdit* FEdFileName;
  QToolButton* FBtnFileName;
  QCheckBox* FEdGroup;
  QCheckBox* FEdAutoOK;
  QPushButton* FBtnOK;
  QPushButton* FBtnCancel;
  QPushButton* FBtnDelete;
  QToolButton* FBtnTranslate;
  std::unique_ptr<TMultLang> FMultLang;
  std::string FSection;
};

}  // namespace kl
