// Formula entry fields: a line edit that keeps whatever formula the user
// typed, asks its owner to evaluate it, shows the formula and its value as
// hint, formats plain numbers on exit and refuses to let the focus go while
// the formula cannot be evaluated. The length field shows and takes values in
// the main length unit while the model holds millimetres.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>
#include "geometry/BaseObjs.h"
#include "platform/Types.h"

namespace kl {

// Sender is the control that lost the focus.
using TWidgetEvent = std::function<void(QWidget* Sender)>;

// Plain number text: trailing blanks are cut, the first locale decimal
// separator counts as "." (and is dropped when it ends the text), and the
// whole rest must be a number. Value is 0 when it is none.
bool TryParseNumber(const std::string& Text, Extended& Value);

// The user error code of a formula that evaluates to nothing.
constexpr Integer ErrSyntax = 0x8000;

// Editing commands of the field's key table: F9 evaluates in place, Ctrl+F9
// opens the calculator.
constexpr Integer ccEvaluate = 31;
constexpr Integer ccCalculator = 47;

// The label attached to a field; it reports double clicks.
class TAttachedLabel : public QLabel {
public:
  explicit TAttachedLabel(const QString& Caption = {}, QWidget* Parent = nullptr);
  std::function<void()> OnDblClick;

protected:
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
};

class TFormelField : public QLineEdit {
public:
  enum class TDataType { String, Integer, Float };

  explicit TFormelField(QWidget* Parent = nullptr);
  ~TFormelField() override;

  TEvaluateEvent OnEvaluate;
  // A further check of a formula that evaluates: the error text that keeps
  // the focus in the field, empty when the formula may stand.
  std::function<std::string(const std::string& Text)> OnCheck;
  // Runs after the field has handled its exit.
  TWidgetEvent OnExit;
  // FormatFloat pattern of plain numbers.
  std::string FormatString;
  TDataType DataType = TDataType::String;

  // The text as the model's bytes.
  std::string Text() const;
  std::string Hint() const;
  void SetHint(const std::string& H);
  bool Modified() const { return isModified(); }
  void SetModified(bool M) { setModified(M); }

  // The label beside the field (unit label of length fields); not owned.
  void SetAttachedLabel(TAttachedLabel* Label);
  TAttachedLabel* AttachedLabel() const { return FLabel; }
  // Up and down buttons that change the value by Step; created on demand,
  // parented to the field's parent and named after the field with "Spin".
  QWidget* CreateSpinner(Extended Step = 1);

  virtual void DoEvaluate(const std::string& Expression, std::string& Value);
  virtual void SetAsFloat(Extended Value);
  virtual void BuildHint(std::string& Text);
  virtual bool TextToFloat(const std::string& Text, Extended& Value);
  virtual void UpdateUnitLabel();
  virtual void UpdateFormat();
  virtual void SetAsString(const std::string& Text);

  Extended GetAsFloat();
  Double GetAsDouble() { return static_cast<Double>(GetAsFloat()); }
  Integer GetAsInteger();
  void SetAsDouble(Double Value) { SetAsFloat(Value); }
  void SetAsInteger(Integer Value) { SetAsFloat(Value); }
  void SetAsBoolean(bool Value) { SetAsFloat(Value ? 1 : 0); }

  // 0 when the field may be left, else the user error code with ErrorText.
  Integer Validate(std::string& ErrorText);
  // The field's leave: validation, then the exit handling and OnExit. False
  // (and the error shown) when the field must keep the focus.
  bool LeaveField();
  // The error text of the last refused leave; empty after a good one.
  const std::string& LastError() const { return FLastError; }
  bool InExit() const { return FInExit; }

  void ProcessCommand(Integer Command);
  void IncreaseValue(Extended Delta);

  // A control that may take the focus without the field's validation (an
  // abort button).
  static void SetValidationExempt(QWidget* Control, bool Exempt = true);

protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

  // The text set without evaluation (the picture field's own text).
  void SetRawText(const std::string& T);
  void ShowError(const std::string& Text);

private:
  void DoExitHandling();

  TAttachedLabel* FLabel = nullptr;
  bool FInExit = false;
  bool FRefocusing = false;
  std::string FLastError;
};

class TFormelLengField : public TFormelField {
public:
  explicit TFormelLengField(QWidget* Parent = nullptr);

  void SetAsFloat(Extended Value) override;
  void SetAsString(const std::string& Text) override;
  void BuildHint(std::string& Text) override;
  bool TextToFloat(const std::string& Text, Extended& Value) override;
  void UpdateUnitLabel() override;
  void UpdateFormat() override;
};

}  // namespace kl
