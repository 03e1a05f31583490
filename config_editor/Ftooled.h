// The tool definition dialog: identification, button appearance, geometry
// and cutting data of one tool of the machine's tool list. The values reach
// the tool only when the dialog closes with OK. The mapping between the tool
// and the dialog's fields is a plain function pair, so that it can be
// checked without the dialog.
#pragma once
#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolButton;

namespace kl {

class TFormelField;
class TMultLang;
class TToolDef;

// A numeric entry field named Name with the FormatFloat pattern Format;
// Integer fields take whole numbers.
TFormelField* MakeNumField(QWidget* Parent, const std::string& Name, const std::string& Format,
                           bool IsInteger = false);
// The value a numeric field shows, and setting it.
Extended NumFieldValue(TFormelField* Field);
void SetNumFieldValue(TFormelField* Field, Extended Value);
// The name messages give a numeric field: the text of Label (a label, or a
// group box by its title) as it is shown, followed by Part when the row
// holds several fields ("X", ...); without Part a closing ":" is dropped.
void NameNumField(TFormelField* Field, QWidget* Label, const std::string& Part = {});
std::string NumFieldCaption(TFormelField* Field);
// Empty when the field's text gives a number, else the message that names
// the field. A numeric field refuses to be left with such a text.
std::string NumFieldError(TFormelField* Field);
// The OK of a dialog with numeric fields: the first field that is not
// hidden and whose text gives no number is named in a message, shown and
// given the focus, and the result is false.
bool NumFieldsGiveNumbers(QWidget* Dialog);

// The button row of the editor's dialogs: the invisible default button
// "BtnNextField" (Enter moves to the next control), Extra when given, OK
// (which closes only while every numeric field gives a number) and the abort
// button, which is exempt from field validation. Returns the abort button.
QPushButton* AddDialogButtons(QDialog* Dialog, QBoxLayout* Layout, const char* CancelText,
                              QWidget* Extra = nullptr);

// The tool classes of FldToolclass: drill, milling cutter, groove saw.
constexpr Integer ToolClassSaw = 2;

// The values of the dialog's fields.
struct TToolFields {
  Integer ToolClass = 0;      // item index of FldToolclass
  bool SawLayout = false;     // the saw's rows are shown
  std::string Description;    // FldDescription
  std::string Caption, Hint;  // FldCaption, FldHint
  std::string Glyph = "*.bmp";
  bool TurnLeft = false, TurnRight = false;
  Integer PosExhauster = 0;  // item index: PosDustControl + 2
  // Numeric fields by control name ("FldLength", "FldOemMode0", ...).
  std::map<std::string, Extended> Num;
  Extended operator[](const std::string& Name) const;
};

// The numeric fields of the dialog: control name, page (0..3), pattern,
// whole number.
struct TToolNumField {
  const char* Name;
  Integer Page;
  const char* Format;
  bool IsInteger;
};
const std::vector<TToolNumField>& ToolNumFields();

// The fields as the dialog shows the tool: the saw layout doubles the length.
TToolFields ToolToFields(const TToolDef& Tool);
// A change of the class: a length shown in the saw layout is twice the
// stored one, so switching to the saw layout doubles the length field and
// switching away halves it. Nothing changes when the layout fits the class.
void ApplyToolClass(TToolFields& Fields, Integer ToolClass);
// Writes the fields into the tool (the length through the tool's length
// setter, so that a place's own length is kept there).
void FieldsToTool(const TToolFields& Fields, TToolDef& Tool);

// [TOOLED] picture of a tool class (BMP1 .. BMP4) or the geometry drawing,
// absolute against the glyph folder; empty when the key is empty.
std::string ToolPictureFile(const std::string& Key);
// The tool-bitmap folder, or the program folder when that is not set.
std::string GlyphFolder();

class TToolEdit : public QDialog {
public:
  explicit TToolEdit(QWidget* Parent = nullptr);
  ~TToolEdit() override;

  // Fills the dialog from the tool; the caller shows it modally.
  void Execute(TToolDef* Tool);
  TToolDef* Tool() const { return FTool; }
  // The fields as they stand.
  TToolFields Fields() const;
  // The fields into the tool (done on OK).
  void WriteBack();

  TFormelField* Field(const std::string& Name) const;
  QComboBox* FldToolclass() const { return FFldToolclass; }
  QComboBox* FldPosExhauster() const { return FFldPosExhauster; }
  QLabel* LbLength() const { return FLbLength; }
  QToolButton* TestBtn() const { return FTestBtn; }
  QTabWidget* Pages() const { return FPages; }
  TMultLang& MultLang1() const { return *FMultLang; }

  // The class change of the drop-down.
  void FldToolclassChange();

protected:
  void done(int Result) override;

private:
  void SetFields(const TToolFields& F);
  void UpdateLayout();
  void UpdateTestGlyph();
  bool NormLengthPlace() const;

  TToolDef* FTool = nullptr;
  bool FSawLayout = false;
  std::map<std::string, TFormelField*> FFields;
  QTabWidget* FPages;
  QComboBox* FFldToolclass;
  QComboBox* FFldPosExhauster;
  QLineEdit* FFldDescription;
  QLineEdit* FFldCaption;
  QLineEdit* FFldHint;
  QLineEdit* FFldGlyph;
  QListWidget* FPckGlyph;
  QCheckBox* FFldTurnLeft;
  QCheckBox* FFldTurnRight;
  QLabel* FLbLength;
  QLabel* FLbDiameter;
  QLabel* FLbWearLength;
  QLabel* FLbWearDiameter;
  QLabel* FLbBladeWidth;
  QLabel* FLbBladeUnit;
  QLabel* FToolDimBmp;
  QLabel* FImage2;
  QToolButton* FTestBtn;
  QToolButton* FBtnTranslate;
  std::unique_ptr<TMultLang> FMultLang;
};

}  // namespace kl
